#include "hardware.h"

#include "platform/registerfile.h"

#include <QString>

namespace {
const QString kDecoderRegisters =
    QStringLiteral("/sys/devices/soc0/soc.1/2100000.aips-bus/21a8000.i2c/i2c-2/2-0020/adv7180_reg");
}

quint8 getADV7180Status()
{
    // "0x" reads as hexadecimal, a leading zero as octal.
    const QByteArray text = platform::readSelectedRegister(kDecoderRegisters, "10", 4).trimmed();
    return quint8(text.toInt(nullptr, 0));
}
