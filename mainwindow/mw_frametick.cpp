// The main window's live-view controls: the 40 ms frame tick that draws
// recorded and played frames and their progress, the ends of playbacks, the
// digital zoom and the camera lamp.

#include "mainwindow.h"

#include "mainwindow/livescreen.h"
#include "mainwindow/selecteditemscreen.h"

#include "media/frameslot.h"
#include "media/gst_audioplayback.h"
#include "media/gst_videoinput.h"
#include "media/gst_videoplayback.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"

#include <QFile>

namespace {

const QString kLampLevelFile = QStringLiteral("/sys/class/backlight/extledcontrol.27/brightness");
constexpr quint8 kTopZoomStep = 10;
// The card is asked every 15th tick (600 ms): a recording stops well before
// the last 10 MiB are written.
constexpr int kDiskFullCheckTicks = 15;

QString zoomText(quint8 zoomStep)
{
    return QString::asprintf("%01.1fx", double(float(zoomStep) / 10.0f + 1.0f));
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void MainWindow::doNextFrame()
{
    switch (g_MainState) {
    case eStateLive:
    case eStateCaptureModeChange:
    case eStateLiveSavingStill:
    case eStateLiveSavingMovieQueued:
    case eStateLiveSavingMovie:
        // The label scales the zoom section of the newest frame up to the picture area.
        if (g_InputFrameReady.exchange(false))
            m_live->showFrame(takeNewestFrame(), zoomWindow(m_camera->zoomStep()));
        if (g_MainState != eStateLiveSavingMovie)
            break;
        {
            const qint64 ms = elapsedTime.elapsed();
            m_live->showRecordingLength(
                QStringLiteral("%1:%2:%3").arg(twoDigits(ms / 3600000), twoDigits(ms / 60000), twoDigits(ms / 1000)));
            m_distanceTrack.writeDueCues(ms, m_live->cableLength(), m_live->damageDescription());
        }
        // A recording holds the auto power-off countdown (autoShutdownHeld).
        if (nFrame % kDiskFullCheckTicks == 0) {
            logRecordingStart();
            if (isDiskFull())
                ChangeMainState(eStateLiveTerminateSavingMovie);
        }
        break;
    case eStatePlaybackSnapshotAudioPlaying:
        m_item->showProgress(gst_getCurrentAudioPercentPlayed());
        break;
    case eStatePlaybackMoviePlaying:
    case eStatePlaybackMovieResumePlaying:
        // Only the video's own frames: until the first one (none at all from
        // a file that cannot be decoded) the slot holds another picture.
        if (g_InputFrameReady.exchange(false))
            m_item->showFrame(takeNewestFrame(), QRect(0, 0, kFrameWidth, kFrameHeight));
        m_item->showProgress(g_PercentPlayback);
        break;
    default:
        break;
    }
    ++nFrame;
}

// The end of a playback is reported by its pipeline; a note or video that
// ended while another screen was up (the editor) is noticed there.
void MainWindow::onVideoPlayedToEnd()
{
    if (g_MainState == eStatePlaybackMoviePlaying || g_MainState == eStatePlaybackMovieResumePlaying)
        leavePlayingScreen(eStatePlaybackMovieQueued);
}

void MainWindow::onNotePlayedToEnd()
{
    if (g_MainState == eStatePlaybackSnapshotAudioPlaying)
        leavePlayingScreen(eStatePlaybackSnapshotAudioQueued);
}

// The bar goes, and the card is offered to a USB host again.
void MainWindow::leavePlayingScreen(eMainStates queued)
{
    m_item->hideProgress();
    ActivateMSDC(true);
    ChangeMainState(queued);
}

void MainWindow::on_btn_menu_zoom_plus_clicked()
{
    int zoom = m_camera->zoomStep();
    const bool changed = zoom < kTopZoomStep;
    if (changed)
        ++zoom;
    m_live->showZoom(zoomText(zoom));
    if (!changed)
        return;
    // A recording is not zoomed: the camera crops live view only.
    if (g_MainState == eStateLive)
        UpdateEventLog(eEventZoomPlus, QStringLiteral("Zoom plus button clicked - %1").arg(zoom));
    m_camera->setZoomStep(zoom);
}

void MainWindow::on_btn_menu_zoom_minus_clicked()
{
    int zoom = m_camera->zoomStep();
    const bool changed = zoom > 0;
    if (changed)
        --zoom;
    m_live->showZoom(zoomText(zoom));
    if (!changed)
        return;
    if (g_MainState == eStateLive)
        UpdateEventLog(eEventZoomMinus, QStringLiteral("Zoom minus button clicked - %1").arg(zoom));
    m_camera->setZoomStep(zoom);
}

void MainWindow::on_btn_menu_LED_plus_clicked()
{
    const int step = m_head.lampStep() + 1;
    if (step > CameraHead::kTopLampStep)
        return;
    m_head.setLampStep(step);
    UpdateEventLog(eEventLedPlus, QStringLiteral("LED plus button clicked - %1").arg(step));
    m_live->showLamp(QStringLiteral("%1/10").arg(step));
    SetImagerLEDBrightness(m_head.lampDriveValue());
}

void MainWindow::on_btn_menu_LED_minus_clicked()
{
    const int step = m_head.lampStep() - 1;
    if (step < 0)
        return;
    m_head.setLampStep(step);
    UpdateEventLog(eEventLedMinus, QStringLiteral("LED minus button clicked - %1").arg(step));
    m_live->showLamp(QStringLiteral("%1/10").arg(step));
    SetImagerLEDBrightness(m_head.lampDriveValue());
}

// The drive value goes to the lamp's level file twice, each time opened afresh.
void MainWindow::SetImagerLEDBrightness(signed char value)
{
    for (int write = 0; write < 2; ++write) {
        QFile lamp(platform::devicePath(kLampLevelFile));
        if (!lamp.open(QIODevice::WriteOnly | QIODevice::Text)) {
            m_live->showLamp(QStringLiteral("ER"));
            return;
        }
        lamp.write(QStringLiteral("%1").arg(int(value)).toLatin1());
        lamp.close();
    }
}
