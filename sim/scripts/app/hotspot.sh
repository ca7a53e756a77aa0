# Puts wlan0 into access-point mode, unless the unit has no wlan0 (mode absent)
# or sim/wifi/ap-fails makes the access point fail to start: then the mode
# stays as it was.
read_value mode "$root/sim/wifi/mode"
if [ "$mode" = absent ]; then
    printf 'hotspot.sh: there is no wlan0\n' >&2
    exit 1
fi
if [ -e "$root/sim/wifi/ap-fails" ]; then
    printf 'hotspot.sh: the access point did not start\n' >&2
    exit 1
fi
printf ap >"$root/sim/wifi/mode"
