#!/bin/sh
# Puts wlan0 into access-point mode: the client side stops, wlan0 takes the
# hotspot's address (the application knows the access point by the "5.1" in
# it) and hostapd serves /etc/hostapd.conf.
if [ ! -e /sys/class/net/wlan0 ]; then
    echo "hotspot.sh: there is no wlan0" >&2
    exit 1
fi
for pidfile in /run/wpa_supplicant.wlan0.pid /run/udhcpc.wlan0.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    rm -f "$pidfile"
done
ifconfig wlan0 192.168.5.1 netmask 255.255.255.0 up || exit 1
[ -f /run/hostapd.wlan0.pid ] && kill -0 "$(cat /run/hostapd.wlan0.pid)" 2>/dev/null && exit 0
exec hostapd -B -P /run/hostapd.wlan0.pid /etc/hostapd.conf
