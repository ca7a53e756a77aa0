/*
 * Reads one register as a select step followed by a read, with the profile deciding which file
 * supplies the value.
 */
#include "registerfile.h"

#include "profile.h"

#include <QFile>

namespace platform {

QByteArray readSelectedRegister(const QString& devicePath, const QByteArray& reg, qint64 maxSize)
{
    const QString path = platform::devicePath(devicePath);
    QFile select(path);
    if (select.open(QIODevice::WriteOnly)) {
        select.write(reg);
        // Closing flushes QFile's buffer, so the selection reaches the file before the value is
        // read.
        select.close();
    }
    QFile value(simulationRoot().isEmpty() ? path : path + QLatin1Char('.') + QString::fromLatin1(reg));
    if (!value.open(QIODevice::ReadOnly))
        return QByteArray();
    return value.read(maxSize);
}

}  // namespace platform
