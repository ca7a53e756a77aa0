#pragma once
// The page a phone opens on the web stream: the live picture across the
// width, the cable length and damage description below it, refreshed from
// /status.json. "@CABLE_ICON@" is replaced by the unit's cable-length
// indicator as a data address, so that the page needs no other path.

namespace webstreampage {

constexpr const char* kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>kolva4 live</title>
<style>
  html, body { margin: 0; background: black; color: white; font-family: "DejaVu Sans", sans-serif; }
  main { display: flex; flex-direction: column; min-height: 100vh; }
  #picture { display: block; width: 100%; height: auto; background: black; }
  #texts { padding: 0.5em; border-top: 3px solid #05B8CC; }
  #cable { font-size: 2em; color: rgb(6, 148, 196); display: flex; align-items: center; gap: 0.3em; }
  #cable img { height: 1.2em; }
  #damage { font-size: 1.2em; min-height: 1.4em; }
  #state { font-size: 0.9em; color: rgba(255, 255, 255, 0.7); }
  @media (orientation: landscape) {
    main { flex-direction: row; }
    #picture { width: 75%; max-height: 100vh; object-fit: contain; }
    #texts { width: 25%; border-top: none; border-left: 3px solid #05B8CC; }
  }
</style>
</head>
<body>
<main>
  <img id="picture" src="/stream.mjpg" alt="camera">
  <div id="texts">
    <div id="cable"><img src="@CABLE_ICON@" alt=""><span id="length"></span></div>
    <div id="damage"></div>
    <div id="state"></div>
  </div>
</main>
<script>
  async function refresh() {
    try {
      const response = await fetch("/status.json", { cache: "no-store" });
      const status = await response.json();
      document.getElementById("length").textContent = status.length;
      document.getElementById("damage").textContent = status.damage;
      document.getElementById("state").textContent =
          (status.recording ? "REC  " : "") + "Battery: " + status.battery;
    } catch (e) {
      // The server is between answers (streaming restarting): asked again below.
    }
    setTimeout(refresh, 250);
  }
  refresh();
</script>
</body>
</html>
)html";

}  // namespace webstreampage
