// The main state machine: the entry action of each state, run once when
// ChangeMainState() enters it. Live view and capture, the editor's tool
// states, the video failure screen, USB mass storage, the tools page and the
// card events. No entry action waits: what takes time (a recording's file
// being finished, a notice, the card settling) reports back later.

#include "mainwindow.h"

#include "mainwindow/browserscreen.h"
#include "mainwindow/editorscreen.h"
#include "mainwindow/livescreen.h"
#include "mainwindow/selecteditemscreen.h"
#include "mainwindow/statuspicturescreen.h"
#include "mainwindow/toolspage.h"

#include "dialogs/confirmationbox.h"
#include "dialogs/editorscene.h"
#include "media/firstframe.h"
#include "media/gst_audioplayback.h"
#include "media/gst_audiorecord.h"
#include "media/gst_videoinput.h"
#include "media/gst_videoplayback.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "storage/distancetrack.h"
#include "storage/eventlog.h"
#include "storage/operationlog.h"
#include "storage/upgrade.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

namespace {

// Runs one entry action per call, chosen by g_MainState. States that need no waiting do their work
// and pass on with ChangeMainState(); a recording, for example, goes from queued to saving to
// terminating and back to live view. Slow work comes back through onRecordingFinished(), the
// closing of a notice or a timer, and these look at the current state or a flag before they act,
// because the screen may have changed meanwhile. Card events lie over another state:
// m_cardInterrupted holds where to go back to, and m_cardReturnResumes tells whether that state is
// merely resumed or entered anew.
const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
constexpr int kCapturePauseMs = 1000;
// A card's file system settles this long after the kernel has seen it.
constexpr int kCardSettleMs = 1000;

// Decides both whether an event is the first of a run of card events, so that the state before it
// is remembered, and whether a return is still due.
bool isCardState(eMainStates state)
{
    return state == eStateSDCardInserted || state == eStateSDCardRemoved || state == eStateSDCardCorrupt;
}

}  // namespace

// Opens the box without waiting for it; the answer reaches closed() later, from the event loop.
// Code after a call to ask() therefore runs while the box is still open, and whatever depends on
// the answer belongs in the callback.
void MainWindow::ask(const char* picture, std::function<void(bool)> closed)
{
    auto* box = new ConfirmationBox(QPixmap(kGraphics + QLatin1String(picture)), this);
    // Deletion on close is deferred to the event loop, so the handler below can still read
    // returnStatus. No pointer to the box may be kept after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [box, closed = std::move(closed)] { closed(box->returnStatus); });
    box->open();
}

// Moves the two globals and tells the listeners, without calling ChangeMainState(), so the entry
// action is not repeated. Entering eStateLiveSavingMovie again, for instance, would set a running
// recording's clock back to 00:00:00.
void MainWindow::resumeState(eMainStates s)
{
    g_prevMainState = g_MainState;
    g_MainState = s;
    Q_EMIT mainStateChanged(s);
}

// Card events return to the state they interrupted once no card notice is
// open; a screen that took over meanwhile (USB, a failed camera) stays.
void MainWindow::returnFromCardEvents()
{
    // An inserted card is read before anything else: its reading comes back here.
    if (m_cardNoticeOpen || !isCardState(g_MainState) || (g_MainState == eStateSDCardInserted && m_cardReadPending))
        return;
    const eMainStates target = m_cardInterrupted;
    if (target == eStateLiveSavingMovie && (m_recordingFailedMeanwhile || !m_camera->recordingOpen())) {
        m_recordingFailedMeanwhile = false;
        ChangeMainState(eStateLiveTerminateSavingMovie);
    } else if (m_cardReturnResumes) {
        // A pause that ended behind the notice ends now.
        if (target == eStateCaptureWindowEntry && !popUpTimer->isActive())
            ChangeMainState(eStateCaptureWindowExit);
        else if (target == eStatePlaybackEditSaveImage && !popUpTimer->isActive())
            ChangeMainState(eStatePlaybackEditSaveImageExit);
        else
            resumeState(target);
    } else {
        ChangeMainState(target);
    }
}

// Flags the card at every call but keeps to one notice at a time: a second event while it is open
// is served by the same closing.
void MainWindow::showCorruptCardNotice()
{
    flagCorruptSDCard();
    if (m_cardNoticeOpen)
        return;
    m_cardNoticeOpen = true;
    ask("confirmation_corrupt_sdcard.png", [this](bool) {
        // Cleared first, since returnFromCardEvents() does nothing while the flag is set.
        m_cardNoticeOpen = false;
        returnFromCardEvents();
    });
}

// A repeated failure report doesn't enter the state a second time. The failure may also replace a
// card state; returnFromCardEvents() then leaves the failure picture alone.
void MainWindow::onCameraFailed()
{
    if (g_MainState != eStateVideoInputPipelineFailure)
        ChangeMainState(eStateVideoInputPipelineFailure);
}

void MainWindow::onRecordingFailed(const QString&, bool cardRefused)
{
    if (cardRefused)
        m_recordingRefused = true;
    if (g_MainState == eStateLiveSavingMovie)
        ChangeMainState(eStateLiveTerminateSavingMovie);
    else
        m_recordingFailedMeanwhile = true;
}

void MainWindow::onRecordingFinished()
{
    // A pending shutdown was waiting for the file to be complete; it goes ahead of any return to
    // live view.
    if (m_powerOffAfterRecording) {
        finishSystemShutdown();
        return;
    }
    // A recording whose stream ended by itself ends as if stopped.
    if (g_MainState == eStateLiveSavingMovie)
        ChangeMainState(eStateLiveTerminateSavingMovie);
    else
        completeRecordingStop();
}

void MainWindow::completeRecordingStop()
{
    if (g_MainState != eStateLiveTerminateSavingMovie || m_diskFullNoticeOpen || m_camera->recordingOpen())
        return;
    const QString recordingPath = inWorkingFolder(g_SavedFSInfo.currFileName);
    platform::runCommand(QStringLiteral("sync"), {}, platform::ErrorOutput::Drop, platform::kCardFlushLimit);
    // A file the card never took, or stopped taking, tells of the card. One
    // it stopped taking stays only with a frame in it: without, it is empty or
    // ends in its header, and goes unlogged. With one, the muxer could not
    // finish it: it is repaired, and gets its stop row, when its folder is read
    // next. An empty file the card took is what a camera that failed at the
    // start left, and goes too.
    const QString file = platform::devicePath(recordingPath);
    m_distanceTrack.close();
    const bool refused = m_recordingRefused || !QFileInfo::exists(file);
    tmpQimage = firstVideoFrame(file);
    if (m_recordingRefused && tmpQimage.isNull())
        QFile::remove(file);
    else if (m_recordingRefused)
        logRecordingStart();
    else if (!logRecordingRows() && !refused)
        QFile::remove(file);
    // The distance track goes with its video.
    if (!QFileInfo::exists(file))
        QFile::remove(distanceTrackPath(file));

    if (!tmpQimage.isNull()) {
        QString thumbnailName = g_SavedFSInfo.currFileName;
        thumbnailName.replace(thumbnailName.size() - 3, 3, QStringLiteral("jpg"));
        const QString thumbnail = platform::devicePath(g_SavedFSInfo.currRootDirectory + QStringLiteral("/.thumbs/") + thumbnailName);
        // A first frame the card did not take would show as an empty thumbnail.
        if (!tmpQimage.save(thumbnail))
            QFile::remove(thumbnail);
    }

    m_live->showRecordingEnded();
    // The file is finished: the card is offered over USB again, as it was
    // before the recording withdrew it.
    ActivateMSDC(true);
    Q_EMIT BusyIndicator(false);
    ChangeMainState(eStateLive);
    // A recording the card did not take is told as a still picture's is.
    if (refused)
        ask("confirmation_corrupt_sdcard.png", [](bool) {});
}

// The log tells only of a recording that reached the card: its start once its
// file grows, with the length at the press, and its stop if the file is there.
void MainWindow::logRecordingStart()
{
    const QString path = inWorkingFolder(g_SavedFSInfo.currFileName);
    if (m_recordingStartLogged || QFileInfo(platform::devicePath(path)).size() == 0)
        return;
    m_recordingStartLogged = true;
    UpdateLogFiles(eVideoStart, m_recordingStartLength, path, QString());
}

bool MainWindow::logRecordingRows()
{
    logRecordingStart();
    if (!m_recordingStartLogged)
        return false;
    UpdateLogFiles(eVideoStop, loggedLength(), inWorkingFolder(g_SavedFSInfo.currFileName), QString());
    return true;
}

void MainWindow::showCurrentFolderName()
{
    m_live->showFolder(g_SavedFSInfo.currRootDirectory);
}

void MainWindow::MainStateMachine()
{
    // Card events return to the state before the first of them.
    if (isCardState(g_MainState) && !isCardState(g_prevMainState)) {
        m_cardInterrupted = g_prevMainState;
        m_cardReturnResumes = false;
    }

    switch (g_MainState) {
    case eStateLive:
        if (m_cardReadPending && m_cardSettled)
            readInsertedCard();
        break;

    case eStateCaptureModeChange:
        if (m_captureMode == eStillImageCapture) {
            UpdateEventLog(eEventCaptureModeChange, QStringLiteral("Capture mode changed button clicked - video"));
            m_captureMode = eVideoCapture;
        } else {
            UpdateEventLog(eEventCaptureModeChange, QStringLiteral("Capture mode changed button clicked - still"));
            m_captureMode = eStillImageCapture;
        }
        m_live->showCaptureMode(m_captureMode == eVideoCapture);
        ChangeMainState(eStateLive);
        break;

    case eStateLiveSavingStill:
        savePicture();
        break;

    case eStateCaptureWindowEntry:
        m_live->setLeftColumnEnabled(false);
        popUpTimer->start(kCapturePauseMs);
        break;

    case eStateCaptureWindowExit:
        m_live->hideSaved();
        m_live->setLeftColumnEnabled(true);
        ChangeMainState(eStateLive);
        break;

    case eStateLiveSavingMovieQueued: {
        g_SavedFSInfo.currFileName = nextFreeFileName(QStringLiteral("avi"));
        const QString path = inWorkingFolder(g_SavedFSInfo.currFileName);
        m_recordingFailedMeanwhile = false;
        m_recordingRefused = false;
        m_camera->startRecording(platform::devicePath(path));
        m_distanceTrack.open(platform::devicePath(path));
        m_live->showRecordingStarting();
        imageTimer->start();
        ++g_SavedFSInfo.currDCIMIndex;
        m_recordingStartLength = loggedLength();
        m_recordingStartLogged = false;
        ActivateMSDC(false);
        ChangeMainState(eStateLiveSavingMovie);
        break;
    }

    case eStateLiveSavingMovie:
        m_live->showRecording();
        elapsedTime.start();
        break;

    // Asks for the recording's end; completeRecordingStop() finishes once the
    // file is complete. A full card is shown first, with the camera off.
    case eStateLiveTerminateSavingMovie:
        Q_EMIT BusyIndicator(true);
        imageTimer->stop();
        if (!m_camera->recordingOpen()) {
            completeRecordingStop();
        } else if (isDiskFull() && SDCardInfo.inserted) {
            // A card that has gone is not full: the card events tell of it.
            m_diskFullNoticeOpen = true;
            m_camera->stopRecording(false);
            ask("confirmation_disk_full.png", [this](bool) {
                m_diskFullNoticeOpen = false;
                // Live view follows the recording's end, or comes now if it has ended.
                m_camera->stopRecording(true);
                completeRecordingStop();
            });
        } else {
            m_camera->stopRecording(true);
        }
        break;

    // The thumbnail browser and the selected item.
    case eStateEnterPlaybackThumbnails:
        enterThumbnailBrowser();
        break;

    case eStatePlaybackThumbnailsPreviousPage:
        turnThumbnailPage(-1);
        break;

    case eStatePlaybackThumbnailsNextPage:
        turnThumbnailPage(1);
        break;

    case eStatePlaybackThumbnailsSelectable:
        showThumbnailPage();
        break;

    case eStatePlaybackPreviousSelectedThumbnail:
        stepSelectedThumbnail(-1);
        break;

    case eStatePlaybackNextSelectedThumbnail:
        stepSelectedThumbnail(1);
        break;

    case eStatePlaybackNothingSaved:
        showNothingSaved();
        break;

    case eStatePlaybackSnapshotRecordingAudio:
        startNoteRecording();
        break;

    case eStatePlaybackSnapshotTerminateRecordingAudio:
        finishNoteRecording();
        break;

    case eStatePlaybackSnapshotAudioQueued:
        m_item->showNoteReady();
        break;

    case eStatePlaybackSnapshotAudioPaused:
        gst_PauseAudioPlayback();
        m_item->showNoteReady();
        break;

    case eStatePlaybackSnapshotAudioPlaying:
        playNote();
        break;

    case eStatePlaybackMovieQueued:
        showVideoQueued();
        break;

    case eStatePlaybackMoviePlaying:
        startVideo();
        break;

    case eStatePlaybackMovieResumePlaying:
        gst_PlayVideoFilePipeline();
        imageTimer->start();
        m_item->showVideoResumed();
        break;

    case eStatePlaybackMoviePaused:
        gst_PauseVideoFilePipeline();
        m_item->showVideoPaused();
        break;

    // The picture editor.
    case eStatePlaybackEditImage:
        openPictureEditor();
        break;

    case eStatePlaybackEditAddCircle:
        startEditorTool(eInsertCircle);
        break;

    case eStatePlaybackEditAddArrow:
        startEditorTool(eInsertLine);
        break;

    case eStatePlaybackEditAddText:
        startEditorText();
        break;

    case eStatePlaybackEditColor:
        chooseEditorColor();
        break;

    case eStatePlaybackEditSaveImage:
        startSavingEditedImage();
        break;

    case eStatePlaybackEditSaveImageExit:
        finishSavingEditedImage();
        break;

    case eStatePlaybackEditDeleteItem:
        deleteSelectedMarkUp();
        break;

    case eStatePlaybackRenameFile:
        gst_StopAudioPlaybacking();
        RenameFile();
        break;

    case eStateFileDeleteImage:
        gst_StopVideoFilePipeline();
        gst_StopAudioPlaybacking();
        DeleteFile(true, true, [this](bool deleted) {
            offerCardAfterPlayback();
            // Not confirmed: the selected file stays on the screen.
            if (!deleted)
                return;
            if (g_SavedFSInfo.nFilescurrRootDirectory > 0)
                displaySelectedThumbnail();
            else
                ChangeMainState(eStatePlaybackNothingSaved);
        });
        break;

    case eStateFileDeleteAudio:
        gst_StopAudioPlaybacking();
        DeleteFile(false, true, [this](bool deleted) {
            offerCardAfterPlayback();
            if (!deleted)
                return;
            m_item->showNoteDeleted();
            displaySelectedThumbnail();
        });
        break;

    case eStateVideoInputPipelineFailure:
        showScreen(m_live.get());
        m_live->showCameraFailure();
        break;

    case eStateUsbActive:
        m_camera->stop();
        imageTimer->stop();
        keepUnsavedMarkUp();
        showScreen(m_statusPicture.get());
        m_statusPicture->showPicture(QStringLiteral("usb_connected_bg.png"));
        break;

    // The host may have come while the browser, the editor or the tools page
    // was up: live view gets its whole screen back, without mark-up left in
    // the editor.
    case eStateUsbDisconnected:
        // What the host wrote went past the unit's file system.
        forgetFolderListing();
        showScreen(m_live.get());
        m_camera->showView();
        ChangeMainState(eStateLive);
        break;

    case eStateToolsMenu:
        initToolsMenu();
        break;

    case eStateToolsMenuExit:
        showScreen(m_live.get());
        // Live view or the network stream, as the tools page left the mode.
        m_camera->showView();
        ChangeMainState(eStateLive);
        break;

    case eStateSDCardInserted: {
        // The card's file system settles before it is read; a later card event
        // makes this reading void.
        const quint32 event = ++m_cardEvent;
        m_cardReadPending = true;
        m_cardSettled = false;
        QTimer::singleShot(kCardSettleMs, this, [this, event] {
            if (event != m_cardEvent || !m_cardReadPending)
                return;
            // The screen stays in use while the card settles: a finger may
            // have gone to the tools page or a USB host come meanwhile.
            m_cardSettled = true;
            if (g_MainState == eStateSDCardInserted || g_MainState == eStateLive || g_MainState == eStateToolsMenu)
                readInsertedCard();
        });
        break;
    }

    case eStateSDCardRemoved: {
        ++m_cardEvent;
        m_cardReadPending = false;
        const eMainStates interrupted = m_cardInterrupted;
        updateMainMenuSDCardInfo();
        g_SavedFSInfo.currRootDirectory.clear();
        m_live->setCardButtonsEnabled(false);
        m_tools->setCardButtonsEnabled(false);
        m_live->clearFolder();
        m_tools->showNoCard();
        ActivateMSDC(false);
        forgetRefusedUpgrades();
        Q_EMIT SDCardRemoved();

        switch (interrupted) {
        case eStateLiveSavingMovie:
        case eStateLiveTerminateSavingMovie:
            // The recording pipeline ends now, so that the camera never feeds
            // two pipelines, and live view comes back after the notice.
            imageTimer->stop();
            m_camera->release();
            m_distanceTrack.close();
            m_recordingFailedMeanwhile = false;
            m_diskFullNoticeOpen = false;
            Q_EMIT BusyIndicator(false);
            m_live->showRecordingEnded();
            m_live->setCardButtonsEnabled(false);
            m_camera->showView();
            m_cardInterrupted = eStateLive;
            showCorruptCardNotice();
            break;
        case eStatePlaybackSnapshotRecordingAudio:
            // The note ends with the card; the browser's buttons come back.
            recordAudioTimer->stop();
            gst_StopAudioRecording();
            m_item->showNoteRecordingClosed();
            m_cardInterrupted = eStatePlaybackNothingSaved;
            showCorruptCardNotice();
            break;
        case eStatePlaybackSnapshotAudioQueued:
        case eStatePlaybackSnapshotAudioPlaying:
        case eStatePlaybackSnapshotAudioPaused:
            gst_StopAudioPlaybacking();
            m_cardInterrupted = eStatePlaybackNothingSaved;
            break;
        case eStatePlaybackMovieQueued:
        case eStatePlaybackMoviePlaying:
        case eStatePlaybackMovieResumePlaying:
        case eStatePlaybackMoviePaused:
            gst_StopVideoFilePipeline();
            m_cardInterrupted = eStatePlaybackNothingSaved;
            break;
        case eStateUsbActive:
            // The host has nothing left to use, and with the card the offer
            // ended: nothing would ever lead out of the USB screen.
            m_cardInterrupted = eStateUsbDisconnected;
            break;
        case eStateEnterPlaybackThumbnails:
        case eStatePlaybackThumbnailsSelectable:
        case eStatePlaybackPreviousSelectedThumbnail:
        case eStatePlaybackNextSelectedThumbnail:
        case eStatePlaybackNothingSaved:
        case eStatePlaybackSnapshot:
        case eStatePlaybackEditImage:
        case eStatePlaybackEditAddCircle:
        case eStatePlaybackEditAddArrow:
        case eStatePlaybackEditAddText:
        case eStatePlaybackEditColor:
        case eStatePlaybackEditSaveImage:
        case eStatePlaybackEditDeleteItem:
        case eStatePlaybackRenameFile:
        case eStateFileDeleteImage:
        case eStateFileDeleteAudio:
            m_cardInterrupted = eStatePlaybackNothingSaved;
            break;
        default:
            break;
        }
        m_cardReturnResumes = false;
        returnFromCardEvents();
        break;
    }

    // A notice over whatever ran: that goes on untouched once it is closed.
    case eStateSDCardCorrupt:
        // A card reported damaged while it settled is not read.
        m_cardReadPending = false;
        m_cardReturnResumes = true;
        showCorruptCardNotice();
        break;

    default:
        break;
    }
}

void MainWindow::readInsertedCard()
{
    m_cardReadPending = false;
    m_cardSettled = false;
    // The card's buttons work once there is a folder to work in.
    m_live->setCardButtonsEnabled(true);
    m_tools->setCardButtonsEnabled(true);
    updateMainMenuSDCardInfo();
    CreateDCIMStructure(QString());
    recoverWorkingFolder(QString());
    ReadDirectory(g_SavedFSInfo.currRootDirectory);
    showCurrentFolderName();
    // Whatever the card interrupted is entered anew: it reads the new card.
    m_cardReturnResumes = false;
    bool refused = false;
    const bool present = SystemUpgradePresent(&refused);
    if (!present && !refused) {
        ActivateMSDC(true);
        returnFromCardEvents();
        return;
    }
    const bool cameraWasRunning = m_camera->isRunning();
    m_camera->stop();
    m_cardNoticeOpen = true;
    const auto carryOn = [this, cameraWasRunning] {
        m_cardNoticeOpen = false;
        if (cameraWasRunning)
            m_camera->showView();
        ActivateMSDC(true);
        returnFromCardEvents();
    };
    const auto askAboutUpgrade = [this, carryOn] {
        ask("confirmation_software_upgrade.png", [this, carryOn](bool upgrade) {
            if (!upgrade) {
                carryOn();
                return;
            }
            m_cardNoticeOpen = false;
            ProcessSystemUpgrade();
            qDebug() << "Shutting Down...";
            platform::runCommand(QStringLiteral("poweroff"));
        });
    };
    // A refused package is told of first; a trusted one is asked about after.
    if (!refused) {
        askAboutUpgrade();
        return;
    }
    ask("confirmation_software_upgrade_failed.png", [present, carryOn, askAboutUpgrade](bool) {
        if (present)
            askAboutUpgrade();
        else
            carryOn();
    });
}
