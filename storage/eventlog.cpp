#include "eventlog.h"

#include "platform/profile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const QString kEventLogFile = QStringLiteral("/home/root/kolva4_app/eventlog.csv");
const QString kOlderEventLogSuffix = QStringLiteral(".1");

// A field as CSV holds it: in double quotes, inner quotes doubled, when it holds a
// comma, a double quote, CR or LF.
QString csvField(const QString& field)
{
    const bool quoted = std::any_of(field.begin(), field.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (!quoted)
        return field;
    return QLatin1Char('"') + QString(field).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The log becomes the older log, replacing the one there in one step: there is
// always exactly one older log once the first has been made.
void rotate(const QString& path)
{
    const QString older = path + kOlderEventLogSuffix;
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(older).constData()) != 0)
        qDebug() << "Couldn't move the eventlog to" << older << '-' << std::strerror(errno);
}
}  // namespace

QString eventLogLine(const QDateTime& when, eEventLogOperation op, const QString& text)
{
    return QStringLiteral("%1,%2,%3\n")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd/hh:mm:ss")), QString::number(op), csvField(text.trimmed()));
}

quint64 eventLogSize()
{
    const QFileInfo log(platform::devicePath(kEventLogFile));
    return log.exists() ? quint64(log.size()) : 0;
}

void UpdateEventLog(eEventLogOperation op, QString text)
{
    const QString line = eventLogLine(QDateTime::currentDateTime(), op, text);
    const QByteArray written = line.toUtf8();
    const QString path = platform::devicePath(kEventLogFile);
    const QFileInfo log(path);
    if (log.exists() && log.size() + written.size() > kEventLogSizeLimit)
        rotate(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << "Couldn't open eventlog to write" << line;
        return;
    }
    file.write(written);
}
