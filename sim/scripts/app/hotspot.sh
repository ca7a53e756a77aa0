# Puts wlan0 into access-point mode, unless sim/wifi/ap-fails makes the access
# point fail to start: then the mode stays as it was.
if [ -e "$root/sim/wifi/ap-fails" ]; then
    printf 'hotspot.sh: the access point did not start\n' >&2
    exit 1
fi
printf ap >"$root/sim/wifi/mode"
