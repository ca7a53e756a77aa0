// The thumbnail browser: its entry, page and selection states, the page of
// up to twelve thumbnails and the touch on one of them.

#include "mainwindow.h"

#include "dialogs/editorscene.h"
#include "media/firstframe.h"
#include "media/gst_videoinput.h"
#include "platform/profile.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
// The list widget has room for four columns of 144 pixels in its width of 580 and three rows of
// 112 in its height of 336. This count, the geometry in configureThumbnailList() and the items in
// g_ListItemArray have to be changed together.
constexpr int kThumbnailsPerPage = 12;
constexpr int kThumbnailWidth = 128;
// The middle of a 128 by 96 thumbnail, in pixels from its top left corner.
const QPoint kBadgeCentre(64, 48);

// A picture decoded straight at thumbnail width; null when it cannot be read.
QImage pictureThumbnail(const QString& devicePath)
{
    QImageReader reader(devicePath);
    reader.setDecideFormatFromContent(true);
    // The size is asked for before decoding, so that the reader can scale while it reads: 1600 by
    // 1200 becomes 128 by 96. When the size is not known beforehand the picture comes back at full
    // size, and DisplayThumbnails() brings it to width.
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0)
        reader.setScaledSize(QSize(kThumbnailWidth, full.height() * kThumbnailWidth / full.width()));
    return reader.read();
}

// The first frame of a video: its picture in ".thumbs" when the recording left
// one there, otherwise decoded from the file. Null when neither can be read.
QImage videoFirstFrame(const QString& folder, const QString& fileName)
{
    // Only the last suffix is cut off, so "a.b.avi" looks for "a.b.jpg".
    const QString stored = platform::devicePath(folder + QStringLiteral("/.thumbs/") + QFileInfo(fileName).completeBaseName()
                                                + QStringLiteral(".jpg"));
    // A stored picture that exists but cannot be decoded does not end the search; the video file
    // itself is tried next.
    if (QFile::exists(stored)) {
        QImage frame(stored);
        if (!frame.isNull())
            return frame;
    }
    return firstVideoFrame(platform::devicePath(folder + QLatin1Char('/') + fileName));
}

// Paints into the given image, which must not be null, and centres the badge whatever its own
// size. Painting detaches an image that shares its pixels, so another copy of the thumbnail keeps
// its picture without the badge.
void drawBadge(QImage* thumbnail, const char* badge)
{
    const QImage picture(kGraphics + QLatin1String(badge));
    QPainter painter(thumbnail);
    painter.drawImage(kBadgeCentre - QPoint(picture.width() / 2, picture.height() / 2), picture);
}

// Rounds up to whole pages: 12 files give 1 page, 13 give 2. No files also give 1, because -1 / 12
// is 0 in C++, so the empty folder has to be handled before the call.
int pageCount(int files)
{
    return (files - 1) / kThumbnailsPerPage + 1;
}

}  // namespace

// These buttons act on a single chosen file, so the screens without one (page view, browser entry,
// nothing saved) hide them here. The casts give the braced list one element type, which the loop
// needs.
void MainWindow::hideSelectedItemButtons()
{
    for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_ThumbnailNext), static_cast<QWidget*>(ui->btn_menu_ThumbnailPrevious),
                       static_cast<QWidget*>(ui->btn_menu_ThumbnailVideoPlayPause),
                       static_cast<QWidget*>(ui->btn_menu_ThumbnailAnnotateRecordPlayPause),
                       static_cast<QWidget*>(ui->btn_menu_ThumbnailDeleteImage), static_cast<QWidget*>(ui->btn_menu_ThumbnailDeleteAudio),
                       static_cast<QWidget*>(ui->btn_menu_ThumbnailEditImage), static_cast<QWidget*>(ui->btn_menu_ThumbnailFileRename)})
        w->hide();
}

// The cells are fixed and neither move nor scroll; paging replaces scrolling. The icon of 128 by
// 96 leaves 16 pixels of the 144 by 112 cell in each direction.
void MainWindow::configureThumbnailList()
{
    QListWidget* list = ui->listW_ThumbnailViewer;
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Fixed);
    list->setFrameShape(QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setUniformItemSizes(true);
    list->setAutoScroll(false);
    list->setGridSize(QSize(144, 112));
    list->setGeometry(70, 120, 580, 336);
    list->setIconSize(QSize(kThumbnailWidth, 96));
}

// Goes from the live picture to the browser. The folder is read anew before the file count is
// looked at, and the count decides between the page state and the nothing-saved state.
void MainWindow::enterThumbnailBrowser()
{
    // Stays on past the end of this method; showThumbnailPage() and showNothingSaved() are the
    // ones that switch it off.
    Q_EMIT BusyIndicator(true);
    m_camera->stop();
    ReadDirectory(g_SavedFSInfo.currRootDirectory);
    ui->frm_LiveMenuButtons_Left->hide();
    hideSelectedItemButtons();
    for (QWidget* w : {static_cast<QWidget*>(ui->btn_menu_Thumbnails), static_cast<QWidget*>(ui->lbl_CableLengthIndicator),
                       static_cast<QWidget*>(ui->lbl_CableLength), static_cast<QWidget*>(ui->lbl_DamageCatelogText)})
        w->hide();
    ui->frm_ThumbnailMenuButtons_left->show();
    // The return matters: pageCount() would report one page for an empty folder.
    if (g_SavedFSInfo.nFilescurrRootDirectory == 0) {
        ChangeMainState(eStatePlaybackNothingSaved);
        return;
    }
    ui->labelInputVideo->hide();
    ui->frm_ThumbnailViewer->show();
    configureThumbnailList();
    // The last page holds the newest files.
    g_SavedFSInfo.NumberOfThumbnailPages = qint16(pageCount(g_SavedFSInfo.nFilescurrRootDirectory));
    g_SavedFSInfo.currThumbnailPage = g_SavedFSInfo.NumberOfThumbnailPages;
    ChangeMainState(eStatePlaybackThumbnailsSelectable);
}

// A step of -1 or 1 from the current page. A step past either end changes no number and logs
// nothing, but the page state is still entered, so that the page is built again and the busy
// indicator goes off.
void MainWindow::turnThumbnailPage(int step)
{
    Q_EMIT BusyIndicator(true);
    const int page = g_SavedFSInfo.currThumbnailPage + step;
    if (page >= 1 && page <= g_SavedFSInfo.NumberOfThumbnailPages) {
        g_SavedFSInfo.currThumbnailPage = qint16(page);
        if (step < 0)
            UpdateEventLog(eEventPrevThumbnailPage, QStringLiteral("Previous thumbnail page button clicked"));
        else
            UpdateEventLog(eEventNextThumbnailPage, QStringLiteral("Next thumbnail page button clicked"));
    }
    // The page screen builds the page.
    ChangeMainState(eStatePlaybackThumbnailsSelectable);
}

// Builds the screen for currThumbnailPage, which must be set beforehand. The page buttons show
// only where there is a page to go to: on page 1 of 3 just the next button.
void MainWindow::showThumbnailPage()
{
    ui->labelInputVideo->hide();
    ui->frm_ThumbnailViewer->show();
    ui->listW_ThumbnailViewer->show();
    hideSelectedItemButtons();
    ui->pb_PlaybackIndicator->hide();
    ui->btn_menu_ThumbnailFileRename->setEnabled(true);
    ui->btn_menu_ThumbnailDeleteImage->setEnabled(true);
    ui->btn_menu_ThumbnailNextPage->setVisible(g_SavedFSInfo.currThumbnailPage < g_SavedFSInfo.NumberOfThumbnailPages);
    ui->btn_menu_ThumbnailPreviousPage->setVisible(g_SavedFSInfo.currThumbnailPage > 1);
    DisplayThumbnails();
    // Comes after the pictures are decoded, the slow part of the page.
    Q_EMIT BusyIndicator(false);
}

// Walks through the whole listing and not just the current page; at either end nothing happens.
void MainWindow::stepSelectedThumbnail(int step)
{
    const int index = g_selectedItemFileIndex + step;
    if (index < 0 || index >= g_SavedFSInfo.nFilescurrRootDirectory)
        return;
    g_selectedItemFileIndex = index;
    // The page follows the selection, so that the page view opens where the file is: index 11 lies
    // on page 1, index 12 on page 2.
    g_SavedFSInfo.currThumbnailPage = qint16(index / kThumbnailsPerPage + 1);
    if (step < 0)
        UpdateEventLog(eEventPrevThumbnail, QStringLiteral("Previous thumbnail button clicked"));
    else
        UpdateEventLog(eEventNextThumbnail, QStringLiteral("Next thumbnail button clicked"));
    displaySelectedThumbnail();
}

void MainWindow::showNothingSaved()
{
    ui->labelInputVideo->setPixmap(QPixmap(kGraphics + QStringLiteral("no_pictures_bg.png")));
    ui->labelInputVideo->show();
    for (QWidget* w : {static_cast<QWidget*>(ui->frm_ThumbnailViewer), static_cast<QWidget*>(ui->frm_LiveMenuButtons_Left),
                       static_cast<QWidget*>(ui->frm_ThumbnailImageEditButtons)})
        w->hide();
    ui->frm_ThumbnailMenuButtons_left->show();
    ui->btn_menu_ThumbnailNextPage->hide();
    ui->btn_menu_ThumbnailPreviousPage->hide();
    hideSelectedItemButtons();
    ui->lbl_CurrentFilenameandPath->hide();
    ui->gv_MainView->hide();
    // A card pulled during the editor leaves no mark-up for the next picture.
    mainScene->clear();
    // Goes with the cleared scene: with no mark-up left there is no edit to keep.
    m_pParams->getParams()->bPictureEdited = false;
    ui->pb_PlaybackIndicator->setValue(0);
    ui->pb_PlaybackIndicator->hide();
    ui->lbl_CurrentFilenameandPath->setText(QString());
    ui->btn_menu_Tools->setEnabled(true);
    Q_EMIT BusyIndicator(false);
}

// Fills the list with the files of the current page. Each file yields a thumbnail, or an error
// picture in its place, so an unreadable file still has a cell that can be touched.
void MainWindow::DisplayThumbnails()
{
    QListWidget* list = ui->listW_ThumbnailViewer;
    // The items belong to the window and are reused on every page.
    while (list->count() > 0)
        list->takeItem(0);
    const int files = g_SavedFSInfo.nFilescurrRootDirectory;
    const int first = (g_SavedFSInfo.currThumbnailPage - 1) * kThumbnailsPerPage;
    // The last page may be short: with 30 files, page 3 starts at index 24 and stops after six.
    // The test of first keeps a page number below 1 from reaching in front of the listing.
    for (int k = 0; k < kThumbnailsPerPage && first >= 0 && first + k < files; ++k) {
        const sSnakeFileInfo& entry = g_FileListing[size_t(first + k)];
        QImage thumbnail;
        if (entry.isVideo) {
            tmpQimage = videoFirstFrame(g_SavedFSInfo.currRootDirectory, entry.fileName);
            if (tmpQimage.isNull()) {
                tmpQimage = QImage(kGraphics + QStringLiteral("popup_image_error.png"));
                thumbnail = tmpQimage;
            } else {
                // tmpQimage keeps the plain frame: the badge is painted into thumbnail, which gets
                // its own pixels at that moment.
                thumbnail = tmpQimage.width() == kThumbnailWidth
                                ? tmpQimage
                                : tmpQimage.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
                drawBadge(&thumbnail, "file_avi.png");
            }
        } else {
            thumbnail = pictureThumbnail(platform::devicePath(g_SavedFSInfo.currRootDirectory + QLatin1Char('/') + entry.fileName));
            if (thumbnail.isNull())
                thumbnail = QImage(kGraphics + QStringLiteral("popup_image_error.png"));
            // Applies to pictures whose size was not known before decoding and to an error picture
            // of another width.
            if (thumbnail.width() != kThumbnailWidth)
                thumbnail = thumbnail.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
            if (entry.annotated)
                drawBadge(&thumbnail, "file_wav.png");
        }
        QListWidgetItem& item = g_ListItemArray[k];
        item.setData(Qt::DecorationRole, QIcon(QPixmap::fromImage(thumbnail)));
        // The index in the whole listing, not the place on the page;
        // on_listW_ThumbnailViewer_clicked() takes the selection from it.
        item.setData(Qt::UserRole, first + k);
        item.setData(Qt::DisplayRole, entry.fileName);
        ui->lbl_CurrentFilenameandPath->setText(
            QStringLiteral("%1/%2").arg(g_SavedFSInfo.currThumbnailPage).arg(g_SavedFSInfo.NumberOfThumbnailPages));
        list->addItem(&item);
    }
}

void MainWindow::on_listW_ThumbnailViewer_clicked(const QModelIndex&)
{
    UpdateEventLog(eEventThumbnailViewer, QStringLiteral("Thumbnail viewer button clicked"));
    const QListWidgetItem* item = ui->listW_ThumbnailViewer->currentItem();
    // Without a current item the earlier selection stays as it was.
    if (!item)
        return;
    g_selectedItemFileIndex = item->data(Qt::UserRole).toInt();
    displaySelectedThumbnail();
}
