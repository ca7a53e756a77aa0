#pragma once
// Register-select sysfs files: writing a register number selects it, reading
// then gives its value. A plain file cannot behave so; in simulation the value
// comes from a file beside it named after the register ("adv7180_reg.10").

#include <QByteArray>
#include <QString>

namespace platform {

// Selects `reg` in the device file `devicePath` and reads up to `maxSize` bytes
// of its value; empty when the file cannot be used.
QByteArray readSelectedRegister(const QString& devicePath, const QByteArray& reg, qint64 maxSize);

}  // namespace platform
