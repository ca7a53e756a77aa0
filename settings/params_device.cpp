// Facts about the unit gathered at start-up: the kernel's identification and
// where the message and event logs stood.

#include "params.h"

#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// "Linux " and a ten-character host name come first on the unit, so the kernel
// release starts at position 17.
constexpr int kKernelTextStart = 17;
constexpr int kKernelTextLength = 16;

quint64 fileSize(const QString& devicePath)
{
    const QFileInfo info(platform::devicePath(devicePath));
    return info.exists() ? quint64(info.size()) : 0;
}

}  // namespace

void params::GetKernelInformation()
{
    const QString output = QString::fromUtf8(platform::runCommand(QStringLiteral("uname"), {QStringLiteral("-a")}).standardOutput);
    g_GlobalSystemSettings.KernelInfo = output.mid(kKernelTextStart, kKernelTextLength);
}

void params::initMessageLog()
{
    g_GlobalSystemSettings.lastMessageLogLocation = fileSize(QStringLiteral("/var/log/messages"));
}

void params::initEventLog()
{
    g_GlobalSystemSettings.lastEventLogLocation = fileSize(QStringLiteral("/home/root/kolva4_app/eventlog.csv"));
    qDebug() << "eventlog last location" << g_GlobalSystemSettings.lastEventLogLocation;
}
