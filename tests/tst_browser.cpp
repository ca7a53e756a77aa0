// The thumbnail browser and the selected item on a running unit: pages of
// twelve, moving the selection, the empty folder and playing a video; and the
// video length read from the media tool's report.

#include "mainwindow/videoduration.h"
#include "tests/support/mediafixtures.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"
#include "tests/support/unitsahead.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// Tests the browser from outside: the application runs on a simulated unit, and a test clicks,
// touches and asks through m_app while it lays files on the card through m_unit. Nearly all tests
// follow one path: take a unit, put pictures, clips or notes into today's folder, open the
// browser, wait for a state, then compare widgets, files and logs. Files must be in place before
// the browser opens, as it reads the folder then. What is shown changes with a delay, so most
// checks wait for an event under a limit stretched by scaledMs. The last test calls the parser of
// video lengths directly and needs no unit.
class TestBrowser : public QObject {
    Q_OBJECT

    UnitsAhead m_units{KOLVA4_BINARY};
    // The unit of the running test, set by layOutUnit and null between tests. folder(), textLog()
    // and eventLog() use it, so they may be called only after that.
    std::unique_ptr<SimFixture> m_unit;
    // Declared after m_unit, so it is destroyed before the unit it runs on even without cleanup().
    std::unique_ptr<RunningUnit> m_app;

    // A text that is not a number counts as 0, because toInt() gives 0 then.
    int playbackBar() { return m_app->textOf("pb_PlaybackIndicator").toInt(); }
    // The bar's values, read as fast as the unit answers, until `endState`
    // comes (true) or `ms` pass (false). The reset to 0 as the playback ends
    // is left out.
    bool sampleBarUntil(const char* endState, int ms, QList<int>* values)
    {
        // Stretched here, so callers pass plain milliseconds.
        const QDeadlineTimer deadline(scaledMs(ms));
        while (!deadline.hasExpired()) {
            // The state is asked before the bar in each round. Playback can still end between the
            // two questions, and then the last value read may already be the reset one.
            if (m_app->state() == QLatin1String(endState)) {
                // Readings of 0, 40, 88, 0 become 0, 40, 88. Zeros at the start stay, and a list
                // of nothing but zeros ends up empty, so callers must not take last() without a
                // check.
                while (!values->isEmpty() && values->last() == 0)
                    values->removeLast();
                return true;
            }
            values->append(playbackBar());
        }
        return false;
    }
    // The page screen, once the camera has stopped and its picture left the screen.
    void waitForThePage()
    {
        // A failed check in a helper returns from the helper alone: the test is marked as failed,
        // but its caller goes on with the next line.
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("displayPlane"), scaledMs(5000));
    }
    // True when the page shows that thumbnail and it took the touch; why not is printed.
    bool touchThumbnail(const QString& fileName) { return m_app->act({"select", "listW_ThumbnailViewer", fileName}); }
    // Worked out anew from today's date on each call: day and month with two digits, then the
    // year. path() turns the unit's own path into the place where the simulation keeps it.
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    // The log of the folder, named after the same date as the folder itself. The tests look in it
    // for " -> " after a rename and "[X]" after a deletion.
    QString textLog() const { return folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy") + ".txt"; }
    // Opens the browser on `files` pictures, KOLV0003.jpg and KOLV0007.jpg with
    // a note where there are and `withNotes`, and selects `selected`.
    void selectAmong(int files, const QString& selected, bool withNotes = true)
    {
        // The unit comes first, since fillFolder needs its path and a card that has been read.
        layOutUnit();
        fillFolder(files);
        // With 3 pictures only KOLV0003 gets a note, with 7 both do, and with 1 none does. A note
        // belongs to the picture with the same base name.
        for (int n : {3, 7}) {
            if (withNotes && n <= files)
                QVERIFY(makeNote(folder() + QStringLiteral("/KOLV%1.wav").arg(n, 4, 10, QLatin1Char('0'))));
        }
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        // The browser opens on its last page, so the selected file must be on that one. Up to
        // twelve files there is just one page.
        QVERIFY(touchThumbnail(selected));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + selected),
                                 scaledMs(5000));
    }
    // Waits for the confirmation box, makes sure it asks the expected question, and confirms it.
    // What the answer causes is left for the caller to wait for.
    void answerBox(const char* picture)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        // The slash in front makes the whole file name match, so a longer name with the same
        // ending is not accepted.
        QVERIFY(m_app->iconOf("lbl_MainIcon").endsWith(QLatin1Char('/') + QLatin1String(picture)));
        QVERIFY(m_app->click("btn_Confirm"));
    }
    // Renames the selected KOLV000n file: its old base name is cleared, then
    // `text` typed and done.
    void renameTo(const QString& text)
    {
        QVERIFY(m_app->click("btn_menu_ThumbnailFileRename"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("keyboardWidget"), scaledMs(5000));
        // One DEL per character of a name such as KOLV0007: four letters and four digits. A file
        // with a longer or shorter base name would need another count.
        for (int n = 0; n < 8; ++n)
            QVERIFY(m_app->act({"press-key", "DEL"}));
        // With an empty text, DONE is pressed on an empty field, which the unit takes as giving up
        // the rename.
        if (!text.isEmpty())
            QVERIFY(m_app->act({"type", text}));
        QVERIFY(m_app->act({"press-key", "DONE"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        // Mass storage is back once the rename is over.
        QTRY_VERIFY_WITH_TIMEOUT(m_unit->commandsLog().last().startsWith("modprobe g_mass_storage"), scaledMs(5000));
    }
    // Read afresh on each call, so it can be used inside a waiting check. Tests match an entry
    // with the comma before it and the line end after it to get the whole field.
    QByteArray eventLog() const { return readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")); }

    // The working folder with `count` pictures KOLV0001.jpg..., one a minute
    // apart so that their order is their number.
    void fillFolder(int count)
    {
        // The folder for today may not exist yet on a fresh card; mkpath also succeeds when it
        // does.
        QVERIFY(QDir().mkpath(folder()));
        QImage picture(720, 600, QImage::Format_RGB32);
        // Dark cyan is red 0, green 128, blue 128. The tests that look at screenshots search for
        // just this colour, so it cannot be changed here alone.
        picture.fill(Qt::darkCyan);
        // Starting a day back leaves the pictures older than anything a test adds later, so a clip
        // or a new still sorts behind them.
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        for (int n = 1; n <= count; ++n) {
            const QString path = folder() + QStringLiteral("/KOLV%1.jpg").arg(n, 4, 10, QLatin1Char('0'));
            QVERIFY(picture.save(path));
            QFile file(path);
            // Setting a file's time needs it open, and ReadWrite leaves the saved picture whole
            // where WriteOnly would empty it.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // KOLV0002 gets a time 60 seconds after KOLV0001, and so on. Without this, pictures
            // saved in quick succession could share a time and their order would be open.
            QVERIFY(file.setFileTime(start.addSecs(60 * n), QFileDevice::FileModificationTime));
        }
    }
    // A unit of its own, running and with its card read; the test's files go
    // on the card afterwards, as the browser reads the folder when it opens.
    void layOutUnit()
    {
        // On failure the application's own output becomes the message, as take() leaves it in
        // m_app.
        if (!m_units.take(&m_unit, &m_app))
            QFAIL(m_app->output().constData());
    }
    // The names on the thumbnail page, in its order.
    QStringList pageNames()
    {
        // Picks the name between the quotes from the lines that describe items of this list. Other
        // widgets' lines do not match, and without a list the result is empty.
        static const QRegularExpression item(QStringLiteral("item \"([^\"]*)\" of listW_ThumbnailViewer"));
        QStringList names;
        for (const QString& line : m_app->ask({"look"}).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = item.match(line);
            if (match.hasMatch())
                names << match.captured(1);
        }
        return names;
    }
    // The colour of thumbnail `cell` of the page beside its badge.
    QColor thumbnailColour(int cell)
    {
        // Saved at the unit's root and not on its card, so the screenshot cannot turn up as a
        // picture in the browser.
        const QString shot = m_unit->root() + "/cell.png";
        // An invalid colour reads as black, which neither the red nor the cyan check accepts, so a
        // failed screenshot fails the test.
        if (!m_app->act({"screenshot", shot}))
            return QColor();
        // A widget's geometry is relative to its parent, so the frame's corner and the list's
        // corner inside it are added.
        const QPoint list = m_app->widget("frm_ThumbnailViewer").geometry.topLeft()
            + m_app->widget("listW_ThumbnailViewer").geometry.topLeft();
        // Cells are 144 wide, and the thumbnail's middle is at (72, 48) in its cell. The point
        // lies 40 left of it and 30 above, away from the badge: for cell 1 that is (176, 18) from
        // the list's corner. It holds for the first row only.
        return QImage(shot).pixelColor(list + QPoint(144 * cell + 72 - 40, 48 - 30));
    }
    // Meant for the page: Back from a single selected item leads to the page first and not to the
    // live picture.
    void backToLive()
    {
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
    }
    // Returns right after the click; callers go on with waitForThePage. The folder is filled
    // before the click because the browser reads it on opening.
    void openBrowserOn(int files)
    {
        layOutUnit();
        fillFolder(files);
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
    }

private Q_SLOTS:
    // Qt Test calls this after each test and each data row, also after a failed one. The
    // application ends first, as it still works on the unit's files.
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // The two rows sit on either side of the page limit: 12 files fill one page, and the
    // thirteenth opens a second one that holds it alone.
    void theBrowserOpensOnTheLastPage_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("pageShown");
        QTest::addColumn<bool>("previousPageButton");
        QTest::addColumn<QString>("onThatPage");
        QTest::addColumn<QString>("onAnotherPage");
        QTest::newRow("12 files, one page") << 12 << "1/1" << false << "KOLV0001.jpg" << QString();
        QTest::newRow("13 files, two pages") << 13 << "2/2" << true << "KOLV0013.jpg" << "KOLV0012.jpg";
    }
    void theBrowserOpensOnTheLastPage()
    {
        QFETCH(int, files);
        QFETCH(QString, pageShown);
        QFETCH(bool, previousPageButton);
        QFETCH(QString, onThatPage);
        QFETCH(QString, onAnotherPage);
        openBrowserOn(files);
        waitForThePage();
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), pageShown);
        QVERIFY(!m_app->visible("btn_menu_ThumbnailNextPage"));
        QCOMPARE(m_app->visible("btn_menu_ThumbnailPreviousPage"), previousPageButton);
        QVERIFY(m_app->visible("listW_ThumbnailViewer"));
        // The first row has no other page and leaves this text empty. Otherwise a touch on a file
        // from the other page must be refused, which shows that the list holds the current page
        // only.
        if (!onAnotherPage.isEmpty())
            QVERIFY(!touchThumbnail(onAnotherPage));
        QVERIFY(touchThumbnail(onThatPage));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(QLatin1Char('/') + onThatPage));
    }

    // The first row of the page as the screen shows it: plain picture, picture
    // with a note, corrupt picture, video (written last).
    void thumbnailsShowWhatTheFilesAre()
    {
        layOutUnit();
        fillFolder(3);
        QFile corrupt(folder() + "/KOLV0002.jpg");
        // Rewriting the file also makes it newer than KOLV0003.jpg. The page is ordered by time,
        // so the cells are KOLV0001, KOLV0003 with its note, the corrupt KOLV0002, and then the
        // video.
        QVERIFY(corrupt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        corrupt.write("not a picture");
        corrupt.close();
        QVERIFY(makeNote(folder() + "/KOLV0003.wav"));
        QVERIFY(makeClip(folder() + "/KOLV0004.avi", 1));
        QFile video(folder() + "/KOLV0004.avi");
        QVERIFY(video.open(QIODevice::ReadWrite));
        // Puts the clip's time at the present moment, behind the corrupt picture written just
        // before, so it takes the fourth cell.
        QVERIFY(video.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
        video.close();
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        const QString shot = m_unit->root() + "/page.png";
        QVERIFY(m_app->act({"screenshot", shot}));
        const QImage screen(shot);
        QVERIFY(!screen.isNull());
        // Cells of 144 x 112 from the list's corner inside its frame; the
        // thumbnail lies in the middle of the top of its cell.
        const QPoint list = m_app->widget("frm_ThumbnailViewer").geometry.topLeft()
            + m_app->widget("listW_ThumbnailViewer").geometry.topLeft();
        // Cell 3, for instance, has its middle at (504, 48) from the list's corner.
        const auto centreOfCell = [&](int k) { return list + QPoint(144 * k + 72, 48); };
        // Allows each channel to be up to 15 away from dark cyan, since JPEG and scaling change
        // colours slightly.
        const auto isPicture = [&](QPoint at) {
            const QColor shown = screen.pixelColor(at);
            return qAbs(shown.red() - 0) < 16 && qAbs(shown.green() - 128) < 16 && qAbs(shown.blue() - 128) < 16;
        };
        // A badge in the middle of its thumbnail: a microphone in the badges'
        // cyan for a note, a white play symbol for a video.
        const auto badgeAround = [&](QPoint at, auto isColour) {
            // Searches 9 x 9 pixels around the middle and is content with one hit, as a symbol's
            // strokes need not cross the exact centre.
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    if (isColour(screen.pixelColor(at + QPoint(dx, dy))))
                        return true;
                }
            }
            return false;
        };
        // The pictures' own dark cyan has green and blue at 128 and stays below both limits, so a
        // plain thumbnail is not taken for a badge.
        const auto isBadgeCyan = [](const QColor& c) { return c.red() < 90 && c.green() > 160 && c.blue() > 200; };
        const auto isWhite = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
        // A point to the upper left of the middle, where a badge does not cover the thumbnail.
        // Cells that may carry one are compared here.
        const QPoint nearTheCorner(-40, -36);
        QVERIFY(isPicture(centreOfCell(0)));
        QVERIFY(!badgeAround(centreOfCell(0), isBadgeCyan) && !badgeAround(centreOfCell(0), isWhite));
        QVERIFY(isPicture(centreOfCell(1) + nearTheCorner));
        QVERIFY2(badgeAround(centreOfCell(1), isBadgeCyan), "the note badge");
        // The corrupt file must not show the colour it had before it was overwritten.
        QVERIFY2(!isPicture(centreOfCell(2) + nearTheCorner), "the error picture");
        QVERIFY2(badgeAround(centreOfCell(3), isWhite) && !badgeAround(centreOfCell(3), isBadgeCyan), "the video badge");
        // A file that cannot be decoded can still be selected; the large view then shows the error
        // picture.
        QVERIFY(touchThumbnail("KOLV0002.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->iconOf("labelInputVideo").contains("popup_image_error.png"));
    }

    // The names under the thumbnails read at arm's length: capitals at least
    // 11 pixels high, drawn in ink that stands out from the list behind it by
    // a contrast of 4.5:1 or more.
    void thumbnailNamesReadAtArmsLength()
    {
        // Four files fill one row with four names, so the strips below can be found by a step of
        // 144 pixels.
        openBrowserOn(4);
        waitForThePage();
        const QString shot = m_unit->root() + "/names.png";
        QVERIFY(m_app->act({"screenshot", shot}));
        const QImage screen(shot);
        QVERIFY(!screen.isNull());
        const QPoint list = m_app->widget("frm_ThumbnailViewer").geometry.topLeft()
            + m_app->widget("listW_ThumbnailViewer").geometry.topLeft();
        // The relative luminance of a screen colour, and the contrast of two.
        const auto luminance = [](const QColor& c) {
            // Turns an sRGB channel from 0 to 1 into linear light, which the weights of the next
            // line expect. Small values lie on the straight part of the curve.
            const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
        };
        // The lighter colour goes on top, so the order of the arguments does not matter. Equal
        // colours give 1, and black against white gives 1.05 / 0.05 = 21.
        const auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        for (int k = 0; k < 4; ++k) {
            // A cell is 144 x 112; its name lies in the rows under the thumbnail.
            const QRect strip(list + QPoint(144 * k, 97), QSize(144, 15));
            // The list's colour is not assumed but found: in a strip of 144 x 15 pixels the ground
            // covers more than any shade of the letters.
            QHash<QRgb, int> colours;
            for (int y = strip.top(); y <= strip.bottom(); ++y) {
                for (int x = strip.left(); x <= strip.right(); ++x)
                    ++colours[screen.pixel(x, y)];
            }
            QRgb behind = 0;
            for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
                // value() gives 0 for a colour that was not counted, so the starting value gives
                // way to the first colour found. From then on, only a more frequent one replaces
                // it.
                if (it.value() > colours.value(behind))
                    behind = it.key();
            }
            // The capital is the tallest column of the first run of columns with ink.
            int ink = 0, capital = 0;
            bool pastTheCapital = false;
            for (int x = strip.left(); x <= strip.right(); ++x) {
                QRect column;
                for (int y = strip.top(); y <= strip.bottom(); ++y) {
                    // Faint pixels at the edge of a smoothed letter miss the contrast and count
                    // neither as ink nor towards its height.
                    if (contrast(screen.pixelColor(x, y), QColor::fromRgb(behind)) >= 4.5) {
                        column |= QRect(x, y, 1, 1);
                        ++ink;
                    }
                }
                // Blank columns before the first letter leave this false, as no height is known
                // yet. The first blank one after it ends the measurement, so taller letters later
                // in the name cannot help.
                if (column.isNull())
                    pastTheCapital = capital > 0;
                else if (!pastTheCapital)
                    capital = std::max(capital, column.height());
            }
            const QString name = QStringLiteral("KOLV%1.jpg").arg(k + 1, 4, 10, QLatin1Char('0'));
            // Makes sure a name is drawn at all before its height is judged; an empty strip would
            // have no ink.
            QVERIFY2(ink >= 60, qPrintable(QStringLiteral("%1: %2 pixels of ink").arg(name).arg(ink)));
            QVERIFY2(capital >= 11, qPrintable(QStringLiteral("%1: its capital is %2 pixels high").arg(name).arg(capital)));
        }
    }

    // Thirteen files open on page 2 of 2. Each direction is checked by the page number, the
    // buttons offered and the files that can be touched.
    void pagingBackAndForth()
    {
        openBrowserOn(13);
        waitForThePage();
        QVERIFY(m_app->click("btn_menu_ThumbnailPreviousPage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral("1/2"), scaledMs(5000));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailPreviousPage"));
        QVERIFY(m_app->visible("btn_menu_ThumbnailNextPage"));
        // The thirteenth file is on the second page, so the touch must find nothing here.
        QVERIFY(!touchThumbnail("KOLV0013.jpg"));
        QVERIFY(eventLog().contains(",Previous thumbnail page button clicked\n"));
        QVERIFY(m_app->click("btn_menu_ThumbnailNextPage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral("2/2"), scaledMs(5000));
        QVERIFY(touchThumbnail("KOLV0013.jpg"));
    }

    // Previous on the first file does nothing.
    void theFirstFileHasNoPrevious()
    {
        openBrowserOn(13);
        waitForThePage();
        QVERIFY(m_app->click("btn_menu_ThumbnailPreviousPage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral("1/2"), scaledMs(5000));
        QVERIFY(touchThumbnail("KOLV0001.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        // Previous has no effect to wait for, so Next follows at once and its result is awaited.
        // Had Previous moved the selection, Next would not end on KOLV0002. The log then shows one
        // step forward and none back.
        QVERIFY(m_app->click("btn_menu_ThumbnailPrevious"));
        QVERIFY(m_app->click("btn_menu_ThumbnailNext"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.jpg"), scaledMs(5000));
        const QByteArray log = eventLog();
        QVERIFY(!log.contains("Previous thumbnail button clicked"));
        QCOMPARE(log.count("Next thumbnail button clicked"), 1);
    }

    // Next on the last file does nothing; previous crosses to the page before,
    // which back then shows.
    void theSelectionMovesThePage()
    {
        // Thirteen files put the limit between pages just before the last one, so a single step
        // back from KOLV0013 crosses it.
        openBrowserOn(13);
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0013.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailNext"));
        // That an entry is missing says little while the log may still be unwritten, so the entry
        // of the thumbnail viewer is awaited first.
        QTRY_VERIFY_WITH_TIMEOUT(eventLog().contains(",Thumbnail viewer button clicked\n"), scaledMs(5000));
        QVERIFY(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0013.jpg"));
        QVERIFY(!eventLog().contains("Next thumbnail button clicked"));
        QVERIFY(m_app->click("btn_menu_ThumbnailPrevious"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0012.jpg"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
        // Back shows the page of the file now selected, KOLV0012, and not the one the browser was
        // opened on.
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral("1/2"));
    }

    // The card is left as it comes, without a single picture. The message takes the place of the
    // thumbnail list, and Back leads straight to the live picture.
    void anEmptyFolderShowsTheNothingSavedScreen()
    {
        layOutUnit();
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackNothingSaved", 10000));
        QVERIFY(m_app->visible("labelInputVideo"));
        QVERIFY(m_app->iconOf("labelInputVideo").contains("no_pictures_bg.png"));
        QVERIFY(!m_app->visible("frm_ThumbnailViewer"));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 5000));
    }

    // The bar follows the video to its end; a pause holds it and play goes on
    // from there.
    void aSelectedVideoPlaysToItsEnd()
    {
        layOutUnit();
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 4));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0001.avi"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        // The one button changes its meaning with its icon: play while queued or paused, pause
        // while playing.
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailVideoPlayPause").contains("btn_play.png"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailVideoPlayPause").contains("btn_pause.png"));
        QVERIFY(!m_app->enabled("btn_menu_ThumbnailFileRename"));
        // The unit is expected to have run the media tool on the clip; the bar needs the video's
        // length.
        QVERIFY(m_unit->commandsLog().join('\n').contains("avconv -i "));
        QVERIFY(m_app->visible("pb_PlaybackIndicator"));
        // The pause comes only once the bar is well away from 0, so that a restart from the
        // beginning could be told from going on.
        QTRY_VERIFY_WITH_TIMEOUT(playbackBar() >= 20, scaledMs(5000));

        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused", 5000));
        QVERIFY(m_app->visible("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailVideoPlayPause").contains("btn_play.png"));
        const int paused = playbackBar();
        // Leaves room for the bar to move on after the pause; near the end the comparisons below
        // could not show it.
        QVERIFY(paused < 90);
        // Nothing moves while paused, over three calls of the 200 ms check
        // and ten and more of the 40 ms frame tick.
        QVERIFY(letSystemChecksPass(*m_app, m_unit->unit(), 3));
        QCOMPARE(playbackBar(), paused);

        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieResumePlaying", 5000));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailEditImage"));
        // Waits for any change and then checks its direction. A video started over would change
        // the bar as well, but to a lower value.
        QTRY_VERIFY_WITH_TIMEOUT(playbackBar() != paused, scaledMs(5000));
        QVERIFY2(playbackBar() > paused, "play went on from the paused frame");
        QList<int> values;
        // Collects the bar's values until the video is queued again. They must not fall at any
        // point.
        QVERIFY(sampleBarUntil("eStatePlaybackMovieQueued", 15000, &values));
        QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
        // The last reading need not be 100, as the playback can end between two looks. For an
        // empty list value() gives 0, so the message can be built in that case too.
        QVERIFY2(!values.isEmpty() && values.last() >= 85, qPrintable(QStringLiteral("last value %1").arg(values.value(values.size() - 1))));
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailVideoPlayPause").contains("btn_play.png"));
        QVERIFY(m_app->enabled("btn_menu_ThumbnailFileRename"));
        QVERIFY(!m_app->visible("pb_PlaybackIndicator"));
    }

    // Back from a playing video gives the pipeline time to wind down behind
    // the busy icon before the page is built.
    // The page comes as soon as the player has stopped: no fixed pause.
    void backFromAPlayingVideoBringsThePage()
    {
        layOutUnit();
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 4));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0001.avi"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying", 5000));
        // Back must meet a pipeline that is really running, so the bar has to have moved first.
        QTRY_VERIFY_WITH_TIMEOUT(playbackBar() > 0, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        // Compared at once and not awaited: when the click returns, the player must have stopped
        // and the page must be there.
        QCOMPARE(m_app->state(), QStringLiteral("eStatePlaybackThumbnailsSelectable"));
        QVERIFY(!m_app->visible("lbl_BusyIcon"));
        QVERIFY(m_app->visible("listW_ThumbnailViewer"));
        QCOMPARE(m_app->textOf("lbl_CurrentFilenameandPath"), QStringLiteral("1/1"));
    }

    // Stepping from a picture with a note to a video: the note's buttons go,
    // the video's come.
    void aVideoAfterANotedPictureOffersNoNoteButtons()
    {
        // The clip is made now and the picture is dated a day back, so Next leads from the picture
        // to the clip.
        layOutUnit();
        fillFolder(1);
        QVERIFY(makeNote(folder() + "/KOLV0001.wav"));
        QVERIFY(makeClip(folder() + "/KOLV0002.avi", 1));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0001.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        // Makes sure the note's button was there, or its absence after the step would prove
        // nothing.
        QVERIFY(m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QVERIFY(m_app->click("btn_menu_ThumbnailNext"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->visible("btn_menu_ThumbnailVideoPlayPause"));
    }

    void renameTakesTheNoteAlong()
    {
        selectAmong(7, "KOLV0007.jpg");
        // The blanks at both ends have to be dropped and the one inside kept, so the file is
        // expected as "Manhole 3.jpg".
        renameTo(" Manhole 3 ");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/Manhole 3.jpg"), scaledMs(5000));
        QVERIFY(QFile::exists(folder() + "/Manhole 3.jpg"));
        QVERIFY(QFile::exists(folder() + "/Manhole 3.wav"));
        QVERIFY(!QFile::exists(folder() + "/KOLV0007.jpg"));
        QVERIFY(!QFile::exists(folder() + "/KOLV0007.wav"));
        const QByteArray log = readFile(textLog());
        // The note gets a log line of its own, just as the picture does.
        QVERIFY2(log.contains("KOLV0007.jpg -> Manhole 3.jpg"), log.constData());
        QVERIFY(log.contains("KOLV0007.wav -> Manhole 3.wav"));
        // The note still plays from the renamed picture.
        QVERIFY(m_app->visible("btn_menu_ThumbnailDeleteAudio"));
    }

    void aFailedRenameLeavesPictureAndNoteTogether()
    {
        selectAmong(7, "KOLV0007.jpg");
        // KOLV0006.jpg exists among the seven pictures, so the rename must be refused. The note
        // has no such obstacle, as there is no KOLV0006.wav, and must still stay with its picture.
        renameTo("KOLV0006");
        QVERIFY(QFile::exists(folder() + "/KOLV0007.jpg"));
        QVERIFY(QFile::exists(folder() + "/KOLV0007.wav"));
        QVERIFY(!QFile::exists(folder() + "/KOLV0006.wav"));
        QVERIFY(!readFile(textLog()).contains(" -> "));
    }

    void cancellingTheKeyboardChangesNothing()
    {
        selectAmong(7, "KOLV0007.jpg");
        renameTo(QString());
        QVERIFY(QFile::exists(folder() + "/KOLV0007.jpg"));
        QVERIFY(QFile::exists(folder() + "/KOLV0007.wav"));
        QVERIFY(!readFile(textLog()).contains(" -> "));
        // Mass storage was taken away for the rename although nothing came of it; renameTo has
        // already waited for it to return.
        QVERIFY(m_unit->commandsLog().join('\n').contains("rmmod g_mass_storage"));
    }

    void deletingTheLastSelectsTheOneBefore()
    {
        // The third of three files has no successor, so the selection must fall back to KOLV0002.
        selectAmong(3, "KOLV0003.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        answerBox("confirmation_trashcan_picture.png");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0002.jpg"), scaledMs(5000));
        QVERIFY(!QFile::exists(folder() + "/KOLV0003.jpg"));
        // The note goes with its picture, or it would stay behind without one.
        QVERIFY(!QFile::exists(folder() + "/KOLV0003.wav"));
        QVERIFY(readFile(textLog()).contains("[X] KOLV0003.jpg\n"));
    }

    void aDeleteNotConfirmedKeepsEverything()
    {
        selectAmong(3, "KOLV0003.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(5000));
        QVERIFY(m_app->click("btn_Cancel"));
        // The box must be gone before the files are looked at, so that the answer has been dealt
        // with.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QVERIFY(QFile::exists(folder() + "/KOLV0003.jpg"));
        QVERIFY(QFile::exists(folder() + "/KOLV0003.wav"));
        QVERIFY(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0003.jpg"));
        QVERIFY(!readFile(textLog()).contains("[X]"));
    }

    void deletingTheOnlyFileEndsOnTheEmptyScreen()
    {
        // A single picture has no note, as selectAmong gives notes to numbers 3 and 7 only.
        selectAmong(1, "KOLV0001.jpg");
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        answerBox("confirmation_trashcan_picture.png");
        QVERIFY(m_app->waitState("eStatePlaybackNothingSaved", 5000));
        QVERIFY(!QFile::exists(folder() + "/KOLV0001.jpg"));
    }

    void deletingTheNoteKeepsThePicture()
    {
        selectAmong(3, "KOLV0003.jpg");
        // Shown only because the picture has a note; the button must go once the note is deleted.
        QVERIFY(m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteAudio"));
        answerBox("confirmation_trashcan_audio.png");
        // The picture shown again without its note comes after the file and the log.
        QTRY_COMPARE_WITH_TIMEOUT(m_app->iconOf("btn_menu_ThumbnailAnnotateRecordPlayPause"),
                                  QStringLiteral(":/MyGraphicResources/graphics/btn_capture_active.png"), scaledMs(5000));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QVERIFY(!QFile::exists(folder() + "/KOLV0003.wav"));
        QVERIFY(QFile::exists(folder() + "/KOLV0003.jpg"));
        // The log names the note, never the picture that stays.
        QVERIFY(readFile(textLog()).contains("[X] KOLV0003.wav\n"));
        QVERIFY(!readFile(textLog()).contains("[X] KOLV0003.jpg"));
    }

    // A thumbnail shown once is shown again only while its file stays as it
    // was: a picture rewritten or replaced under its name, or a video's first
    // frame made anew, shows as it is now.
    void aThumbnailFollowsItsFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("cellAfter");
        // The time is kept, so the picture stays in its cell and only its size tells that the
        // content is new.
        QTest::newRow("picture rewritten, its time kept") << "rewrite" << 0 << 0;
        // The newest file now: last on the page.
        QTest::newRow("picture replaced under its name") << "replace" << 0 << 1;
        // Cell 2 is the clip, behind the two pictures.
        QTest::newRow("first frame of a video made anew") << "first frame" << 2 << 2;
    }
    void aThumbnailFollowsItsFile()
    {
        QFETCH(QString, change);
        QFETCH(int, cell);
        QFETCH(int, cellAfter);
        layOutUnit();
        fillFolder(2);
        const QString video = folder() + "/KOLV0003.avi";
        // A video's first frame is kept in the hidden folder under the video's base name, with the
        // ending of a picture.
        const QString frame = folder() + "/.thumbs/KOLV0003.jpg";
        QImage picture(720, 576, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // The clip comes before its frame, because a frame older than its video would not be used.
        if (change == "first frame") {
            QVERIFY(makeClip(video, 1));
            QVERIFY(QDir().mkpath(folder() + "/.thumbs"));
            QVERIFY(picture.save(frame));
        }
        const auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
        const auto isCyan = [](const QColor& c) { return c.red() < 16 && qAbs(c.green() - 128) < 16 && qAbs(c.blue() - 128) < 16; };
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        // Opening the browser once with the old content is part of the test: the unit must have
        // shown the thumbnail before the change, so that an outdated one could come back.
        QVERIFY(isCyan(thumbnailColour(cell)));
        backToLive();

        picture.fill(Qt::red);
        const QString file = folder() + "/KOLV0001.jpg";
        if (change == "rewrite") {
            // Of another size, with the time it had: the folder's entries stay as they were.
            const qint64 size = QFileInfo(file).size();
            // Noted before the save, which would set a new time.
            const QDateTime time = QFileInfo(file).lastModified();
            QVERIFY(picture.save(file));
            QFile rewritten(file);
            QVERIFY(rewritten.open(QIODevice::ReadWrite));
            // With the time put back, an equal size would leave nothing to tell the two files
            // apart, so the row makes sure the sizes differ.
            QVERIFY(rewritten.size() != size);
            QVERIFY(rewritten.setFileTime(time, QFileDevice::FileModificationTime));
        } else if (change == "replace") {
            // The ending ".new" names no picture format, so "JPG" is given to save(). The leading
            // dot keeps the file out of a normal listing.
            const QString beside = folder() + "/.KOLV0001.new";
            QVERIFY(picture.save(beside, "JPG"));
            // std::rename replaces an existing file on the unit's Linux host, whereas
            // QFile::rename refuses to. The file keeps its fresh time and moves behind KOLV0002,
            // into cell 1.
            QVERIFY(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(file).constData()) == 0);
        } else {
            QVERIFY(picture.save(frame));
        }
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(isRed(thumbnailColour(cellAfter)));
    }

    // What the unit does to the folder itself reaches the page: a renamed file
    // shows under its new name in its place, a deleted one goes, a still
    // taken comes last.
    void theUnitsOwnChangesReachThePage()
    {
        // Without notes, so the folder holds three pictures and nothing else to carry along.
        selectAmong(3, "KOLV0002.jpg", false);
        renameTo("Manhole");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/Manhole.jpg"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
        // Manhole.jpg stays in the middle: the order follows the files' times, which a rename
        // leaves alone, and not their names.
        QCOMPARE(pageNames(), (QStringList{"KOLV0001.jpg", "Manhole.jpg", "KOLV0003.jpg"}));

        QVERIFY(touchThumbnail("KOLV0001.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        answerBox("confirmation_trashcan_picture.png");
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + "/KOLV0001.jpg"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
        QCOMPARE(pageNames(), (QStringList{"Manhole.jpg", "KOLV0003.jpg"}));

        backToLive();
        QVERIFY(m_app->click("btn_menu_Capture"));
        // The still passes through the capture state, so its start is seen before the return to
        // live is awaited. Waiting for live alone could succeed before the capture began.
        QVERIFY(m_app->waitState("eStateCaptureWindowEntry", 5000));
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        // The new still is number 4. The numbers 1 and 2, free after the deletion and the rename,
        // are not used again.
        QCOMPARE(pageNames(), (QStringList{"Manhole.jpg", "KOLV0003.jpg", "KOLV0004.jpg"}));
    }

    // Files a computer wrote while it had the card, over USB or in its card
    // reader, are on the page once the card is back.
    void filesWrittenWhileTheCardWasAway_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("USB host") << "usb";
        QTest::newRow("card reader") << "card";
    }
    void filesWrittenWhileTheCardWasAway()
    {
        QFETCH(QString, away);
        openBrowserOn(2);
        waitForThePage();
        // The page is shown once before the card goes away, so the unit has a listing that could
        // be outdated later.
        QCOMPARE(pageNames(), (QStringList{"KOLV0001.jpg", "KOLV0002.jpg"}));
        backToLive();
        // Where the computer writes. Over USB it is the folder as it stands; a removed card is
        // found elsewhere.
        QString written = folder();
        if (away == "usb") {
            QVERIFY(m_unit->unit().usb("attach"));
            QVERIFY(m_app->waitState("eStateUsbActive", 6000));
        } else {
            QVERIFY(m_unit->unit().card("remove"));
            // The disabled button shows that the unit has noticed the loss of the card; its files
            // are touched only after that.
            QTRY_VERIFY_WITH_TIMEOUT(!m_app->enabled("btn_menu_Thumbnails"), scaledMs(5000));
            // The simulation keeps the contents of a removed card in a folder of its own, so the
            // front of the path is exchanged and the rest stays.
            written.replace(m_unit->path("/media/mmcblk1p1"), m_unit->path("/sim/card/removed"));
        }
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // One file goes and another comes, so the page must both drop and add an entry.
        QVERIFY(QFile::remove(written + "/KOLV0001.jpg"));
        QVERIFY(picture.save(written + "/Outfall.jpg"));
        if (away == "usb") {
            QVERIFY(m_unit->unit().usb("detach"));
            QVERIFY(m_app->waitState("eStateLive", 6000));
        } else {
            QVERIFY(m_unit->unit().card("insert"));
            QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("btn_menu_Thumbnails"), scaledMs(10000));
        }
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QCOMPARE(pageNames(), (QStringList{"KOLV0002.jpg", "Outfall.jpg"}));
    }

    // A first frame in ".thumbs" is the video's own only when it is newer than
    // the video: one left by an earlier file of the same name is not shown.
    void storedFirstFrameIsUsedOnlyWhenNewer_data()
    {
        // How much older than the video the stored frame is made: -60 dates it a minute after the
        // video, 3600 an hour before.
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("shown");
        QTest::newRow("made after the video") << -60 << true;
        QTest::newRow("left from before the video") << 3600 << false;
    }
    void storedFirstFrameIsUsedOnlyWhenNewer()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, shown);
        layOutUnit();
        QVERIFY(QDir().mkpath(folder() + "/.thumbs"));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 1));
        QImage frame(720, 576, QImage::Format_RGB32);
        frame.fill(Qt::red);
        const QString stored = folder() + "/.thumbs/KOLV0001.jpg";
        QVERIFY(frame.save(stored));
        QFile storedFile(stored);
        QVERIFY(storedFile.open(QIODevice::ReadWrite));
        const QDateTime video = QFileInfo(folder() + "/KOLV0001.avi").lastModified();
        // The time is counted from the video's own and not from the clock, so it does not matter
        // how long making the clip took.
        QVERIFY(storedFile.setFileTime(video.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        storedFile.close();
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        const QString shot = m_unit->root() + "/page.png";
        QVERIFY(m_app->act({"screenshot", shot}));
        const QImage screen(shot);
        const QPoint list = m_app->widget("frm_ThumbnailViewer").geometry.topLeft()
            + m_app->widget("listW_ThumbnailViewer").geometry.topLeft();
        // Beside the badge in the middle of the first cell's thumbnail.
        const QColor seen = screen.pixelColor(list + QPoint(72 - 40, 48 - 30));
        const bool red = seen.red() > 200 && seen.green() < 60 && seen.blue() < 60;
        // The frame is plain red, so red beside the badge means that the stored frame was used.
        QCOMPARE(red, shown);
    }

    // A picture of a video's name takes nothing of the video along.
    void deletingAPictureKeepsTheFirstFrameOfAVideoOfItsName()
    {
        // Pipe.jpg in the folder and the frame of Pipe.avi in ".thumbs" have the same file name.
        // Deleting the first must not reach for the second.
        layOutUnit();
        QVERIFY(QDir().mkpath(folder() + "/.thumbs"));
        QVERIFY(makeClip(folder() + "/Pipe.avi", 1));
        QImage frame(720, 576, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QVERIFY(frame.save(folder() + "/.thumbs/Pipe.jpg"));
        QVERIFY(frame.save(folder() + "/Pipe.jpg"));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("Pipe.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        answerBox("confirmation_trashcan_picture.png");
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(folder() + "/Pipe.jpg"), scaledMs(5000));
        QVERIFY(QFile::exists(folder() + "/.thumbs/Pipe.jpg"));
    }

    void deletingAVideoTakesItsFirstFrameAlong()
    {
        // Two videos, each with a stored frame: one pair must vanish together, and the other shows
        // that nothing more was removed.
        layOutUnit();
        QVERIFY(QDir().mkpath(folder() + "/.thumbs"));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 1));
        QVERIFY(makeClip(folder() + "/KOLV0002.avi", 1));
        QImage frame(720, 576, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QVERIFY(frame.save(folder() + "/.thumbs/KOLV0001.jpg"));
        QVERIFY(frame.save(folder() + "/.thumbs/KOLV0002.jpg"));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0002.avi"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailDeleteImage"));
        answerBox("confirmation_trashcan_picture.png");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->textOf("lbl_CurrentFilenameandPath").endsWith("/KOLV0001.avi"), scaledMs(5000));
        QVERIFY(!QFile::exists(folder() + "/KOLV0002.avi"));
        QVERIFY(!QFile::exists(folder() + "/.thumbs/KOLV0002.jpg"));
        QVERIFY(QFile::exists(folder() + "/.thumbs/KOLV0001.jpg"));
        QVERIFY(readFile(textLog()).contains("[X] KOLV0002.avi\n"));
    }

    void aRenamedVideoKeepsItsFirstFrame()
    {
        layOutUnit();
        QVERIFY(QDir().mkpath(folder() + "/.thumbs"));
        QVERIFY(makeClip(folder() + "/KOLV0001.avi", 1));
        QImage frame(720, 576, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QVERIFY(frame.save(folder() + "/.thumbs/KOLV0001.jpg"));
        // Left behind by a deleted video of the new name.
        QImage stale(720, 576, QImage::Format_RGB32);
        stale.fill(Qt::blue);
        // The new name is already taken in ".thumbs", so the rename must replace this frame. Blue
        // makes it easy to tell from the video's own red one.
        QVERIFY(stale.save(folder() + "/.thumbs/Pipe.jpg"));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0001.avi"));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued", 5000));
        renameTo("Pipe");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder() + "/Pipe.avi"), scaledMs(5000));
        // The middle of the 720 x 576 frame, away from any edge.
        const QColor kept = QImage(folder() + "/.thumbs/Pipe.jpg").pixelColor(360, 288);
        QVERIFY2(kept.red() > 200 && kept.blue() < 60, "the renamed video's own first frame");
        QVERIFY(!QFile::exists(folder() + "/.thumbs/KOLV0001.jpg"));
    }

    void aRecordedNoteLiesBesideThePicture()
    {
        selectAmong(3, "KOLV0003.jpg", false);
        // Without a note the button offers recording. The same button later stops the recording
        // and plays the note, and its icon tells which comes next.
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailAnnotateRecordPlayPause").contains("btn_capture_active.png"));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotRecordingAudio", 5000));
        QVERIFY(!m_app->enabled("btn_menu_ThumbnailBack"));
        // Lets the note grow to about a second before it is stopped, so that there is a length to
        // measure and something to play.
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 1, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailAnnotateRecordPlayPause").contains("btn_play.png"));
        QVERIFY(m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QTRY_VERIFY_WITH_TIMEOUT(videoSeconds(folder() + "/KOLV0003.wav") > 0.5, scaledMs(5000));
        const QString headphones = m_unit->path("/sim/audio/headphones.wav");
        // Nothing has been played so far, so what the file holds later comes from this note.
        QVERIFY(!QFile::exists(headphones));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotAudioPlaying", 5000));
        QVERIFY(m_app->visible("pb_PlaybackIndicator"));
        QList<int> values;
        QVERIFY(sampleBarUntil("eStatePlaybackSnapshotAudioQueued", 10000, &values));
        QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
        // A bar that jumped from 0 to 100 would still be in order, so at least one value in
        // between is asked for.
        QVERIFY2(std::any_of(values.cbegin(), values.cend(), [](int v) { return v > 0 && v < 100; }), "the bar moved");
        QVERIFY(!m_app->visible("pb_PlaybackIndicator"));
        // The note was heard: the simulated microphone's tone, about as long
        // as the note once the headphones' file is complete.
        const double note = videoSeconds(folder() + "/KOLV0003.wav");
        // The headphones' file may be completed after the state has changed, so its length is
        // awaited and not compared at once.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(videoSeconds(headphones) - note) < 0.5, scaledMs(5000));
        QVERIFY2(peakSample(headphones) > 2000, "the headphones stayed silent");
    }

    // The length shown while a note records keeps up with it: never a whole
    // second behind (within a little for the look itself).
    void theNoteLengthKeepsUpWithTheNote()
    {
        selectAmong(3, "KOLV0003.jpg", false);
        QElapsedTimer recording;
        // Started before the click, so the measured time is never shorter than the note itself.
        // The allowance below makes up for the start.
        recording.start();
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotRecordingAudio", 5000));
        int behind = 0;
        while (recording.elapsed() < 3500) {
            // The time is taken before the look, so however long the answer takes, it is not held
            // against the unit.
            const qint64 looked = recording.elapsed();
            const int shown = recordingSecondsShown(*m_app);
            // Allows 600 ms. At 2700 ms the display must show 2 or more, as 2100 / 1000 gives 2;
            // at 1500 ms a 0 is still accepted.
            if (shown < (looked - 600) / 1000)
                ++behind;
            QTest::qWait(40);
        }
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        // Counted during the note but compared after it has been stopped, so the recording always
        // ends in the normal way.
        QCOMPARE(behind, 0);
    }

    // The card does not take the note's file (here a folder of its name is in
    // the way): the stop button still ends the note, the failure is shown and
    // no note is offered for playing.
    void aNoteTheCardDoesNotTakeCanBeStopped()
    {
        layOutUnit();
        fillFolder(3);
        // A folder with the note's name cannot be opened for writing, which makes the recorder
        // fail without a full or damaged card.
        QVERIFY(QDir().mkpath(folder() + "/KOLV0003.wav"));
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        waitForThePage();
        QVERIFY(touchThumbnail("KOLV0003.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotRecordingAudio", 5000));
        // The stop button is to be tested after the failure, so the recorder's own message is
        // awaited first.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->output().contains("audioFileSink: Could not open file"), scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        answerBox("confirmation_corrupt_sdcard.png");
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->enabled("btn_menu_ThumbnailBack"));
        // The icon must offer recording again and not playing, although something named
        // KOLV0003.wav exists.
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailAnnotateRecordPlayPause").contains("btn_capture_active.png"));
        QVERIFY(!m_app->visible("btn_menu_ThumbnailDeleteAudio"));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 5000));
        // The recorder is ready for the next note.
        QVERIFY(touchThumbnail("KOLV0002.jpg"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotRecordingAudio", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 1, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(videoSeconds(folder() + "/KOLV0002.wav") > 0.5, scaledMs(5000));
    }

    void aFullCardEndsTheNote()
    {
        selectAmong(3, "KOLV0003.jpg", false);
        QVERIFY(m_app->click("btn_menu_ThumbnailAnnotateRecordPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshotRecordingAudio", 5000));
        // The card fills up while the note is being recorded, and nobody presses stop: the unit
        // has to end the note by itself.
        QVERIFY(m_unit->unit().card("full"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(2500));
        answerBox("confirmation_disk_full.png");
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot", 5000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QVERIFY(m_app->enabled("btn_menu_ThumbnailBack"));
        // What was recorded up to then is kept.
        QVERIFY(QFile::exists(folder() + "/KOLV0003.wav"));
    }

    // Reports with a usable length give seconds, such as 1 * 60 + 23.45 = 83.45 or 2 * 3600 + 1 =
    // 7201. The others must give 0, the value for an unknown length.
    void theVideoLengthFromTheReport_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<float>("seconds");
        QTest::newRow("minutes and hundredths")
            << QByteArray("Input #0, avi, from 'KOLV0001.avi':\n  Duration: 00:01:23.45, start: 0.000000, bitrate: 5 kb/s\n")
            << 83.45f;
        QTest::newRow("hours") << QByteArray("  Duration: 02:00:01.00, start") << 7201.0f;
        QTest::newRow("no duration line") << QByteArray("KOLV0001.avi: Invalid data found when processing input\n") << 0.0f;
        QTest::newRow("unknown duration") << QByteArray("  Duration: N/A, bitrate: N/A\n") << 0.0f;
        // The report ends in the middle of the time, so the minutes present must not be taken for
        // a length.
        QTest::newRow("cut short") << QByteArray("  Duration: 00:01") << 0.0f;
        QTest::newRow("nothing") << QByteArray() << 0.0f;
        // Numbers that are no length of a video, and one too long for the playback to count.
        QTest::newRow("negative") << QByteArray("  Duration: -01:00:00.00, start") << 0.0f;
        QTest::newRow("not a number") << QByteArray("  Duration: nan:00:00.0, start") << 0.0f;
        QTest::newRow("infinite") << QByteArray("  Duration: inf:00:00.0, start") << 0.0f;
        QTest::newRow("beyond the playback's count") << QByteArray("  Duration: 1e30:00:00., start") << 0.0f;
    }
    void theVideoLengthFromTheReport()
    {
        QFETCH(QByteArray, report);
        QFETCH(float, seconds);
        // The tolerance leaves room for float rounding, which at 7201 has steps of about 0.0005. A
        // result that is not a number fails as well, since its comparison is false.
        QVERIFY(qAbs(videoDurationSeconds(report) - seconds) < 0.001f);
    }
};

// No window is opened in the test's own process, so it runs without a GUI application object. The
// windows belong to the application it drives.
QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
