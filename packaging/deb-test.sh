#!/bin/sh
# Runs the application of a built package on a simulated unit: it starts,
# answers `state`, saves a still picture and records three seconds that ffprobe
# reads. With SYSROOT the package is of another architecture and runs under
# qemu-arm-static with the sysroot's libraries, GStreamer plugins and Qt plugins.
#   deb-test.sh PACKAGE.deb KOLVA4-SIM [SYSROOT]
set -eu
deb=$(realpath "$1")
sim=$(realpath "$2")
sysroot=${3:+$(realpath "$3")}

work=$(mktemp -d)
pid=""
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "deb-test: $*" >&2
    [ -f "$work/kolva4.out" ] && tail -n 30 "$work/kolva4.out" >&2
    exit 1
}

dpkg-deb -x "$deb" "$work/package"
binary=$work/package/home/root/kolva4_app/kolva4
[ -x "$binary" ] || fail "the package holds no /home/root/kolva4_app/kolva4"
unit=$work/unit
"$sim" init "$unit" >/dev/null
control() { "$sim" --root "$unit" "$@"; }

if [ -n "$sysroot" ]; then
    triplet=$(dpkg-architecture -a "$(dpkg-deb -f "$deb" Architecture)" -qDEB_HOST_MULTIARCH 2>/dev/null)
    libdir=$sysroot/usr/lib/$triplet
    # GStreamer scans the target's plugins in-process: a forked scanner would
    # be a host process. Qt's platform plugins come from the sysroot.
    export GST_PLUGIN_SYSTEM_PATH="$libdir/gstreamer-1.0" GST_REGISTRY_FORK=no
    export GST_REGISTRY="$work/gst-registry.bin" QT_PLUGIN_PATH="$libdir/qt6/plugins"
    # qemu refuses the pidfds Qt's process launcher finds the host's kernel has.
    "$triplet-gcc" -shared -fPIC -O2 -o "$work/qemu-no-pidfd.so" "$(dirname "$0")/qemu-no-pidfd.c"
    set -- qemu-arm-static -L "$sysroot" -E LD_PRELOAD="$work/qemu-no-pidfd.so" "$binary"
else
    set -- "$binary"
fi
KOLVA_SIM_ROOT=$unit QT_QPA_PLATFORM=offscreen "$@" >"$work/kolva4.out" 2>&1 &
pid=$!

# The first start under qemu scans every plugin: up to a few minutes.
tries=0
until state=$(control state 2>/dev/null); do
    kill -0 "$pid" 2>/dev/null || fail "the application ended at start"
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "the application did not answer"
    sleep 1
done
echo "deb-test: the application answers: $state"

control wait-state eStateSDCardInserted 120000 >/dev/null || fail "the card was not read"
control wait-state eStateLive 120000 >/dev/null || fail "no live view after the card"
folder=$unit/media/mmcblk1p1/DCIM/100KOLVA/$(date +%d%m%Y)

control click btn_menu_Capture >/dev/null || fail "capture refused"
control wait-state eStateCaptureWindowExit 120000 >/dev/null || fail "the still was not saved"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$folder/KOLV0001.jpg" | grep -qx mjpeg ||
    fail "the still is no JPEG picture"
echo "deb-test: still picture saved"
control wait-state eStateLive 120000 >/dev/null || fail "no live view after the still"

control click btn_menu_CaptureModeSelect >/dev/null || fail "video mode refused"
control click btn_menu_Capture >/dev/null || fail "recording refused"
control wait-state eStateLiveSavingMovie 120000 >/dev/null || fail "the recording did not start"
# The recording's length is what is checked: it runs three seconds.
sleep 3
control click btn_menu_Capture >/dev/null || fail "stop refused"
control wait-state eStateLive 120000 >/dev/null || fail "the recording did not end"
# Still pictures and recordings share the numbers: the recording is the second file.
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$folder/KOLV0002.avi") ||
    fail "ffprobe cannot read the recording"
echo "deb-test: recording of $seconds s"
awk -v s="$seconds" 'BEGIN { exit !(s >= 2.0) }' || fail "the recording is $seconds s long"

control quit >/dev/null
wait "$pid" || fail "the application did not end cleanly"
pid=""
echo "deb-test: $(basename "$deb") passed"
