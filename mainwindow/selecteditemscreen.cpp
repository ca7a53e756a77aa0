/*
 * Shows one saved picture or video and keeps its buttons in step with playback and note recording.
 * enter() lays out the widgets common to both kinds, then showPicture() or showVideo() sets the
 * label and the buttons that differ. The later calls each change only the widgets their step
 * concerns, so what an earlier call left shown, hidden or disabled carries over. No playback or
 * recording runs here: the caller reports each step.
 */
#include "selecteditemscreen.h"

#include "mainwindow/playbackmarks.h"

#include "ui_mainwindow.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");

QIcon graphic(const char* name)
{
    return QIcon(kGraphics + QLatin1String(name));
}

QPixmap errorPicture()
{
    return QPixmap(kGraphics + QStringLiteral("popup_image_error.png"));
}

}  // namespace

// The marks belong to the bar and go with it.
SelectedItemScreen::SelectedItemScreen(Ui_MainWindow& ui) : Screen(ui), m_marks(new PlaybackMarks(ui.pb_PlaybackIndicator)) {}

void SelectedItemScreen::enter()
{
    // A saved picture brings its own top bar, so the live indicators would show twice; leave()
    // puts them back.
    setTopBarStatusShown(false);
    setShown({ui.frm_ThumbnailViewer, ui.listW_ThumbnailViewer, ui.btn_menu_ThumbnailPreviousPage, ui.btn_menu_ThumbnailNextPage,
              ui.lbl_CableLengthIndicator, ui.lbl_CableLength, ui.pb_PlaybackIndicator},
             false);
    // The bar stays hidden until something plays, and must not then appear with the last item's
    // progress.
    ui.pb_PlaybackIndicator->setValue(0);
    setShown({ui.frm_ThumbnailMenuButtons_left, ui.labelInputVideo, ui.btn_menu_ThumbnailNext, ui.btn_menu_ThumbnailPrevious,
              ui.btn_menu_ThumbnailBack, ui.btn_menu_ThumbnailDeleteImage, ui.btn_menu_ThumbnailFileRename,
              ui.lbl_CurrentFilenameandPath},
             true);
}

void SelectedItemScreen::leave()
{
    setShown({ui.frm_ThumbnailMenuButtons_left, ui.labelInputVideo, ui.pb_PlaybackIndicator, ui.frm_VideoLengthIndicator,
              ui.lbl_CurrentFilenameandPath},
             false);
    setTopBarStatusShown(true);
}

void SelectedItemScreen::showPicture(const QString& pathLine, const QPixmap& picture, bool annotated, bool microphone)
{
    ui.lbl_CurrentFilenameandPath->setText(pathLine);
    // Saved pictures carry their own top bar: they take the whole height.
    ui.labelInputVideo->setGeometry(80, 0, 720, 600);
    ui.labelInputVideo->setPixmap(picture.isNull() ? errorPicture() : picture);
    QPushButton* note = ui.btn_menu_ThumbnailAnnotateRecordPlayPause;
    // The button plays an existing note, or records one if there is a microphone. With neither it
    // stays visible but disabled.
    note->setEnabled(annotated || microphone);
    note->setIcon(graphic(annotated ? "btn_play.png" : "btn_capture_active.png"));
    note->show();
    ui.btn_menu_ThumbnailDeleteAudio->setVisible(annotated);
    ui.btn_menu_ThumbnailEditImage->show();
    ui.btn_menu_ThumbnailVideoPlayPause->hide();
}

void SelectedItemScreen::showVideo(const QString& pathLine, const QImage& firstFrame)
{
    ui.lbl_CurrentFilenameandPath->setText(pathLine);
    if (firstFrame.isNull()) {
        ui.labelInputVideo->setPixmap(errorPicture());
    } else {
        // The video starts 24 pixels down and is 576 high, so it ends at 600, the same lower edge
        // as a picture.
        ui.labelInputVideo->setGeometry(80, 24, 720, 576);
        ui.labelInputVideo->setPixmap(QPixmap::fromImage(firstFrame));
    }
    ui.btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_play.png"));
    ui.btn_menu_ThumbnailVideoPlayPause->show();
    // A video has no note: the buttons a picture before it may have left shown go.
    ui.btn_menu_ThumbnailAnnotateRecordPlayPause->hide();
    ui.btn_menu_ThumbnailDeleteAudio->hide();
}

void SelectedItemScreen::showVideoQueued()
{
    ui.btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_play.png"));
    ui.btn_menu_ThumbnailEditImage->hide();
    // Undoes the lock that showVideoPlaying() put on rename and delete.
    setFileButtonsEnabled(true);
    ui.labelInputVideo->show();
}

void SelectedItemScreen::showVideoPlaying()
{
    ui.btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_pause.png"));
    ui.pb_PlaybackIndicator->show();
    ui.btn_menu_ThumbnailEditImage->hide();
    // Rename and delete stay locked through pause and resume, since neither showVideoPaused() nor
    // showVideoResumed() touches them; showVideoQueued() frees them.
    setFileButtonsEnabled(false);
}

void SelectedItemScreen::showVideoResumed()
{
    ui.btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_pause.png"));
    ui.pb_PlaybackIndicator->show();
    ui.btn_menu_ThumbnailEditImage->hide();
}

// The paused frame can be opened in the editor.
void SelectedItemScreen::showVideoPaused()
{
    ui.btn_menu_ThumbnailEditImage->show();
    ui.btn_menu_ThumbnailVideoPlayPause->setIcon(graphic("btn_play.png"));
}

void SelectedItemScreen::setFileButtonsEnabled(bool enabled)
{
    ui.btn_menu_ThumbnailFileRename->setEnabled(enabled);
    ui.btn_menu_ThumbnailDeleteImage->setEnabled(enabled);
}

// Every other button waits while a note records.
void SelectedItemScreen::showNoteRecording()
{
    ui.btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic("btn_stop.png"));
    // The length starts from zero here, so that the previous note's length is not seen before the
    // first showNoteLength().
    ui.lbl_VideoLengthIndicator->setText(QStringLiteral("00:00:00"));
    ui.frm_VideoLengthIndicator->show();
    // The note button is left out because it now carries the stop icon and must stay usable.
    // showNoteRecordingClosed() enables this same list, so a button added here has to be added
    // there, or it stays disabled.
    for (QWidget* w : {ui.btn_menu_ThumbnailNext, ui.btn_menu_ThumbnailPrevious, ui.btn_menu_ThumbnailEditImage,
                       ui.btn_menu_ThumbnailFileRename, ui.btn_menu_ThumbnailDeleteImage, ui.btn_menu_ThumbnailBack})
        w->setEnabled(false);
}

void SelectedItemScreen::showNoteLength(const QString& text)
{
    ui.lbl_VideoLengthIndicator->setText(text);
}

// A note the card did not take is not offered for playing.
void SelectedItemScreen::showNoteEnded(bool saved)
{
    // An unsaved note brings back the record icon and hides the delete button; a saved one offers
    // both playing and deleting. The other buttons stay disabled until showNoteRecordingClosed().
    ui.btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic(saved ? "btn_play.png" : "btn_capture_active.png"));
    ui.btn_menu_ThumbnailDeleteAudio->setVisible(saved);
}

void SelectedItemScreen::showNoteRecordingClosed()
{
    ui.frm_VideoLengthIndicator->hide();
    for (QWidget* w : {ui.btn_menu_ThumbnailNext, ui.btn_menu_ThumbnailPrevious, ui.btn_menu_ThumbnailEditImage,
                       ui.btn_menu_ThumbnailFileRename, ui.btn_menu_ThumbnailDeleteImage, ui.btn_menu_ThumbnailBack})
        w->setEnabled(true);
}

void SelectedItemScreen::showNoteReady()
{
    // Only the icon changes: the progress bar that showNotePlaying() brought up stays until
    // hideProgress().
    ui.btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic("btn_play.png"));
}

void SelectedItemScreen::showNotePlaying()
{
    ui.btn_menu_ThumbnailAnnotateRecordPlayPause->setIcon(graphic("btn_pause.png"));
    ui.pb_PlaybackIndicator->show();
}

void SelectedItemScreen::showNoteDeleted()
{
    ui.btn_menu_ThumbnailDeleteAudio->hide();
}

QPixmap SelectedItemScreen::picture() const
{
    // The label returns its source at full size rather than the scaled view, so the editor loses
    // no detail.
    return ui.labelInputVideo->picture();
}

void SelectedItemScreen::showProgress(int percent)
{
    ui.pb_PlaybackIndicator->setValue(percent);
}

void SelectedItemScreen::showDamageMarks(const QList<DamageMark>& marks, qint64 durationMs)
{
    m_marks->show(marks, durationMs);
}

void SelectedItemScreen::hideProgress()
{
    // With an empty list the marks' event filter lets the bar's paints and presses through
    // untouched, so the next item, perhaps a note, starts with a plain bar.
    m_marks->show({}, 0);
    ui.pb_PlaybackIndicator->setValue(0);
    ui.pb_PlaybackIndicator->hide();
}
