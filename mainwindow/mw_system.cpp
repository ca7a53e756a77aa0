// The main window's use of the board's operating system: the USB mass-storage
// gadget, the kernel-message watcher, the orderly power-off and the raw encoder
// display switch.

#include "mainwindow.h"

#include "media/gst_audiorecord.h"
#include "media/gst_videoinput.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "storage/operationlog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// Kernel messages that tell of a fault on the card's file system.
constexpr const char* kCardFaultMessages[] = {
    "mmc1: error", "FAT read failed", "bread failed", "error, fat_free_clusters", "has been set read-only",
};

bool tellsOfCardFault(const QByteArray& line)
{
    for (const char* message : kCardFaultMessages) {
        if (line.contains(message))
            return true;
    }
    return false;
}

}  // namespace

// A recording is finished before the unit goes off: the muxer writes the AVI
// index only at end of stream. The unit goes off once the file is complete.
void MainWindow::onProcessSystemShutdown()
{
    if (m_powerOffAfterRecording)
        return;
    Q_EMIT BusyIndicator(true);
    if (g_MainState == eStateLiveSavingMovie
        || (g_MainState == eStateLiveTerminateSavingMovie && m_camera->recordingOpen())) {
        m_powerOffAfterRecording = true;
        m_camera->stopRecording(false);
        return;
    }
    finishSystemShutdown();
}

void MainWindow::finishSystemShutdown()
{
    if (m_powerOffAfterRecording)
        logRecordingRows();
    if (g_MainState == eStatePlaybackSnapshotRecordingAudio)
        gst_StopAudioRecording();
    UpdateEventLog(eEventShutDown, m_shutdownReason);
    qDebug() << "Shutting Down...";
    platform::runCommand(QStringLiteral("poweroff"));
}

// A marker file on the card switches the cable display to raw encoder counts.
int MainWindow::enableRawEncoderDisplay()
{
    if (QFileInfo::exists(platform::devicePath(QStringLiteral("/media/mmcblk1p1/DCIM/__RAWENCODER__"))))
        m_cable.showRawCounts(true);
    return 1;
}

// Offers the card to a USB host, or withdraws it; without a card there is
// nothing to offer.
void MainWindow::ActivateMSDC(bool on)
{
    if (on && SDCardInfo.inserted) {
        platform::runCommand(QStringLiteral("modprobe"), {QStringLiteral("g_mass_storage"),
                                                          QStringLiteral("file=") + kCardDevice,
                                                          QStringLiteral("removable=y")});
        m_cardOfferedOverUsb = true;
    } else {
        platform::runCommand(QStringLiteral("rmmod"), {QStringLiteral("g_mass_storage")});
        m_cardOfferedOverUsb = false;
    }
}

// Once a card has been announced, any later message of the same batch can
// still turn it into a corrupt card.
eMainStates MainWindow::cardStateAfter(const QList<QByteArray>& lines, eMainStates before)
{
    eMainStates candidate = before;
    for (const QByteArray& line : lines) {
        if (line.contains("mmc1: card") && line.contains("removed"))
            candidate = eStateSDCardRemoved;
        else if (line.contains("mmcblk1: p1") || candidate == eStateSDCardInserted)
            candidate = tellsOfCardFault(line) ? eStateSDCardCorrupt : eStateSDCardInserted;
    }
    return candidate;
}

// Examines the kernel messages added since the last look for card insertion,
// removal and file-system faults.
void MainWindow::onKernelMessages(const QList<QByteArray>& lines)
{
    const eMainStates candidate = cardStateAfter(lines, g_prevMainState);
    if (candidate != g_prevMainState) {
        qDebug().noquote() << QStringLiteral("Kernel messages: %1").arg(QLatin1String(mainStateName(candidate)));
        ChangeMainState(candidate);
    }
}
