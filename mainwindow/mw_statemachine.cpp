// The main state machine: the entry action of each state, run once when
// ChangeMainState() enters it. Live view and capture, the editor's tool
// states, the video failure screen, USB mass storage, the tools page and the
// card events.

#include "mainwindow.h"

#include "dialogs/confirmationbox.h"
#include "dialogs/editorscene.h"
#include "media/gst_audioplayback.h"
#include "media/gst_videoinput.h"
#include "media/gst_videoplayback.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "storage/operationlog.h"
#include "storage/upgrade.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
constexpr int kCapturePauseMs = 1000;
constexpr int kRecordingFinishMs = 5000;
constexpr int kRecordingFinishPollMs = 20;

QIcon graphic(const char* name)
{
    return QIcon(kGraphics + QLatin1String(name));
}

// Shows a notice picture and waits until the operator closes it; the answer.
bool confirm(const char* picture, QWidget* parent)
{
    ConfirmationBox box(QPixmap(kGraphics + QLatin1String(picture)), parent);
    box.exec();
    return box.returnStatus;
}

}  // namespace

// The muxer completes the file when the end of stream has passed through it,
// and the pipeline is replaced once it has; until then the file cannot be read
// back. Touches wait meanwhile.
void MainWindow::waitForRecordingFinished()
{
    const QDeadlineTimer deadline(kRecordingFinishMs);
    while (g_gst_Pipeline.videosavesink && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kRecordingFinishPollMs);
}

void MainWindow::showCurrentFolderName()
{
    const QString belowPictureRoot = g_SavedFSInfo.currRootDirectory.mid(kPictureRoot.size());
    ui->lbl_CurrentFilenameandPath->setText(QStringLiteral("...") + belowPictureRoot.right(18));
}

// A new pipeline starts uncropped; the operator's zoom step still holds.
void MainWindow::startLiveView()
{
    gst_VideoInputPipeline(0);
    gst_SetZoomLevel(char(m_pParams->getParams()->ZoomLevel));
}

void MainWindow::MainStateMachine()
{
    _GlobalSystemSettings* s = m_pParams->getParams();
    const QString recordingPath = g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + g_SavedFSInfo.currFileName;

    switch (g_MainState) {
    case eStateCaptureModeChange:
        if (s->CaptureMode == eStillImageCapture) {
            UpdateEventLog(eEventCaptureModeChange, QStringLiteral("Capture mode changed button clicked - video"));
            ui->btn_menu_CaptureModeSelect->setIcon(graphic("btn_capturemode_video.png"));
            s->CaptureMode = eVideoCapture;
        } else {
            UpdateEventLog(eEventCaptureModeChange, QStringLiteral("Capture mode changed button clicked - still"));
            ui->btn_menu_CaptureModeSelect->setIcon(graphic("btn_capturemode_still.png"));
            s->CaptureMode = eStillImageCapture;
        }
        ChangeMainState(eStateLive);
        break;

    case eStateLiveSavingStill:
        savePicture();
        break;

    case eStateCaptureWindowEntry:
        ui->frm_LiveMenuButtons_Left->setEnabled(false);
        popUpTimer->start(kCapturePauseMs);
        break;

    case eStateCaptureWindowExit:
        ui->frm_LiveMenuButtons_Left->setEnabled(true);
        ChangeMainState(eStateLive);
        break;

    case eStateLiveSavingMovieQueued: {
        g_SavedFSInfo.currFileName =
            QStringLiteral("%1%2.avi").arg(QStringLiteral("KOLV")).arg(int(g_SavedFSInfo.currDCIMIndex), 4, 10, QLatin1Char('0'));
        const QString path = g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + g_SavedFSInfo.currFileName;
        const QByteArray utf8 = platform::devicePath(path).toUtf8();
        gst_StartRecordingAVIFile(utf8.constData(), gint(utf8.size()));
        clearLiveVideoLabel();
        ui->labelInputVideo->show();
        ui->btn_DamageCatelog->show();
        imageTimer->start();
        ++g_SavedFSInfo.currDCIMIndex;
        UpdateLogFiles(eVideoStart, quint16(s->MeterCount), path, QString());
        ActivateMSDC(false);
        ChangeMainState(eStateLiveSavingMovie);
        break;
    }

    case eStateLiveSavingMovie:
        ui->lbl_VideoLengthIndicator->setText(QStringLiteral("00:00:00"));
        ui->frm_VideoLengthIndicator->show();
        ui->btn_menu_Capture->setIcon(graphic("btn_stop.png"));
        ui->btn_menu_Thumbnails->setEnabled(false);
        ui->btn_menu_Tools->setEnabled(false);
        ui->btn_menu_CaptureModeSelect->setEnabled(false);
        elapsedTime.start();
        break;

    case eStateLiveTerminateSavingMovie: {
        Q_EMIT BusyIndicator(true);
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        if (isDiskFull()) {
            // The file is finished, but the live view waits until the operator has seen why.
            gst_SendVideoInputPipelineEOS(true);
            confirm("confirmation_disk_full.png", this);
            waitForRecordingFinished();
            gst_VideoInputPipeline(0);
        } else if (!g_gst_Pipeline.pipeline) {
            // A recording error has torn the pipeline down already.
            gst_VideoInputPipeline(0);
        } else {
            gst_SendVideoInputPipelineEOS(false);
        }
        imageTimer->stop();
        waitForRecordingFinished();
        // Whoever built the live pipeline built it uncropped.
        gst_SetZoomLevel(char(s->ZoomLevel));
        platform::runCommand(QStringLiteral("sync"));
        UpdateLogFiles(eVideoStop, quint16(s->MeterCount), recordingPath, QString());

        // The file reader alone: no camera or pipeline probes of a file.
        cv::VideoCapture video(QFile::encodeName(platform::devicePath(recordingPath)).toStdString(), cv::CAP_FFMPEG);
        cv::Mat frame;
        if (video.isOpened() && video.read(frame) && !frame.empty()) {
            cv::Mat rgb;
            cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
            tmpQimage = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
            QString thumbnailName = g_SavedFSInfo.currFileName;
            thumbnailName.replace(thumbnailName.size() - 3, 3, QStringLiteral("jpg"));
            tmpQimage.save(platform::devicePath(g_SavedFSInfo.currRootDirectory + QStringLiteral("/.thumbs/") + thumbnailName));
        }

        ui->btn_menu_Capture->setIcon(graphic("btn_capture_active.png"));
        ui->frm_VideoLengthIndicator->hide();
        ui->btn_menu_Thumbnails->setEnabled(true);
        ui->btn_menu_Tools->setEnabled(true);
        ui->btn_menu_CaptureModeSelect->setEnabled(true);
        ui->btn_DamageCatelog->hide();
        // The file is finished: the card is offered over USB again, as it was
        // before the recording withdrew it.
        ActivateMSDC(true);
        Q_EMIT BusyIndicator(false);
        ChangeMainState(eStateLive);
        break;
    }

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
        ui->btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic("btn_play.png"));
        break;

    case eStatePlaybackSnapshotAudioPaused:
        gst_PauseAudioPlayback();
        ui->btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic("btn_play.png"));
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
        ui->btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_pause.png"));
        ui->pb_PlaybackIndicator->show();
        ui->btn_menu_ThumbnailEditImage->hide();
        break;

    case eStatePlaybackMoviePaused:
        gst_PauseVideoFilePipeline();
        // The paused frame can be opened in the editor.
        ui->btn_menu_ThumbnailEditImage->show();
        ui->btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_play.png"));
        break;

    // The picture editor.
    case eStatePlaybackEditImage:
        openPictureEditor();
        break;

    case eStatePlaybackEditAddCircle:
        startEditorTool(ui->btn_menu_ThumbnailImageEditCircle, "btn_imageedit_add_circle_active.png", eInsertCircle);
        break;

    case eStatePlaybackEditAddArrow:
        startEditorTool(ui->btn_menu_ThumbnailImageEditArrow, "btn_imageedit_add_arrow_active.png", eInsertLine);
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

    case eStateFileDeleteImage: {
        gst_StopVideoFilePipeline();
        gst_StopAudioPlaybacking();
        const bool deleted = DeleteFile(true, true);
        offerCardAfterPlayback();
        // Not confirmed: the selected file stays on the screen.
        if (!deleted)
            break;
        if (g_SavedFSInfo.nFilescurrRootDirectory > 0)
            displaySelectedThumbnail();
        else
            ChangeMainState(eStatePlaybackNothingSaved);
        break;
    }

    case eStateFileDeleteAudio: {
        gst_StopAudioPlaybacking();
        const bool deleted = DeleteFile(false, true);
        offerCardAfterPlayback();
        if (!deleted)
            break;
        ui->btn_menu_ThumbnailDeleteAudio->hide();
        displaySelectedThumbnail();
        break;
    }

    case eStateVideoInputPipelineFailure:
        // Live view hides the label while the camera draws; the picture must be seen.
        ui->labelInputVideo->setPixmap(QPixmap(kGraphics + QStringLiteral("critical_system_error_bg.png")));
        ui->labelInputVideo->show();
        ui->frm_LiveMenuButtons_Left->setEnabled(false);
        ui->btn_tools_Reset_Meter_Counter->setEnabled(false);
        ui->lbl_CurrentFilenameandPath->setText(QString());
        ui->lbl_DamageCatelogText->hide();
        break;

    case eStateUsbActive:
        gst_SendVideoInputPipelineEOS(true);
        imageTimer->stop();
        ui->labelInputVideo->setPixmap(QPixmap(kGraphics + QStringLiteral("usb_connected_bg.png")));
        ui->labelInputVideo->show();
        for (QWidget* w : {static_cast<QWidget*>(ui->frm_LiveMenuButtons_Left), static_cast<QWidget*>(ui->frm_ThumbnailImageEditButtons),
                           static_cast<QWidget*>(ui->frm_ThumbnailMenuButtons_left), static_cast<QWidget*>(ui->frm_ThumbnailViewer),
                           static_cast<QWidget*>(ui->frm_ToolsMenuButtons), static_cast<QWidget*>(ui->frm_VideoLengthIndicator),
                           static_cast<QWidget*>(ui->lbl_CurrentFilenameandPath)})
            w->hide();
        break;

    case eStateUsbDisconnected:
        for (QWidget* w : {static_cast<QWidget*>(ui->frm_LiveMenuButtons_Left), static_cast<QWidget*>(ui->btn_menu_CaptureModeSelect),
                           static_cast<QWidget*>(ui->btn_menu_zoom_plus), static_cast<QWidget*>(ui->btn_menu_zoom_minus),
                           static_cast<QWidget*>(ui->btn_menu_Capture), static_cast<QWidget*>(ui->btn_menu_LED_plus),
                           static_cast<QWidget*>(ui->btn_menu_LED_minus), static_cast<QWidget*>(ui->btn_menu_Tools),
                           static_cast<QWidget*>(ui->btn_menu_Thumbnails), static_cast<QWidget*>(ui->lbl_CurrentFilenameandPath)})
            w->show();
        // The host may have come while the browser, the editor or the tools
        // page was up: live view gets its whole screen back, without mark-up
        // left in the editor.
        showLiveScreen();
        ui->gv_MainView->hide();
        mainScene->clear();
        s->bPictureEdited = false;
        startLiveView();
        ChangeMainState(eStateLive);
        break;

    case eStateToolsMenu:
        initToolsMenu();
        break;

    case eStateToolsMenuExit:
        for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_CaptureModeSelect), static_cast<QWidget*>(ui->btn_menu_Tools),
                           static_cast<QWidget*>(ui->btn_menu_Thumbnails)})
            w->show();
        ui->btn_menu_BackButton->hide();
        ui->frm_ToolsMenuButtons->hide();
        for (QWidget* w : {static_cast<QWidget*>(ui->frm_LiveMenuButtons_Left), static_cast<QWidget*>(ui->lbl_CableLengthIndicator),
                           static_cast<QWidget*>(ui->lbl_CableLength), static_cast<QWidget*>(ui->lbl_CurrentFilenameandPath),
                           static_cast<QWidget*>(ui->lbl_DamageCatelogText)})
            w->show();
        ui->labelInputVideo->hide();
        // Live view or the network stream, as the tools page left the mode.
        startLiveView();
        ChangeMainState(eStateLive);
        break;

    case eStateSDCardInserted: {
        // A dialog below runs the event loop, which may change the state meanwhile.
        const eMainStates interrupted = g_prevMainState;
        for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_FolderOptions), static_cast<QWidget*>(ui->btn_menu_Thumbnails),
                           static_cast<QWidget*>(ui->btn_menu_Capture), static_cast<QWidget*>(ui->btn_tools_Format_Media),
                           static_cast<QWidget*>(ui->btn_menu_UnmountMedia)})
            w->setEnabled(true);
        // A video recording would end the network stream.
        ui->btn_menu_CaptureModeSelect->setEnabled(!s->bNetworkStreaming);
        // The card's file system settles before it is read.
        delay.sleep(1);
        updateMainMenuSDCardInfo();
        CreateDCIMStructure(QString());
        ReadDirectory(g_SavedFSInfo.currRootDirectory);
        showCurrentFolderName();
        ui->lbl_CurrentFilenameandPath->show();
        if (SystemUpgradePresent()) {
            const bool cameraWasRunning = bool(g_gst_Pipeline.pipeline);
            gst_SendVideoInputPipelineEOS(true);
            if (confirm("confirmation_software_upgrade.png", this)) {
                ProcessSystemUpgrade();
                qDebug() << "Shutting Down...";
                platform::runCommand(QStringLiteral("poweroff"));
            } else if (cameraWasRunning) {
                startLiveView();
            }
        }
        ActivateMSDC(true);
        ChangeMainState(interrupted);
        break;
    }

    case eStateSDCardRemoved: {
        // Where the card went from; a dialog below runs the event loop, which may change the state meanwhile.
        const eMainStates interrupted = g_prevMainState;
        delay.sleep(1);
        updateMainMenuSDCardInfo();
        g_SavedFSInfo.currRootDirectory.clear();
        for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_FolderOptions), static_cast<QWidget*>(ui->btn_menu_Thumbnails),
                           static_cast<QWidget*>(ui->btn_menu_Capture), static_cast<QWidget*>(ui->btn_menu_CaptureModeSelect),
                           static_cast<QWidget*>(ui->btn_tools_Format_Media), static_cast<QWidget*>(ui->btn_menu_UnmountMedia)})
            w->setEnabled(false);
        ui->lbl_CurrentFilenameandPath->hide();
        ui->lbl_menu_Format_Media_Capacity->setText(QStringLiteral("----"));
        ui->pb_menu_StorageCapacity->setValue(0);
        ActivateMSDC(false);
        Q_EMIT SDCardRemoved();

        switch (interrupted) {
        case eStateLiveSavingMovie:
            // The recording pipeline ends now, so that the camera never feeds two pipelines.
            imageTimer->stop();
            gst_ReleaseVideoInputPipeline();
            ui->frm_VideoLengthIndicator->hide();
            ui->btn_menu_Capture->setIcon(graphic("btn_capture_active.png"));
            ui->btn_menu_Tools->setEnabled(true);
            ui->btn_DamageCatelog->hide();
            flagCorruptSDCard();
            confirm("confirmation_corrupt_sdcard.png", this);
            g_gst_VideoPipelineMode = eGSTStateLiveVideo;
            startLiveView();
            ChangeMainState(eStateLive);
            break;
        case eStatePlaybackSnapshotRecordingAudio:
            ui->frm_VideoLengthIndicator->hide();
            ui->btn_menu_Capture->setIcon(graphic("btn_capture_active.png"));
            flagCorruptSDCard();
            confirm("confirmation_corrupt_sdcard.png", this);
            g_gst_VideoPipelineMode = eGSTStateLiveVideo;
            ChangeMainState(eStatePlaybackNothingSaved);
            break;
        case eStatePlaybackSnapshotAudioQueued:
        case eStatePlaybackSnapshotAudioPlaying:
        case eStatePlaybackSnapshotAudioPaused:
            gst_StopAudioPlaybacking();
            ChangeMainState(eStatePlaybackNothingSaved);
            break;
        case eStatePlaybackMovieQueued:
        case eStatePlaybackMoviePlaying:
        case eStatePlaybackMovieResumePlaying:
        case eStatePlaybackMoviePaused:
            gst_StopVideoFilePipeline();
            ChangeMainState(eStatePlaybackNothingSaved);
            break;
        case eStateUsbActive:
            // The host has nothing left to use, and with the card the offer
            // ended: nothing would ever lead out of the USB screen.
            ChangeMainState(eStateUsbDisconnected);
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
            ChangeMainState(eStatePlaybackNothingSaved);
            break;
        default:
            ChangeMainState(interrupted);
            break;
        }
        break;
    }

    case eStateSDCardCorrupt: {
        const eMainStates interrupted = g_prevMainState;
        flagCorruptSDCard();
        confirm("confirmation_corrupt_sdcard.png", this);
        ChangeMainState(interrupted);
        break;
    }

    default:
        break;
    }
}
