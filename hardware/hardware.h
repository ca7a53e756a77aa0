#pragma once
// Thin uses of the board's sysfs files.

#include <QtGlobal>

// Writes `value` as a decimal number into the display backlight's level file.
void SetLCDBrightness(char value);

// Status register 1 of the video decoder; bit 0 set means it is locked to a
// video signal.
quint8 getADV7180Status();

// True while a USB host is connected to the unit's device port.
bool USBHostDeviceAttached();
