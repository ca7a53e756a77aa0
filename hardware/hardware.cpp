#include "hardware.h"

#include "platform/profile.h"
#include "platform/registerfile.h"

#include <QFile>
#include <QString>

namespace {
const QString kBacklightLevel = QStringLiteral("/sys/class/backlight/backlight_lcdgrp.26/brightness");
const QString kDecoderRegisters =
    QStringLiteral("/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg");
const QString kUsbConnectionState = QStringLiteral("/sys/class/extcon/ci_hdrc.0/state");

// The board's kernel lists its cables as "USB-HOST=0\nDOCK=0\nJIG=0\nUSB=1\n":
// the flag of the host connection ("USB=") stands at index 28.
constexpr qsizetype kHostFlagIndex = 28;
}  // namespace

void SetLCDBrightness(char value)
{
    QFile file(platform::devicePath(kBacklightLevel));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(int(value)));
}

quint8 getADV7180Status()
{
    // "0x" reads as hexadecimal, a leading zero as octal.
    const QByteArray text = platform::readSelectedRegister(kDecoderRegisters, "10", 4).trimmed();
    return quint8(text.toInt(nullptr, 0));
}

bool USBHostDeviceAttached()
{
    QFile file(platform::devicePath(kUsbConnectionState));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray state = file.read(kHostFlagIndex + 1);
    return state.size() > kHostFlagIndex && state.at(kHostFlagIndex) == '1';
}
