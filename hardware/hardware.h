#pragma once
// Thin uses of the board's sysfs files.

#include <QtGlobal>

// Status register 1 of the video decoder; bit 0 set means it is locked to a
// video signal.
quint8 getADV7180Status();
