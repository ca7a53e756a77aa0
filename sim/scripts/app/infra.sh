# Puts wlan0 into client mode, joined to sim/wifi/network, unless the unit has
# no wlan0 (mode absent).
read_value mode "$root/sim/wifi/mode"
if [ "$mode" = absent ]; then
    printf 'infra.sh: there is no wlan0\n' >&2
    exit 1
fi
printf client >"$root/sim/wifi/mode"
