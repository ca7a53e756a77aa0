// The thumbnail browser's states: entering it, turning its pages, stepping
// through the selected items and the touch on a thumbnail.

#include "mainwindow.h"

#include "mainwindow/browserscreen.h"

#include "media/gst_videoinput.h"
#include "storage/dcim.h"
#include "storage/eventlog.h"

void MainWindow::enterThumbnailBrowser()
{
    Q_EMIT BusyIndicator(true);
    m_camera->stop();
    listWorkingFolder();
    showScreen(m_browser.get());
    if (g_SavedFSInfo.nFilescurrRootDirectory == 0) {
        ChangeMainState(eStatePlaybackNothingSaved);
        return;
    }
    // The last page holds the newest files.
    g_SavedFSInfo.NumberOfThumbnailPages = qint16(BrowserScreen::pageCount(g_SavedFSInfo.nFilescurrRootDirectory));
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

void MainWindow::showThumbnailPage()
{
    showScreen(m_browser.get());
    m_browser->showPage(g_SavedFSInfo.currThumbnailPage, g_SavedFSInfo.NumberOfThumbnailPages);
    Q_EMIT BusyIndicator(false);
}

void MainWindow::stepSelectedThumbnail(int step)
{
    const int index = g_selectedItemFileIndex + step;
    if (index < 0 || index >= g_SavedFSInfo.nFilescurrRootDirectory)
        return;
    g_selectedItemFileIndex = index;
    g_SavedFSInfo.currThumbnailPage = qint16(index / BrowserScreen::kThumbnailsPerPage + 1);
    if (step < 0)
        UpdateEventLog(eEventPrevThumbnail, QStringLiteral("Previous thumbnail button clicked"));
    else
        UpdateEventLog(eEventNextThumbnail, QStringLiteral("Next thumbnail button clicked"));
    displaySelectedThumbnail();
}

// Also where a card pulled in the browser, the selected item or the editor
// leads; leaving the editor leaves no mark-up for the next picture.
void MainWindow::showNothingSaved()
{
    showScreen(m_browser.get());
    m_browser->showNothingSaved();
    Q_EMIT BusyIndicator(false);
}

void MainWindow::DisplayThumbnails()
{
    m_browser->showThumbnails();
}

void MainWindow::on_listW_ThumbnailViewer_clicked(const QModelIndex&)
{
    UpdateEventLog(eEventThumbnailViewer, QStringLiteral("Thumbnail viewer button clicked"));
    const int touched = m_browser->touchedFile();
    if (touched < 0)
        return;
    g_selectedItemFileIndex = touched;
    displaySelectedThumbnail();
}
