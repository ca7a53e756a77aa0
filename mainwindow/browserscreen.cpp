/*
 * Shows one page of the folder's listing as a grid of thumbnails. The page number and the entries
 * come from g_SavedFSInfo and g_FileListing, which must be up to date before showPage or
 * showThumbnails runs. For each entry the file's size and time are read first, and the picture is
 * decoded only when the kept icon was made from something else. Each item carries its listing
 * index, which touchedFile later hands back. Entering the screen just lays out the list; filling
 * it is left to showPage, or to showNothingSaved for an empty folder.
 */
#include "browserscreen.h"

#include "media/firstframe.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <sys/stat.h>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
constexpr int kThumbnailWidth = 128;
// The middle of the 128 x 96 icon area; badges are placed around this point whatever the
// thumbnail's height.
const QPoint kBadgeCentre(64, 48);

// A picture decoded straight at thumbnail width; null when it cannot be read.
QImage pictureThumbnail(const QString& devicePath)
{
    QImageReader reader(devicePath);
    // The file's bytes decide the decoder, so a picture with a misleading extension can still be
    // read.
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    // The size is asked for before decoding, so the reader can scale as it reads: 720 x 576
    // becomes 128 x 102 (576 * 128 / 720, rounded down). Without a known size the picture comes at
    // full size, and both callers then scale it themselves.
    if (full.isValid() && full.width() > 0)
        reader.setScaledSize(QSize(kThumbnailWidth, full.height() * kThumbnailWidth / full.width()));
    return reader.read();
}

// The size and modification time (ns) of `path`; left as they are when it is not there.
void readStatus(const QString& path, qint64* size, qint64* modifiedNs)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    *size = status.st_size;
    *modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// A picture of the unit's graphics, read once: the same few go on every page.
const QImage& graphic(const char* name)
{
    static QHash<QByteArray, QImage> graphics;
    auto found = graphics.find(name);
    if (found == graphics.end())
        found = graphics.insert(name, QImage(kGraphics + QLatin1String(name)));
    // The reference points into the hash, and a later insert may move its entries, so use or copy
    // it before asking for another graphic. The hash has no lock: calls must come from one thread.
    return *found;
}

// Draws into `thumbnail` itself, which must not be null; a 40 x 40 badge would start at (44, 28).
void drawBadge(QImage* thumbnail, const char* name)
{
    const QImage& picture = graphic(name);
    QPainter painter(thumbnail);
    painter.drawImage(kBadgeCentre - QPoint(picture.width() / 2, picture.height() / 2), picture);
}

QImage errorPicture()
{
    // Returned as a copy. QImage shares pixels until one side is written to, so a badge drawn on
    // the result leaves the kept graphic unchanged.
    return graphic("popup_image_error.png");
}

// The thumbnail of a video: its first frame from ".thumbs" when `stored`
// (the recording left it there and it is newer than the video), otherwise
// decoded from the file, with the video badge.
QImage videoThumbnail(const QString& video, const QString& frame, bool stored)
{
    // A stored frame that cannot be read gives a null image and falls through to decoding the
    // video, so a damaged one costs time but not the thumbnail.
    QImage thumbnail = stored ? pictureThumbnail(frame) : QImage();
    if (thumbnail.isNull())
        thumbnail = firstVideoFrame(video);
    // Returns before the badge is drawn: an unreadable video shows the plain error picture.
    if (thumbnail.isNull())
        return errorPicture();
    if (thumbnail.width() != kThumbnailWidth)
        thumbnail = thumbnail.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
    drawBadge(&thumbnail, "file_avi.png");
    return thumbnail;
}

QImage stillThumbnail(const QString& picture, bool annotated)
{
    // Unlike a video, an unreadable picture goes on through scaling and badge, so its note stays
    // visible on the error picture.
    QImage thumbnail = pictureThumbnail(picture);
    if (thumbnail.isNull())
        thumbnail = errorPicture();
    if (thumbnail.width() != kThumbnailWidth)
        thumbnail = thumbnail.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
    if (annotated)
        drawBadge(&thumbnail, "file_wav.png");
    return thumbnail;
}

}  // namespace

void BrowserScreen::enter()
{
    ui.labelInputVideo->hide();
    setShown({ui.btn_menu_ThumbnailNext, ui.btn_menu_ThumbnailPrevious, ui.btn_menu_ThumbnailVideoPlayPause,
              ui.btn_menu_ThumbnailAnnotateRecordPlayPause, ui.btn_menu_ThumbnailDeleteImage, ui.btn_menu_ThumbnailDeleteAudio,
              ui.btn_menu_ThumbnailEditImage, ui.btn_menu_ThumbnailFileRename, ui.pb_PlaybackIndicator},
             false);
    setShown({ui.frm_ThumbnailMenuButtons_left, ui.btn_menu_ThumbnailBack, ui.frm_ThumbnailViewer, ui.listW_ThumbnailViewer,
              ui.lbl_CurrentFilenameandPath},
             true);
    ui.btn_menu_ThumbnailFileRename->setEnabled(true);
    ui.btn_menu_ThumbnailDeleteImage->setEnabled(true);
    configureList();
}

// The items and kept thumbnails stay in memory, so coming back to unchanged files needs no
// decoding for those still in the cache.
void BrowserScreen::leave()
{
    setShown({ui.frm_ThumbnailViewer, ui.frm_ThumbnailMenuButtons_left, ui.btn_menu_ThumbnailNextPage,
              ui.btn_menu_ThumbnailPreviousPage},
             false);
}

void BrowserScreen::configureList()
{
    QListWidget* list = ui.listW_ThumbnailViewer;
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Fixed);
    list->setFrameShape(QFrame::NoFrame);
    list->setFrameShadow(QFrame::Plain);
    list->setUniformItemSizes(true);
    list->setAutoScroll(false);
    // The grid must hold exactly one page: 580 / 144 gives 4 columns and 336 / 112 gives 3 rows,
    // the 12 of kThumbnailsPerPage. Change these numbers together.
    list->setGridSize(QSize(144, 112));
    list->setGeometry(70, 120, 580, 336);
    list->setIconSize(QSize(kThumbnailWidth, 96));
}

// `page` decides only which page buttons show. The thumbnails follow
// g_SavedFSInfo.currThumbnailPage, so the caller has to set that to the same number first.
void BrowserScreen::showPage(int page, int pages)
{
    ui.labelInputVideo->hide();
    setShown({ui.frm_ThumbnailViewer, ui.listW_ThumbnailViewer}, true);
    ui.btn_menu_ThumbnailNextPage->setVisible(page < pages);
    ui.btn_menu_ThumbnailPreviousPage->setVisible(page > 1);
    showThumbnails();
}

void BrowserScreen::showThumbnails()
{
    QListWidget* list = ui.listW_ThumbnailViewer;
    // Taken out one by one because clear() would delete the items, and they are members of this
    // screen, not heap objects.
    while (list->count() > 0)
        list->takeItem(0);
    const int files = g_SavedFSInfo.nFilescurrRootDirectory;
    // With 30 files, page 2 starts at index 12, and page 3 at 24 and ends after index 29. A page
    // number of 0 gives -12, which the loop condition turns into an empty list.
    const int first = (g_SavedFSInfo.currThumbnailPage - 1) * kThumbnailsPerPage;
    for (int k = 0; k < kThumbnailsPerPage && first >= 0 && first + k < files; ++k) {
        const sSnakeFileInfo& entry = g_FileListing[size_t(first + k)];
        QListWidgetItem& item = m_items[k];
        item.setData(Qt::DecorationRole, thumbnailIcon(entry.fileName, entry.isVideo, entry.annotated));
        // The index in the whole listing, not the place on the page: the first item of page 2
        // holds 12.
        item.setData(Qt::UserRole, first + k);
        item.setData(Qt::DisplayRole, entry.fileName);
        list->addItem(&item);
    }
    if (files > 0)
        ui.lbl_CurrentFilenameandPath->setText(
            QStringLiteral("%1/%2").arg(g_SavedFSInfo.currThumbnailPage).arg(g_SavedFSInfo.NumberOfThumbnailPages));
}

QIcon BrowserScreen::thumbnailIcon(const QString& fileName, bool video, bool annotated)
{
    const QString folder = platform::devicePath(g_SavedFSInfo.currRootDirectory) + QLatin1Char('/');
    const QString path = folder + fileName;
    Source source;
    // The note badge is for stills only; clearing the flag for a video keeps it from making a kept
    // thumbnail look outdated.
    source.annotated = annotated && !video;
    readStatus(path, &source.size, &source.modifiedNs);
    // A picture in ".thumbs" older than the video is another file's, left by
    // one of the same name.
    const QString frame = folder + QStringLiteral(".thumbs/") + QFileInfo(fileName).completeBaseName()
                          + QStringLiteral(".jpg");
    if (video)
        readStatus(frame, &source.frameSize, &source.frameModifiedNs);
    // Every field of the source has to match, so a file rewritten under the same name, a note
    // added or a stored frame that changed leads to a new decode.
    if (const Kept* kept = m_kept.object(path); kept && kept->source == source)
        return kept->icon;
    // Compared in whole milliseconds, with a tie accepted: a frame at 5.0002 s still counts for a
    // video at 5.0009 s, as both become 5000.
    const bool storedFrame = source.frameSize >= 0 && source.frameModifiedNs / 1000000 >= source.modifiedNs / 1000000;
    const QImage thumbnail = video ? videoThumbnail(path, frame, storedFrame) : stillThumbnail(path, source.annotated);
    const QIcon icon(QPixmap::fromImage(thumbnail));
    // The cache owns the new entry and drops any earlier one for this path. Cost is in KiB: 128 x
    // 102 at 4 bytes a pixel is 51. An entry costing more than the whole cache is deleted at once,
    // so the local icon is returned rather than the kept one.
    m_kept.insert(path, new Kept{source, icon}, qMax(1, int(thumbnail.sizeInBytes() / 1024)));
    return icon;
}

void BrowserScreen::showNothingSaved()
{
    ui.labelInputVideo->setPixmap(QPixmap(kGraphics + QStringLiteral("no_pictures_bg.png")));
    ui.labelInputVideo->show();
    setShown({ui.frm_ThumbnailViewer, ui.btn_menu_ThumbnailNextPage, ui.btn_menu_ThumbnailPreviousPage,
              ui.lbl_CurrentFilenameandPath},
             false);
    ui.lbl_CurrentFilenameandPath->setText(QString());
}

int BrowserScreen::touchedFile() const
{
    const QListWidgetItem* item = ui.listW_ThumbnailViewer->currentItem();
    // Index 0 is a valid file, so callers have to test for a negative value.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}
