#pragma once
// The thumbnail browser: a page of up to twelve thumbnails of the working
// folder with its page buttons and the page number in the path line, or the
// "nothing saved" picture for an empty folder. Thumbnails once decoded are
// kept, each for as long as its file (and a video's stored first frame) keeps
// its size and time.

#include "mainwindow/screen.h"

#include <QCache>
#include <QIcon>
#include <QListWidgetItem>

class BrowserScreen : public Screen {
public:
    using Screen::Screen;

    void enter() override;
    void leave() override;

    // Page `page` of `pages` of the folder's listing, newest files last.
    void showPage(int page, int pages);
    // The thumbnails of the current page; those not kept are decoded.
    void showThumbnails();
    void showNothingSaved();
    // The listing index of the thumbnail touched, or -1.
    int touchedFile() const;

    static constexpr int kThumbnailsPerPage = 12;
    static int pageCount(int files) { return (files - 1) / kThumbnailsPerPage + 1; }
    // The thumbnails kept hold at most this many KiB of pixels: about 150 of
    // them, a dozen pages.
    static constexpr int kKeptThumbnailsKiB = 8 * 1024;

private:
    // What a thumbnail was made from: the file's size and time, for a video
    // also its stored first frame's (-1 when there is none), and the note badge.
    struct Source {
        qint64 size = -1;
        qint64 modifiedNs = -1;
        qint64 frameSize = -1;
        qint64 frameModifiedNs = -1;
        bool annotated = false;
        bool operator==(const Source&) const = default;
    };
    struct Kept {
        Source source;
        QIcon icon;
    };

    void configureList();
    QIcon thumbnailIcon(const QString& fileName, bool video, bool annotated);

    // The items belong to the screen and are reused on every page.
    QListWidgetItem m_items[kThumbnailsPerPage];
    // By the file's path on the card.
    QCache<QString, Kept> m_kept{kKeptThumbnailsKiB};
};
