// The picture editor on a running unit, as an operator uses it: a picture
// chosen in the browser, a colour picked, an arrow drawn with a drag and saved;
// leaving with unsaved mark-up; the editor opened on a paused video.

#include "tests/support/mediafixtures.h"
#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Runs the application on a simulated unit and works its picture editor through named widgets,
// waiting for the named state or dialog a step leads to. startWith() comes first in each test: it
// fills today's folder, starts the application and leaves it on the browser's page, where
// openInTheEditor() begins. Results are judged from outside, by the files in that folder and the
// colours of single pixels in a saved picture. The helpers return false at the first step that
// fails, so the QVERIFY around them ends the test there. cleanup() takes the application down
// before the unit it runs on.
const QColor kPicture(0, 128, 128);
const QColor kOrange(255, 133, 27);

// Compares channel by channel, since JPEG does not give back exact colours. The colours told apart
// here stay far outside the tolerance: kPicture and black differ by 128 in green, kOrange and
// kPicture by 255 in red.
bool near(QColor a, QColor b)
{
    constexpr int kJpegTolerance = 40;
    return qAbs(a.red() - b.red()) <= kJpegTolerance && qAbs(a.green() - b.green()) <= kJpegTolerance
        && qAbs(a.blue() - b.blue()) <= kJpegTolerance;
}

}  // namespace

class TestMarkupScenario : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    // Works on the root of m_unit, so it is declared after it: members are destroyed in reverse
    // order, and the application goes first.
    std::unique_ptr<RunningUnit> m_app;

    // Waits for a dialog by its name; "none" waits until no dialog is open. False when the time
    // limit passes first.
    bool waitDialog(const QString& name)
    {
        return QTest::qWaitFor([&] { return m_app->dialog() == name; }, scaledMs(5000));
    }
    // The folder's place under the simulated root, so m_unit must exist. The date is in day,
    // month, year order: 17 December 2026 gives 17122026.
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    // Lists files of whatever kind, not pictures alone; a test that counts pictures filters the
    // names.
    QStringList filesOfTheFolder() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    // The unit with `pictures` (or a video `clip`) in today's folder, on the browser's page.
    bool startWith(const QStringList& pictures, const QString& clip = QString())
    {
        m_unit = std::make_unique<SimFixture>();
        if (!m_unit->isValid() || !QDir().mkpath(folder()))
            return false;
        // The tests' pixel positions count on this size, and the single colour makes whatever the
        // editor draws stand out.
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(kPicture);
        for (const QString& name : pictures) {
            // QImage takes the format from the name's suffix, so a name in `pictures` needs an
            // image suffix.
            if (!picture.save(folder() + QLatin1Char('/') + name))
                return false;
        }
        if (!clip.isEmpty() && !makeClip(folder() + QLatin1Char('/') + clip, 4))
            return false;
        // Started only after the folder is filled, so the pictures are there when the card is
        // read.
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
        if (!m_app->startWithCardRead())
            return false;
        if (!m_app->click("btn_menu_Thumbnails") || !m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000))
            return false;
        // The camera's last picture leaves the screen once its pipeline has stopped.
        return QTest::qWaitFor([&] { return !m_app->visible("displayPlane"); }, scaledMs(5000));
    }
    // Starts from the browser's page and goes by way of the single picture's view, whose edit
    // button opens the editor. Each wait keeps the next click from coming before its button's
    // state is reached.
    bool openInTheEditor(const QString& name)
    {
        return m_app->act({"select", "listW_ThumbnailViewer", name}) && m_app->waitState("eStatePlaybackSnapshot")
            && m_app->click("btn_menu_ThumbnailEditImage") && m_app->waitState("eStatePlaybackEditImage");
    }
    // An arrow across the middle of the picture; the editor's view lies at
    // x 80 of the screen, so it runs from (220, 300) to (420, 300) of the picture.
    bool drawArrow()
    {
        // Screen x 300 less 80 is 220 and 500 less 80 is 420; y is the same in both. The middle of
        // that line, (320, 300), is the pixel the tests look at.
        return m_app->click("btn_menu_ThumbnailImageEditArrow") && m_app->waitState("eStatePlaybackEditAddArrow")
            && m_app->act({"drag", "300", "300", "500", "300"});
    }
    // `answer` is the button to click: btn_Confirm saves, btn_Cancel discards. The box's name does
    // not tell which question it asks, so the icon is checked before the answer is given.
    bool backAnsweringTheSaveQuestion(const char* answer)
    {
        return m_app->click("btn_menu_ThumbnailImageEditBack") && waitDialog(QStringLiteral("ConfirmationBox"))
            && m_app->iconOf("lbl_MainIcon").contains("confirmation_save_picture.png") && m_app->click(answer)
            && waitDialog(QStringLiteral("none"));
    }

private Q_SLOTS:
    // QtTest calls this after each test and each data row, failed ones too, so a pointer may still
    // be null here; reset() allows that.
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // The time of day goes before the last dot only.
    void theMarkedUpPictureIsANewFileBesideItsSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("savedPattern");
        // The anchors let nothing stand around the name, and the six digits are the time: saved at
        // 09:30:15, the copy is KOLV0002_093015.jpg.
        QTest::newRow("camera's name") << "KOLV0002.jpg" << R"(^KOLV0002_\d{6}\.jpg$)";
        QTest::newRow("several dots") << "Manhole 3.north.v2.jpg" << R"(^Manhole 3\.north\.v2_\d{6}\.jpg$)";
    }
    void theMarkedUpPictureIsANewFileBesideItsSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, savedPattern);
        QVERIFY(startWith({QStringLiteral("KOLV0001.jpg"), source}));
        const QByteArray untouched = readFile(folder() + QLatin1Char('/') + source);
        // Taken with the application already running, so that files it made while starting do not
        // count as new ones later.
        const QStringList before = filesOfTheFolder();
        QVERIFY(openInTheEditor(source));

        // The colour is chosen before the arrow is drawn and takes effect with btn_Confirm. The
        // tests that skip this step expect a black arrow.
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditColor"));
        QVERIFY(waitDialog(QStringLiteral("ColorPicker")));
        QVERIFY(m_app->click("btn_ColorPicker_Orange"));
        QVERIFY(m_app->click("btn_Confirm"));
        QVERIFY(waitDialog(QStringLiteral("none")));
        QVERIFY(drawArrow());
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditSave"));
        // Seeing the save state first and the editor's state after it means the save has ended
        // before the folder is listed.
        QVERIFY(m_app->waitState("eStatePlaybackEditSaveImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage"));

        QStringList added = filesOfTheFolder();
        for (const QString& name : before)
            added.removeOne(name);
        // Counts files of all kinds: the save may add the picture and nothing else.
        QCOMPARE(added.size(), 1);
        QVERIFY2(QRegularExpression(savedPattern).match(added.first()).hasMatch(), qPrintable(added.first()));
        QCOMPARE(readFile(folder() + QLatin1Char('/') + source), untouched);
        QImageReader reader(folder() + QLatin1Char('/') + added.first());
        // Asked before read(), because QImageReader gives no format once the image has been read.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage saved = reader.read();
        QCOMPARE(saved.size(), QSize(720, 600));
        // On the arrow's line, then 100 pixels above it and far off in a corner: the arrow has the
        // picked colour and the rest keeps the picture's.
        QVERIFY(near(saved.pixelColor(320, 300), kOrange));
        QVERIFY(near(saved.pixelColor(320, 200), kPicture));
        QVERIFY(near(saved.pixelColor(100, 500), kPicture));

        // Saved: back leaves without a question and shows the source again.
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot"));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        // Compares at most the last 18 characters, so a label that shows only the end of a long
        // name passes. KOLV0002.jpg has 12 and is compared whole; of the 22 in the other name "ole
        // 3.north.v2.jpg" is left.
        QVERIFY(m_app->textOf("lbl_CurrentFilenameandPath").endsWith(source.right(18)));
        QVERIFY(m_app->visible("labelInputVideo"));
        QVERIFY(m_app->visible("btn_menu_ThumbnailEditImage"));
        QVERIFY(!m_app->visible("gv_MainView"));
        // The page holds the new file.
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable"));
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", added.first()}));
    }

    void unsavedMarkUpIsDiscardedOnNo()
    {
        QVERIFY(startWith({QStringLiteral("KOLV0001.jpg")}));
        QVERIFY(openInTheEditor(QStringLiteral("KOLV0001.jpg")));
        QVERIFY(drawArrow());
        QVERIFY(backAnsweringTheSaveQuestion("btn_Cancel"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot"));
        // A saved copy would end in .jpg too and make the list longer, so equality shows that none
        // was written.
        QCOMPARE(filesOfTheFolder().filter(QStringLiteral(".jpg")), QStringList{QStringLiteral("KOLV0001.jpg")});
        // The discarded edit does not ask again.
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage"));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot"));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
    }

    void unsavedMarkUpIsSavedOnYes()
    {
        QVERIFY(startWith({QStringLiteral("KOLV0001.jpg")}));
        QVERIFY(openInTheEditor(QStringLiteral("KOLV0001.jpg")));
        QVERIFY(drawArrow());
        QVERIFY(backAnsweringTheSaveQuestion("btn_Confirm"));
        QVERIFY(m_app->waitState("eStatePlaybackSnapshot"));
        const QStringList saved = filesOfTheFolder().filter(QRegularExpression(R"(^KOLV0001_\d{6}\.jpg$)"));
        QCOMPARE(saved.size(), 1);
        // No colour was picked in this test, so the arrow is in the editor's starting colour,
        // black.
        QVERIFY(near(QImage(folder() + QLatin1Char('/') + saved.first()).pixelColor(320, 300), Qt::black));
    }

    // A computer plugged in while mark-up is unsaved: the mark-up is kept as a
    // copy, as yes to the save question would keep it, before the card goes.
    void unsavedMarkUpIsKeptWhenAHostTakesTheCard()
    {
        QVERIFY(startWith({QStringLiteral("KOLV0001.jpg")}));
        QVERIFY(openInTheEditor(QStringLiteral("KOLV0001.jpg")));
        QVERIFY(drawArrow());
        QVERIFY(m_unit->unit().usb("attach"));
        QVERIFY(m_app->waitState("eStateUsbActive", 10000));
        const QStringList saved = filesOfTheFolder().filter(QRegularExpression(R"(^KOLV0001_\d{6}\.jpg$)"));
        QCOMPARE(saved.size(), 1);
        QVERIFY(near(QImage(folder() + QLatin1Char('/') + saved.first()).pixelColor(320, 300), Qt::black));
        const QStringList commands = m_unit->commandsLog();
        // The last sync must be followed at once by the command that offers the card to the host,
        // so the copy is flushed before the card goes. lastIndexOf() gives -1 without a sync, and
        // value() an empty string past the end; both fail the check.
        const qsizetype sync = commands.lastIndexOf(QStringLiteral("sync"));
        QVERIFY2(sync > 0 && commands.value(sync + 1).startsWith("modprobe g_mass_storage"), qPrintable(commands.join(" | ")));
        QVERIFY(m_unit->unit().usb("detach"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
    }

    // A text from the damage catalogue is placed where the picture is touched.
    void aCatalogueTextLandsAtTheTouch()
    {
        QVERIFY(startWith({QStringLiteral("KOLV0001.jpg")}));
        QVERIFY(openInTheEditor(QStringLiteral("KOLV0001.jpg")));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditText"));
        QVERIFY(waitDialog(QStringLiteral("DamageCatelog")));
        QVERIFY(m_app->act({"select", "listW_DamageCatelog", "Blockage"}));
        QVERIFY(m_app->click("btn_DamageCatelog_Confirm"));
        QVERIFY(waitDialog(QStringLiteral("none")));
        // The picture's (400, 250).
        QVERIFY(m_app->act({"tap", "480", "250"}));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditSave"));
        QVERIFY(m_app->waitState("eStatePlaybackEditSaveImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage"));
        const QStringList saved = filesOfTheFolder().filter(QRegularExpression(R"(^KOLV0001_\d{6}\.jpg$)"));
        QCOMPARE(saved.size(), 1);
        const QImage picture(folder() + QLatin1Char('/') + saved.first());
        // Counts the nearly black pixels of an area. QRect's bottom() and right() are its last row
        // and column, hence <=: QRect(400, 250, 160, 50) covers x 400 to 559 and y 250 to 299.
        const auto inkIn = [&](const QRect& area) {
            int ink = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    ink += near(picture.pixelColor(x, y), Qt::black) ? 1 : 0;
            }
            return ink;
        };
        QVERIFY2(inkIn(QRect(400, 250, 160, 50)) > 200, "the text right of and below the touch");
        // No ink may lie in rows 0 to 239, in rows 310 to 599, or left of x 390 in the rows
        // between, which leaves a margin of ten pixels round the touch.
        QCOMPARE(inkIn(QRect(0, 0, 720, 240)), 0);
        QCOMPARE(inkIn(QRect(0, 310, 720, 290)), 0);
        QCOMPARE(inkIn(QRect(0, 240, 390, 70)), 0);
    }

    // Back from the editor opened on a paused video frame returns to the paused video.
    void theEditorOnAPausedVideoReturnsToIt()
    {
        QVERIFY(startWith({}, QStringLiteral("KOLV0001.avi")));
        QVERIFY(m_app->act({"select", "listW_ThumbnailViewer", "KOLV0001.avi"}));
        QVERIFY(m_app->waitState("eStatePlaybackMovieQueued"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePlaying"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused"));
        QVERIFY(m_app->click("btn_menu_ThumbnailEditImage"));
        QVERIFY(m_app->waitState("eStatePlaybackEditImage"));
        QVERIFY(m_app->click("btn_menu_ThumbnailImageEditBack"));
        // The editor was entered from the paused state, so back leads there and not to
        // eStatePlaybackSnapshot as it does for a picture.
        QVERIFY(m_app->waitState("eStatePlaybackMoviePaused"));
        QVERIFY(m_app->iconOf("btn_menu_ThumbnailVideoPlayPause").contains("btn_play.png"));
        QVERIFY(m_app->click("btn_menu_ThumbnailVideoPlayPause"));
        // Playing on after a pause has a state of its own, apart from the
        // eStatePlaybackMoviePlaying of the first start.
        QVERIFY(m_app->waitState("eStatePlaybackMovieResumePlaying"));
    }
};

QTEST_GUILESS_MAIN(TestMarkupScenario)
#include "tst_markupscenario.moc"
