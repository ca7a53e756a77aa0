#pragma once
// The thumbnail browser: a page of up to twelve thumbnails of the working
// folder with its page buttons and the page number in the path line, or the
// "nothing saved" picture for an empty folder.

#include "mainwindow/screen.h"

#include <QListWidgetItem>

class BrowserScreen : public Screen {
public:
    using Screen::Screen;

    void enter() override;
    void leave() override;

    // Page `page` of `pages` of the folder's listing, newest files last.
    void showPage(int page, int pages);
    // The thumbnails of the current page, decoded anew.
    void showThumbnails();
    void showNothingSaved();
    // The listing index of the thumbnail touched, or -1.
    int touchedFile() const;

    static constexpr int kThumbnailsPerPage = 12;
    static int pageCount(int files) { return (files - 1) / kThumbnailsPerPage + 1; }

private:
    void configureList();
    // The items belong to the screen and are reused on every page.
    QListWidgetItem m_items[kThumbnailsPerPage];
};
