#!/bin/sh
# Starts kolva4 on the simulated unit in ./sim-unit (laid out first if it is not
# there): in a window when a display is available, otherwise on a virtual X
# server shown by a VNC server that listens on 127.0.0.1 only.
set -eu

build=${1:-build}
root=$(pwd)/sim-unit
port=${KOLVA_VNC_PORT:-5900}

[ -d "$root" ] || "$build/sim/kolva4-sim" init "$root" >/dev/null
export KOLVA_SIM_ROOT="$root"

display_available() {
    [ -n "${DISPLAY:-}" ] || return 1
    case $DISPLAY in
        :*) [ -S "/tmp/.X11-unix/X$(printf '%s' "${DISPLAY#:}" | cut -d. -f1)" ] ;;
        *) return 0 ;;
    esac
}

if display_available; then
    echo "kolva4 runs in a window on display $DISPLAY (simulated unit: $root)"
    QT_QPA_PLATFORM=xcb exec "$build/app/kolva4"
fi

number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number - 1))
done
mkdir -p "$root/run"
Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp >"$root/run/xvfb.log" 2>&1 &
xvfb=$!
vnc=
trap 'kill $vnc $xvfb 2>/dev/null || true' EXIT INT TERM
tries=0
until [ -S "/tmp/.X11-unix/X$number" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "the virtual X server did not start (see $root/run/xvfb.log)" >&2; exit 1; }
    sleep 0.1
done
x11vnc -display ":$number" -localhost -rfbport "$port" -forever -shared -nopw -quiet \
    >"$root/run/x11vnc.log" 2>&1 &
vnc=$!
echo "No display here: kolva4 runs on a virtual X server; connect a VNC viewer to 127.0.0.1:$port (simulated unit: $root)"
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$build/app/kolva4"
