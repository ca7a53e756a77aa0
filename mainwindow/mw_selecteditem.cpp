// The selected item of the playback browser: a picture or a video shown
// full-screen, the video's play/pause, the spoken note's record and play, and
// their states.

#include "mainwindow.h"
#include "videoduration.h"

#include "mainwindow/editorscreen.h"
#include "mainwindow/livescreen.h"
#include "mainwindow/selecteditemscreen.h"

#include "dialogs/editorscene.h"
#include "media/firstframe.h"
#include "media/frameslot.h"
#include "media/gst_audioplayback.h"
#include "media/gst_audiorecord.h"
#include "media/gst_videoplayback.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/distancetrack.h"
#include "storage/eventlog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int kNoteTicksPerCardCheck = 4;

const QByteArray kDurationMarker = "Duration:";
constexpr int kDurationFieldLength = 11;   // 00:01:23.45
// The playback counts a video's nanoseconds in 64 bits.
constexpr float kLongestDurationSeconds = 1.8e10f;

// Pads to at least two digits but does not shorten: 5 gives "05", 125 gives "125". Callers reduce
// the value modulo 60 first.
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A playback that was started and has not come to its end.
bool playbackUnderWay(eGstreamerState state)
{
    // A paused playback still holds its file, and one that ended in an error has not passed
    // through leavePlayingScreen, which offers the card again. Both therefore count, or the card
    // could stay withdrawn from USB.
    return state == eGSTStatePlaying || state == eGSTStatePaused || state == eGSTStateError;
}

}  // namespace

// A playback withdraws the card from USB hosts; once it has stopped, however
// it stopped, the card is offered again.
void MainWindow::offerCardAfterPlayback()
{
    if (!m_cardOfferedOverUsb)
        ActivateMSDC(true);
}

float videoDurationSeconds(const QByteArray& report)
{
    const qsizetype at = report.indexOf(kDurationMarker);
    if (at < 0)
        return 0;
    // The marker is followed by one blank.
    const QList<QByteArray> fields = report.mid(at + kDurationMarker.size() + 1, kDurationFieldLength).split(':');
    if (fields.size() < 3)
        return 0;
    // A sign, "inf" and "nan" read as numbers too, none of them a time.
    const auto field = [&fields](int index, float* value) {
        bool ok = false;
        *value = fields.at(index).toFloat(&ok);
        return ok && *value >= 0;
    };
    float hours = 0;
    float minutes = 0;
    float seconds = 0;
    if (!field(0, &hours) || !field(1, &minutes) || !field(2, &seconds))
        return 0;
    const float total = hours * 3600 + minutes * 60 + seconds;
    return total <= kLongestDurationSeconds ? total : 0;
}

void MainWindow::displaySelectedThumbnail()
{
    showScreen(m_item.get());

    // A new selection ends whatever the previous one was playing.
    const bool playbackLeft = playbackUnderWay(g_GstreamerVideoPlaybackPipelineState)
                              || playbackUnderWay(g_GstreamerAudioPlaybackPipelineState);
    if (g_GstreamerVideoPlaybackPipelineState == eGSTStatePaused || g_GstreamerVideoPlaybackPipelineState == eGSTStatePlaying) {
        gst_StopVideoFilePipeline();
        m_item->setFileButtonsEnabled(true);
    }
    if (g_GstreamerAudioPlaybackPipelineState == eGSTStatePaused || g_GstreamerAudioPlaybackPipelineState == eGSTStatePlaying)
        gst_StopAudioPlaybacking();
    if (playbackLeft)
        offerCardAfterPlayback();

    const sSnakeFileInfo& entry = g_FileListing[size_t(g_selectedItemFileIndex)];
    g_SavedFSInfo.currSelectedFile = entry.fileName;
    g_SavedFSInfo.currSelectedAudioFile = entry.fileName.left(entry.fileName.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
    const QString path = inWorkingFolder(g_SavedFSInfo.currSelectedFile);
    const QString pathLine = pathLineText(path, LiveScreen::kFolderTail);

    if (entry.isVideo) {
        m_item->showVideo(pathLine, firstVideoFrame(platform::devicePath(path)));
        // A paused frame can be marked up in the editor.
        m_editor->fitTo(QRect(80, 24, 720, 576));
        ChangeMainState(eStatePlaybackMovieQueued);
        return;
    }
    m_item->showPicture(pathLine, QPixmap(platform::devicePath(path)), entry.annotated, m_pParams->getParams()->bMicrophoneActive);
    m_editor->fitTo(QRect(80, 0, 720, 600));
    ChangeMainState(eStatePlaybackSnapshot);
}

// The pipeline's state, not the screen's, decides what a click means: start, resume or pause. The
// work itself is left to the state that is entered.
void MainWindow::on_btn_menu_ThumbnailVideoPlayPause_clicked()
{
    switch (g_GstreamerVideoPlaybackPipelineState) {
    case eGSTStateError:
        // A video that could not be played keeps no other from playing: once
        // a video is selected anew, its play button starts a new playback.
        if (g_MainState != eStatePlaybackMovieQueued)
            break;
        [[fallthrough]];
    case eGSTStateLiveVideo:
    case eGSTStateQueued:
    case eGSTStateNull:
    case eGSTStateReady:
        UpdateEventLog(eEventThumbnailVideoPlayPause, QStringLiteral("Thumbnail Video/Play/Pause button clicked - play"));
        ChangeMainState(eStatePlaybackMoviePlaying);
        break;
    case eGSTStatePaused:
        UpdateEventLog(eEventThumbnailVideoPlayPause, QStringLiteral("Thumbnail Video/Play/Pause button clicked - resume"));
        // Resuming has a state of its own because startVideo always begins a new playback.
        ChangeMainState(eStatePlaybackMovieResumePlaying);
        break;
    case eGSTStatePlaying:
        UpdateEventLog(eEventThumbnailVideoPlayPause, QStringLiteral("Thumbnail Video/Play/Pause button clicked - pause"));
        ChangeMainState(eStatePlaybackMoviePaused);
        break;
    default:
        break;
    }
}

// The listing's annotated flag splits the click: with a note it toggles between playing and
// pausing, without one it starts or ends a recording. finishNoteRecording sets the flag, so the
// next click after a saved note plays it.
void MainWindow::on_btn_menu_ThumbnailAnnotateRecordPlayPause_clicked()
{
    const QString clicked = QStringLiteral("Thumbnail Annotate/Record/Play/Pause button clicked - ");
    if (g_FileListing[size_t(g_selectedItemFileIndex)].annotated) {
        switch (g_GstreamerAudioPlaybackPipelineState) {
        case eGSTStateError:
            // Likewise a note that could not be played, for the next one.
            if (g_MainState == eStatePlaybackSnapshotAudioPlaying)
                break;
            [[fallthrough]];
        case eGSTStateLiveVideo:
        case eGSTStateQueued:
        case eGSTStatePaused:
        case eGSTStateNull:
        case eGSTStateReady:
            UpdateEventLog(eEventThumbnailAnnotateRecordPlayPause, clicked + QStringLiteral("audio playing"));
            // A paused note enters the same state as a fresh start; playNote tells them apart by
            // the pipeline's state.
            ChangeMainState(eStatePlaybackSnapshotAudioPlaying);
            break;
        case eGSTStatePlaying:
            UpdateEventLog(eEventThumbnailAnnotateRecordPlayPause, clicked + QStringLiteral("audio paused"));
            ChangeMainState(eStatePlaybackSnapshotAudioPaused);
            break;
        default:
            break;
        }
        return;
    }
    // Playing takes no room on the card, so this is asked only once the note branch has been left.
    // The box merely informs, and its answer is ignored.
    if (isDiskFull()) {
        ask("confirmation_disk_full.png", [](bool) {});
        return;
    }
    // A recorder that failed during the note leaves the screen waiting for
    // this button: every other one is disabled while a note records.
    const bool noteFailed = g_MainState == eStatePlaybackSnapshotRecordingAudio
        && g_GstreamerAudioRecordPipelineState == eGSTStateError;
    // Recording or failed, the note is ended in the same way. A new one starts only from the null
    // state; in any other state the click does nothing.
    if (g_GstreamerAudioRecordPipelineState == eGSTStateRecordingAudio || noteFailed) {
        UpdateEventLog(eEventThumbnailAnnotateRecordPlayPause, clicked + QStringLiteral("terminate recording audio"));
        ChangeMainState(eStatePlaybackSnapshotTerminateRecordingAudio);
    } else if (g_GstreamerAudioRecordPipelineState == eGSTStateNull) {
        UpdateEventLog(eEventThumbnailAnnotateRecordPlayPause, clicked + QStringLiteral("recording audio"));
        ChangeMainState(eStatePlaybackSnapshotRecordingAudio);
    }
}

// The length shown keeps within a tick of the note's: whole seconds of a
// precise quarter-second tick. The card is asked every fourth tick, once a
// second, as a note takes little room.
void MainWindow::onRecordAudioTimerExpired()
{
    if (++m_noteTicks % kNoteTicksPerCardCheck == 0 && isDiskFull())
        ChangeMainState(eStatePlaybackSnapshotTerminateRecordingAudio);
    const qint64 ms = elapsedTime.elapsed();
    m_item->showNoteLength(QStringLiteral("%1:%2:%3").arg(twoDigits(ms / 3600000 % 60), twoDigits(ms / 60000 % 60),
                                                           twoDigits(ms / 1000 % 60)));
}

void MainWindow::startNoteRecording()
{
    StartAudioRecording(QFile::encodeName(platform::devicePath(inWorkingFolder(g_SavedFSInfo.currSelectedAudioFile)))
                            .constData());
    elapsedTime.start();
    m_noteTicks = 0;
    recordAudioTimer->start();
    m_item->showNoteRecording();
}

void MainWindow::finishNoteRecording()
{
    // A note the card stopped taking is empty or ends early without the
    // length in its header: it goes, and is told as one never taken.
    const QString note = platform::devicePath(inWorkingFolder(g_SavedFSInfo.currSelectedAudioFile));
    const bool noteSaved = QFileInfo(note).isFile() && !noteRefusedByCard();
    m_item->showNoteEnded(noteSaved);
    g_FileListing[size_t(g_selectedItemFileIndex)].annotated = noteSaved ? 1 : 0;
    gst_StopAudioRecording();
    if (noteRefusedByCard())
        QFile::remove(note);
    // Stopped before the box: its tick would otherwise end the recording again meanwhile.
    recordAudioTimer->stop();
    const auto backToPicture = [this] {
        if (g_MainState != eStatePlaybackSnapshotTerminateRecordingAudio)
            return;
        ChangeMainState(eStatePlaybackSnapshot);
        m_item->showNoteRecordingClosed();
    };
    if (isDiskFull())
        ask("confirmation_disk_full.png", [backToPicture](bool) { backToPicture(); });
    else if (!noteSaved)
        ask("confirmation_corrupt_sdcard.png", [backToPicture](bool) { backToPicture(); });
    else
        backToPicture();
}

void MainWindow::playNote()
{
    ActivateMSDC(false);
    if (g_GstreamerAudioPlaybackPipelineState == eGSTStatePaused)
        gst_ResumeAudioPlayback();
    else
        gst_AudioPlaybackPipeline(QFile::encodeName(platform::devicePath(inWorkingFolder(g_SavedFSInfo.currSelectedAudioFile)))
                                      .constData());
    m_item->showNotePlaying();
    imageTimer->start();
}

void MainWindow::showVideoQueued()
{
    m_item->showVideoQueued();
}

void MainWindow::startVideo()
{
    ActivateMSDC(false);
    const QString path = inWorkingFolder(g_FileListing[size_t(g_selectedItemFileIndex)].fileName);
    const platform::CommandResult probe
        = platform::runCommand(QStringLiteral("avconv"), {QStringLiteral("-i"), platform::devicePath(path)},
                               platform::ErrorOutput::MergeIntoOutput);
    const float nanoseconds = videoDurationSeconds(probe.standardOutput) * 1000000000.0f;
    g_InputFrameReady = false;
    gst_VideoPlayback(platform::devicePath(path).toUtf8().constData(), static_cast<long double>(nanoseconds));
    imageTimer->start();
    m_item->showVideoPlaying();
    // A video without a distance track has no marks.
    m_item->showDamageMarks(damageMarks(readDistanceTrack(distanceTrackPath(platform::devicePath(path)))),
                            qint64(nanoseconds / 1000000.0f));
}

void MainWindow::seekToMark(qint64 atMs)
{
    switch (g_MainState) {
    case eStatePlaybackMoviePlaying:
    case eStatePlaybackMovieResumePlaying:
    case eStatePlaybackMoviePaused:
        qDebug() << "Playback seeks to the damage mark at" << atMs << "ms";
        gst_SeekVideoFilePipeline(quint64(atMs) * 1000000);
        break;
    default:
        break;
    }
}
