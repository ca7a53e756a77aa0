/*
 * Turns an event into one comma-separated line and appends it to the log, opening the file anew
 * for each entry.
 */
#include "eventlog.h"

#include "platform/profile.h"

#include <QDebug>
#include <QFile>

namespace {
const QString kEventLogFile = QStringLiteral("/home/root/kolva4_app/eventlog.csv");
}

QString eventLogLine(const QDateTime& when, eEventLogOperation op, const QString& text)
{
    // The three values go in with a single arg call, so a "%1" inside the text stays as it is.
    return QStringLiteral("%1,%2,%3\n")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd/hh:mm:ss")), QString::number(op), text.trimmed());
}

void UpdateEventLog(eEventLogOperation op, QString text)
{
    const QString line = eventLogLine(QDateTime::currentDateTime(), op, text);
    QFile file(platform::devicePath(kEventLogFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << "Couldn't open eventlog to write" << line;
        return;
    }
    file.write(line.toUtf8());
}
