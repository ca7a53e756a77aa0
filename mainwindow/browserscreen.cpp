#include "browserscreen.h"

#include "media/firstframe.h"
#include "platform/profile.h"
#include "storage/dcim.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

const QString kGraphics = QStringLiteral(":/MyGraphicResources/graphics/");
constexpr int kThumbnailWidth = 128;
const QPoint kBadgeCentre(64, 48);

// A picture decoded straight at thumbnail width; null when it cannot be read.
QImage pictureThumbnail(const QString& devicePath)
{
    QImageReader reader(devicePath);
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0)
        reader.setScaledSize(QSize(kThumbnailWidth, full.height() * kThumbnailWidth / full.width()));
    return reader.read();
}

// The first frame of a video: its picture in ".thumbs" when the recording left
// one there, otherwise decoded from the file. Null when neither can be read. A
// picture older than the video is another file's, left by one of the same name.
QImage videoFirstFrame(const QString& folder, const QString& fileName)
{
    const QFileInfo video(platform::devicePath(folder + QLatin1Char('/') + fileName));
    const QFileInfo stored(platform::devicePath(folder + QStringLiteral("/.thumbs/") + video.completeBaseName()
                                                + QStringLiteral(".jpg")));
    if (stored.exists() && stored.lastModified() >= video.lastModified()) {
        QImage frame(stored.filePath());
        if (!frame.isNull())
            return frame;
    }
    return firstVideoFrame(video.filePath());
}

void drawBadge(QImage* thumbnail, const char* badge)
{
    const QImage picture(kGraphics + QLatin1String(badge));
    QPainter painter(thumbnail);
    painter.drawImage(kBadgeCentre - QPoint(picture.width() / 2, picture.height() / 2), picture);
}

QImage errorPicture()
{
    return QImage(kGraphics + QStringLiteral("popup_image_error.png"));
}

QImage thumbnailOf(const sSnakeFileInfo& entry)
{
    const QString& folder = g_SavedFSInfo.currRootDirectory;
    if (entry.isVideo) {
        QImage frame = videoFirstFrame(folder, entry.fileName);
        if (frame.isNull())
            return errorPicture();
        if (frame.width() != kThumbnailWidth)
            frame = frame.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
        drawBadge(&frame, "file_avi.png");
        return frame;
    }
    QImage thumbnail = pictureThumbnail(platform::devicePath(folder + QLatin1Char('/') + entry.fileName));
    if (thumbnail.isNull())
        thumbnail = errorPicture();
    if (thumbnail.width() != kThumbnailWidth)
        thumbnail = thumbnail.scaledToWidth(kThumbnailWidth, Qt::FastTransformation);
    if (entry.annotated)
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
    list->setGridSize(QSize(144, 112));
    list->setGeometry(70, 120, 580, 336);
    list->setIconSize(QSize(kThumbnailWidth, 96));
}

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
    while (list->count() > 0)
        list->takeItem(0);
    const int files = g_SavedFSInfo.nFilescurrRootDirectory;
    const int first = (g_SavedFSInfo.currThumbnailPage - 1) * kThumbnailsPerPage;
    for (int k = 0; k < kThumbnailsPerPage && first >= 0 && first + k < files; ++k) {
        const sSnakeFileInfo& entry = g_FileListing[size_t(first + k)];
        QListWidgetItem& item = m_items[k];
        item.setData(Qt::DecorationRole, QIcon(QPixmap::fromImage(thumbnailOf(entry))));
        item.setData(Qt::UserRole, first + k);
        item.setData(Qt::DisplayRole, entry.fileName);
        list->addItem(&item);
    }
    if (files > 0)
        ui.lbl_CurrentFilenameandPath->setText(
            QStringLiteral("%1/%2").arg(g_SavedFSInfo.currThumbnailPage).arg(g_SavedFSInfo.NumberOfThumbnailPages));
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
    return item ? item->data(Qt::UserRole).toInt() : -1;
}
