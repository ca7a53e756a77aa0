# Puts wlan0 into client mode, joined to sim/wifi/network.
printf client >"$root/sim/wifi/mode"
