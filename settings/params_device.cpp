// Facts about the unit: which camera head is connected, the kernel's
// identification and where the message and event logs stood at start-up.

#include "params.h"

#include "hardware/hardware.h"
#include "hardware/i2c.h"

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

// A reel camera's long cable needs the equaliser, so its lock tells a reel from
// the mini module, which only the video decoder sees. The board is told how to
// count cable for the head found.
void params::selectActiveCameraInterface()
{
    _GlobalSystemSettings& s = g_GlobalSystemSettings;
    // A failed read has non-zero low bits, so it counts as locked and as 60 m.
    const quint8 lock = quint8(i2c_read(kEncoderBoardAddress, twiEqualizerLock));
    const quint8 sixtyMeterAttached = quint8(i2c_read(kEncoderBoardAddress, twiCable60Meter));
    if (lock != 0) {
        s.ImagerType = sixtyMeterAttached != 0 ? e60meter : e30meter;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, s.ImagerType);
    } else if (getADV7180Status() & 0x01) {
        s.ImagerType = eMinimodule_10m;
        i2c_write(kEncoderBoardAddress, twiMeterCountAlgorithm, s.ImagerType);
    } else {
        s.ImagerType = eNoImagerAttached;
    }
}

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
