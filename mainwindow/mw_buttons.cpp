// The buttons of the live screen, the thumbnail browser and the picture
// editor: each logs the press and asks the state machine for its state; the
// back request decides where "back" leads from each screen. Which buttons can
// be pressed is up to the states, which show, hide, enable and disable them.

#include "mainwindow.h"

#include "mainwindow/editorscreen.h"
#include "mainwindow/livescreen.h"
#include "mainwindow/selecteditemscreen.h"

#include "media/gst_audioplayback.h"
#include "media/gst_videoinput.h"
#include "media/gst_videoplayback.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"

#include <QTimer>

namespace {


}  // namespace

void MainWindow::on_btn_menu_CaptureModeSelect_clicked()
{
    // No mode is passed along: the entry action of this state has to work out the new one. It runs
    // before this call returns, unless another transition is under way, in which case the state
    // waits in the queue.
    ChangeMainState(eStateCaptureModeChange);
}

void MainWindow::on_btn_menu_Tools_clicked()
{
    // The row is written before the state changes, because ChangeMainState() may run the entry
    // action at once; the press therefore precedes whatever that action logs.
    UpdateEventLog(eEventEnterToolsMenu, QStringLiteral("Enter tools menu"));
    ChangeMainState(eStateToolsMenu);
}

void MainWindow::on_btn_menu_BackButton_clicked()
{
    UpdateEventLog(eEventToolsMenuExit, QStringLiteral("Exit tools menu"));
    ChangeMainState(eStateToolsMenuExit);
}

// One button starts and stops everything. The card's state is checked first, then the capture
// mode, and only in video mode does the main state choose between start and stop.
void MainWindow::on_btn_menu_Capture_clicked()
{
    // A recording that is being finished is stopped once.
    if (g_MainState == eStateLiveTerminateSavingMovie)
        return;
    // A recording on a full card is finished like any other, with the disk-full
    // box: rebuilding the camera in recording mode would write over the file.
    const bool full = isDiskFull();
    // This case must come before the general full-card branch, which stops the camera and leaves
    // the main state alone, so the recording would miss its terminating state.
    if (full && g_MainState == eStateLiveSavingMovie) {
        UpdateEventLog(eEventImageCapture, QStringLiteral("Capture button clicked - stop movie"));
        ChangeMainState(eStateLiveTerminateSavingMovie);
        return;
    }
    // The press is not logged and the main state stays as it is. ask() does not wait, so this
    // method returns with the notice still open; the view comes back when it is closed, whatever
    // the answer.
    if (full) {
        m_camera->stop();
        ask("confirmation_disk_full.png", [this](bool) { m_camera->showView(); });
        return;
    }
    if (m_captureMode == eStillImageCapture) {
        UpdateEventLog(eEventImageCapture, QStringLiteral("Capture button clicked - save still"));
        ChangeMainState(eStateLiveSavingStill);
    } else if (g_MainState != eStateLive) {
        // In video mode any state but eStateLive counts as a recording. A second press in
        // eStateLiveSavingMovieQueued therefore stops the movie instead of queuing another.
        UpdateEventLog(eEventImageCapture, QStringLiteral("Capture button clicked - stop movie"));
        ChangeMainState(eStateLiveTerminateSavingMovie);
    } else {
        UpdateEventLog(eEventImageCapture, QStringLiteral("Capture button clicked - start movie"));
        ChangeMainState(eStateLiveSavingMovieQueued);
    }
}

void MainWindow::on_btn_menu_Thumbnails_clicked()
{
    UpdateEventLog(eEventThumbnails, QStringLiteral("Thumbnails button clicked"));
    ChangeMainState(eStateEnterPlaybackThumbnails);
}

void MainWindow::on_btn_menu_ThumbnailPrevious_clicked()
{
    // The state itself carries the direction of the step. The main state may rest here afterwards,
    // which is why ProcessBackRequest() lists it among the item states.
    ChangeMainState(eStatePlaybackPreviousSelectedThumbnail);
}

void MainWindow::on_btn_menu_ThumbnailNext_clicked()
{
    ChangeMainState(eStatePlaybackNextSelectedThumbnail);
}

void MainWindow::on_btn_menu_ThumbnailNextPage_clicked()
{
    ChangeMainState(eStatePlaybackThumbnailsNextPage);
}

void MainWindow::on_btn_menu_ThumbnailPreviousPage_clicked()
{
    ChangeMainState(eStatePlaybackThumbnailsPreviousPage);
}

void MainWindow::on_btn_menu_ThumbnailDeleteImage_clicked()
{
    UpdateEventLog(eEventThumbnailDeleteImage, QStringLiteral("Thumbnail Delete Image button clicked"));
    // The log row records the press, not a deletion: the operator is asked first and may still
    // decline.
    ChangeMainState(eStateFileDeleteImage);
}

void MainWindow::on_btn_menu_ThumbnailDeleteAudio_clicked()
{
    UpdateEventLog(eEventThumbnailDeleteAudio, QStringLiteral("Thumbnail Delete Audio button clicked"));
    ChangeMainState(eStateFileDeleteAudio);
}

void MainWindow::on_btn_menu_ThumbnailFileRename_clicked()
{
    UpdateEventLog(eEventThumbnailFileRename, QStringLiteral("Thumbnail File Rename button clicked"));
    ChangeMainState(eStatePlaybackRenameFile);
}

void MainWindow::on_btn_menu_ThumbnailEditImage_clicked()
{
    UpdateEventLog(eEventThumbnailEditImage, QStringLiteral("Thumbnail Edit Image button clicked"));
    ChangeMainState(eStatePlaybackEditImage);
}

void MainWindow::on_btn_menu_ThumbnailImageEditArrow_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditArrow, QStringLiteral("Thumbnail Image Edit Arrow button clicked"));
    ChangeMainState(eStatePlaybackEditAddArrow);
}

void MainWindow::on_btn_menu_ThumbnailImageEditCircle_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditCircle, QStringLiteral("Thumbnail Image Edit Circle button clicked"));
    ChangeMainState(eStatePlaybackEditAddCircle);
}

void MainWindow::on_btn_menu_ThumbnailImageEditText_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditText, QStringLiteral("Thumbnail Image Edit Text button clicked"));
    ChangeMainState(eStatePlaybackEditAddText);
}

void MainWindow::on_btn_menu_ThumbnailImageEditDeleteItem_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditDeleteItem, QStringLiteral("Thumbnail Image Edit Delete Item button clicked"));
    ChangeMainState(eStatePlaybackEditDeleteItem);
}

void MainWindow::on_btn_menu_ThumbnailImageEditSave_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditSave, QStringLiteral("Thumbnail Image Edit Save button clicked"));
    // Saving takes two states: popUpExpired() moves on to eStatePlaybackEditSaveImageExit only if
    // this state is still current when the pause ends.
    ChangeMainState(eStatePlaybackEditSaveImage);
}

void MainWindow::on_btn_menu_ThumbnailImageEditColor_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditColor, QStringLiteral("Thumbnail Image Edit Color button clicked"));
    ChangeMainState(eStatePlaybackEditColor);
}

void MainWindow::on_btn_menu_ThumbnailBack_clicked()
{
    UpdateEventLog(eEventThumbnailBack, QStringLiteral("Thumbnail Back button clicked"));
    ProcessBackRequest();
}

void MainWindow::on_btn_menu_ThumbnailImageEditBack_clicked()
{
    UpdateEventLog(eEventThumbnailImageEditBack, QStringLiteral("Thumbnail Image Edit Back button clicked"));
    ProcessBackRequest();
}

// Both back buttons end here, so the main state decides where to go, not the button pressed.
void MainWindow::ProcessBackRequest()
{
    switch (g_MainState) {
    case eStatePlaybackThumbnailsSelectable:
    case eStatePlaybackNothingSaved:
        // The signal is connected directly, so the busy picture is hidden before the live screen
        // appears.
        Q_EMIT BusyIndicator(false);
        showScreen(m_live.get());
        ChangeMainState(eStateLive);
        m_camera->showView();
        break;

    case eStatePlaybackPreviousSelectedThumbnail:
    case eStatePlaybackNextSelectedThumbnail:
    case eStatePlaybackSnapshot:
    case eStatePlaybackRenameFile:
    case eStateFileDeleteImage:
    case eStateFileDeleteAudio:
        // Back leaves the item altogether: after stepping from one picture to the next it leads to
        // the list, not to the earlier picture.
        ChangeMainState(eStatePlaybackThumbnailsSelectable);
        break;

    case eStatePlaybackEditImage:
    case eStatePlaybackEditAddCircle:
    case eStatePlaybackEditAddArrow:
    case eStatePlaybackEditAddText:
    case eStatePlaybackEditColor:
    case eStatePlaybackEditDeleteItem:
        // Unsaved mark-up raises a question first, so what follows belongs in the callback. It is
        // skipped if another screen takes over meanwhile.
        closePictureEditor([this] {
            // The editor may have been opened on a paused video frame; the
            // paused video gets back what the editor hid.
            if (g_SavedFSInfo.currSelectedFile.contains(QStringLiteral(".avi"), Qt::CaseInsensitive)) {
                ChangeMainState(eStatePlaybackMoviePaused);
            } else {
                displaySelectedThumbnail();
            }
        });
        break;

    case eStatePlaybackSnapshotAudioQueued:
    case eStatePlaybackSnapshotAudioPlaying:
    case eStatePlaybackSnapshotAudioPaused:
        // Playback ends before the card is offered and before the list appears, so the note does
        // not sound on behind it.
        gst_StopAudioPlaybacking();
        offerCardAfterPlayback();
        imageTimer->stop();
        ChangeMainState(eStatePlaybackThumbnailsSelectable);
        break;

    case eStatePlaybackMovieQueued:
    case eStatePlaybackMoviePlaying:
    case eStatePlaybackMovieResumePlaying:
    case eStatePlaybackMoviePaused:
        // The player has ended once it is stopped: the page comes at once.
        gst_StopVideoFilePipeline();
        offerCardAfterPlayback();
        // This timer calls doNextFrame() every 40 ms, 25 times a second; stopping it first keeps
        // its ticks off the thumbnail page.
        imageTimer->stop();
        ChangeMainState(eStatePlaybackThumbnailsSelectable);
        break;

    // In all other states back does nothing beyond the logged press. During
    // eStatePlaybackEditSaveImage, for example, the pending save goes on, and a note being
    // recorded is not cut off.
    default:
        break;
    }
}

void MainWindow::onClearPictureEditorButtons()
{
    // The scene's signal leads here. Only the icons change; the main state stays, so back still
    // finds an editor state.
    m_editor->clearToolIcons();
}
