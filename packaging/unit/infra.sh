#!/bin/sh
# Puts wlan0 into client mode: the access point stops, wpa_supplicant joins the
# network of /etc/wpa_supplicant.conf and udhcpc asks for an address.
if [ ! -e /sys/class/net/wlan0 ]; then
    echo "infra.sh: there is no wlan0" >&2
    exit 1
fi
if [ -f /run/hostapd.wlan0.pid ]; then
    kill "$(cat /run/hostapd.wlan0.pid)" 2>/dev/null
    rm -f /run/hostapd.wlan0.pid
fi
ifconfig wlan0 0.0.0.0 up || exit 1
if [ ! -f /run/wpa_supplicant.wlan0.pid ] || ! kill -0 "$(cat /run/wpa_supplicant.wlan0.pid)" 2>/dev/null; then
    wpa_supplicant -B -i wlan0 -c /etc/wpa_supplicant.conf -P /run/wpa_supplicant.wlan0.pid || exit 1
fi
exec udhcpc -b -i wlan0 -p /run/udhcpc.wlan0.pid
