// Capture on a running unit, driven as a person would: the card read after
// start, a still picture with its one-second pause, the capture mode, and a
// video recording from the first press to the finished file and its thumbnail.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/systemchecks.h"
#include "tests/support/timescale.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Bounding box of the white pixels of `region`.
QRect whiteIn(const QImage& picture, const QRect& region)
{
    QRect white;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(picture.pixel(x, y)) > 200)
                white |= QRect(x, y, 1, 1);
    return white;
}

// The median blue of the pixels of `region` that are not white: of what
// shows between the glyphs of a text there.
int blueBehindText(const QImage& picture, const QRect& region)
{
    QList<int> blue;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(picture.pixel(x, y)) <= 200)
                blue << qBlue(picture.pixel(x, y));
    if (blue.isEmpty())
        return -1;
    std::nth_element(blue.begin(), blue.begin() + blue.size() / 2, blue.end());
    return blue.at(blue.size() / 2);
}

}  // namespace

class TestCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;

    // Today's working folder on the card, as a path of this machine.
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QString logBase() const { return folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy"); }
    QByteArray eventLog() const { return readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")); }

    void startWithCardRead()
    {
        if (!m_app->startWithCardRead())
            QFAIL(m_app->output().constData());
    }

    // Starts a recording of the flat blue picture the camera shows without
    // signal, against which white text stands out, and chooses the
    // description "Blockage" while it runs.
    void recordBlockage()
    {
        QVERIFY(m_unit->unit().signal("off"));
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(m_app->click("btn_DamageCatelog"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("DamageCatelog"), scaledMs(5000));
        QVERIFY(m_app->act({"select", "listW_DamageCatelog", "Blockage"}));
        QVERIFY(m_app->click("btn_DamageCatelog_Confirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("none"), scaledMs(5000));
        QCOMPARE(m_app->textOf("lbl_DamageCatelogText"), QStringLiteral("Blockage"));
    }

    // The frame of the first recording at `at` seconds from its start, or
    // from its end when negative; null when it cannot be read.
    QImage recordedFrame(const char* at) const
    {
        const QString frame = folder() + "/frame.png";
        QFile::remove(frame);
        QProcess ffmpeg;
        const QString seek = QString::fromLatin1(at).startsWith('-') ? "-sseof" : "-ss";
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", seek, at, "-i", folder() + "/KOLV0001.avi", "-frames:v", "1", frame});
        ffmpeg.waitForFinished(20000);
        return QImage(frame).convertToFormat(QImage::Format_RGB32);
    }

private Q_SLOTS:
    void init()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_app = std::make_unique<RunningUnit>(m_unit->root(), KOLVA4_BINARY);
    }
    void cleanup()
    {
        m_app.reset();
        m_unit.reset();
    }

    // The card is read by the sixth call of the 200 ms check: never sooner
    // than a second after the application was launched.
    void cardIsReadAboutASecondAfterStart()
    {
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        startWithCardRead();
        QVERIFY2(sinceLaunch.elapsed() >= 1000, qPrintable(QString::number(sinceLaunch.elapsed())));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_CaptureModeSelect", "btn_menu_FolderOptions",
                                 "btn_tools_Format_Media", "btn_menu_UnmountMedia"})
            QVERIFY2(m_app->enabled(name), name);
        QVERIFY(QFileInfo(folder() + "/.thumbs").isDir());
        QVERIFY(readFile(logBase() + ".html").contains("</table>"));
        const WidgetView path = m_app->widget("lbl_CurrentFilenameandPath");
        QCOMPARE(path.text, QStringLiteral("...") + ("/100KOLVA/" + QDate::currentDate().toString("ddMMyyyy")).right(18));
        QVERIFY(path.visible);
    }

    // The pause runs on the unit's own one-second timer, started by the
    // press: it cannot end sooner after the press was sent than the timer's
    // accuracy (5 %) allows.
    void stillPictureWithItsPause()
    {
        startWithCardRead();
        QElapsedTimer sincePress;
        sincePress.start();
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(!m_app->enabled("frm_LiveMenuButtons_Left"));
        QString refused;
        QVERIFY(!m_app->control({"click", "btn_menu_Capture"}, &refused));
        QVERIFY2(refused.contains("disabled"), qPrintable(refused));
        QVERIFY(m_app->waitState("eStateCaptureWindowExit", 3000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->enabled("frm_LiveMenuButtons_Left"), scaledMs(3000));
        QVERIFY2(sincePress.elapsed() >= 950, qPrintable(QString::number(sincePress.elapsed())));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));

        QImageReader picture(folder() + "/KOLV0001.jpg");
        QCOMPARE(picture.format(), QByteArray("jpeg"));
        QCOMPARE(picture.size(), QSize(720, 600));
        QVERIFY(!QFileInfo::exists(folder() + "/KOLV0002.jpg"));
        QCOMPARE(readFile(logBase() + ".html").count("<a href=\"KOLV0001.jpg\">KOLV0001.jpg</a>"), 1);
        QCOMPARE(readFile(logBase() + ".txt").count("[+] KOLV0001.jpg\n"), 1);
        QCOMPARE(eventLog().count(",4,Capture button clicked - save still\n"), 1);
    }

    // Past KOLV9999 the names grow a digit; reading the folder again between
    // two pictures (the browser does) neither reuses a number nor touches the
    // picture already there.
    void picturesAfterNumber9999()
    {
        QVERIFY(QDir().mkpath(folder()));
        QImage old(720, 600, QImage::Format_RGB32);
        old.fill(Qt::darkCyan);
        QVERIFY(old.save(folder() + "/KOLV9999.jpg"));
        const QByteArray oldBytes = readFile(folder() + "/KOLV9999.jpg");
        startWithCardRead();
        // Taken once the one-second pause is over and live view is back.
        const auto takePicture = [this] {
            return m_app->click("btn_menu_Capture") && m_app->waitState("eStateCaptureWindowExit", 3000)
                && m_app->waitState("eStateLive", 3000);
        };
        QVERIFY(takePicture());
        QVERIFY(m_app->click("btn_menu_Thumbnails"));
        QVERIFY(m_app->waitState("eStatePlaybackThumbnailsSelectable", 10000));
        QVERIFY(m_app->click("btn_menu_ThumbnailBack"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QVERIFY(takePicture());

        const QByteArray first = readFile(folder() + "/KOLV10000.jpg");
        const QByteArray second = readFile(folder() + "/KOLV10001.jpg");
        for (const QByteArray& picture : {first, second}) {
            QBuffer bytes;
            bytes.setData(picture);
            QImageReader reader(&bytes);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(720, 600));
        }
        QCOMPARE(readFile(folder() + "/KOLV9999.jpg"), oldBytes);
        const QByteArray log = readFile(logBase() + ".txt");
        QCOMPARE(log.count("[+] KOLV10000.jpg\n"), 1);
        QCOMPARE(log.count("[+] KOLV10001.jpg\n"), 1);
    }

    void captureModeTwiceReturnsToStill()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QCOMPARE(m_app->iconOf("btn_menu_CaptureModeSelect"),
                 QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_video.png"));
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QCOMPARE(m_app->iconOf("btn_menu_CaptureModeSelect"),
                 QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_still.png"));
        QCOMPARE(m_app->state(), QStringLiteral("eStateLive"));
        const QByteArray events = eventLog();
        const qsizetype video = events.indexOf(",7,Capture mode changed button clicked - video\n");
        const qsizetype still = events.indexOf(",7,Capture mode changed button clicked - still\n");
        QVERIFY2(video >= 0 && still > video, events.constData());
        // Back in still mode the capture button takes a picture.
        QVERIFY(m_app->click("btn_menu_Capture"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder() + "/KOLV0001.jpg"), scaledMs(3000));
    }

    // A description chosen while recording: label, burnt into the frames,
    // both logs; moving the cable ten counts away clears it.
    void damageDescriptionWhileRecording()
    {
        recordBlockage();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 2, scaledMs(5000));
        QVERIFY(m_unit->unit().setBoard("cable", 10));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->textOf("lbl_DamageCatelogText"), QString(), scaledMs(3000));
        // Two more seconds of recording without the description.
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 5, scaledMs(6000));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));

        QVERIFY(readFile(logBase() + ".txt").contains("  [!] Blockage\n"));
        QVERIFY(eventLog().contains(",49,Blockage\n"));
        // Frames from while it was chosen show the description at the bottom
        // left; the last one, after the cable moved, no longer does.
        const auto whiteAtBottomLeft = [this](const char* at) {
            const QImage image = recordedFrame(at);
            int white = 0;
            for (int y = image.height() - 60; y < image.height(); ++y)
                for (int x = 0; x < 300 && x < image.width(); ++x)
                    white += qGray(image.pixel(x, y)) > 200;
            return image.isNull() ? -1 : white;
        };
        int withText = 0;
        for (const char* at : {"0.8", "1.2", "1.6", "2.0"})
            withText = qMax(withText, whiteAtBottomLeft(at));
        QVERIFY2(withText > 100, qPrintable(QString::number(withText)));
        const int afterClear = whiteAtBottomLeft("-0.3");
        QVERIFY2(afterClear >= 0 && afterClear < withText / 10, qPrintable(QString::number(afterClear)));
    }

    // While recording a blue picture, the description on the screen lies on
    // a dark band; in the file the clock ends inside the frame, and the
    // description's band darkens the picture above its glyphs.
    void burntInTextsFitAndStandOut()
    {
        recordBlockage();
        if (QTest::currentTestFailed())
            return;
        const QString shot = m_unit->root() + "/recording.png";
        QVERIFY(m_app->act({"screenshot", shot}));
        const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!screen.isNull());
        const QRect line = m_app->widget("lbl_DamageCatelogText").geometry;
        QVERIFY(whiteIn(screen, line).width() > 30);
        const int lineBlue = blueBehindText(screen, line);
        const int pictureBlue = blueBehindText(screen, line.translated(0, -3 * line.height()));
        QVERIFY2(pictureBlue > 200 && lineBlue < pictureBlue * 7 / 10,
                 qPrintable(QStringLiteral("%1 on the line, %2 above").arg(lineBlue).arg(pictureBlue)));

        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 2, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        const QImage frame = recordedFrame("1.2");
        QCOMPARE(frame.size(), QSize(720, 576));
        const QRect clock = whiteIn(frame, QRect(360, 0, 360, 40));
        QVERIFY2(clock.left() > 440 && clock.right() < 712,
                 qPrintable(QStringLiteral("clock from x %1 to %2").arg(clock.left()).arg(clock.right())));
        const QRect glyphs = whiteIn(frame, QRect(0, 540, 420, 36));
        QVERIFY(glyphs.width() > 30);
        const int aboveGlyphs = blueBehindText(frame, QRect(glyphs.left(), glyphs.top() - 4, glyphs.width(), 3));
        const int picture = blueBehindText(frame, QRect(260, 200, 200, 160));
        QVERIFY2(picture > 200 && aboveGlyphs < picture * 9 / 10,
                 qPrintable(QStringLiteral("%1 above the glyphs, %2 in the picture").arg(aboveGlyphs).arg(picture)));
    }

    // A recording whose camera fails as it starts leaves nothing on the card:
    // the log tells of no start and no stop, no empty file stays, and the
    // failure screen tells of the camera.
    void aRecordingThatNeverReachesTheCardIsNotLogged()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(m_unit->unit().camera("unplug"));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateVideoInputPipelineFailure", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->visible("lbl_BusyIcon"), scaledMs(10000));
        QCOMPARE(m_app->dialog(), QStringLiteral("none"));
        QVERIFY(!QFile::exists(folder() + "/KOLV0001.avi"));
        const QByteArray text = readFile(logBase() + ".txt");
        QVERIFY2(!text.contains("KOLV0001.avi"), text.constData());
    }

    // A card that takes no file: the corrupt-card notice, as for a still,
    // and live view afterwards.
    void aRecordingTheCardDoesNotTakeIsTold()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(m_app->click("btn_menu_Capture"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->dialog(), QStringLiteral("ConfirmationBox"), scaledMs(10000));
        QVERIFY(m_app->iconOf("lbl_MainIcon").endsWith("/confirmation_corrupt_sdcard.png"));
        QVERIFY(m_app->click("btn_Confirm"));
        QVERIFY(m_app->waitState("eStateLive", 5000));
        QCOMPARE(m_app->iconOf("btn_menu_Capture"), QStringLiteral(":/MyGraphicResources/graphics/btn_capture_active.png"));
    }

    void videoOfThreeSeconds()
    {
        startWithCardRead();
        QVERIFY(m_app->click("btn_menu_CaptureModeSelect"));
        // The recording lies between the press that starts it and the file
        // being finished after the one that stops it.
        QElapsedTimer recording;
        recording.start();
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QCOMPARE(m_app->iconOf("btn_menu_Capture"), QStringLiteral(":/MyGraphicResources/graphics/btn_stop.png"));
        QVERIFY(m_app->visible("frm_VideoLengthIndicator"));
        QVERIFY(m_app->visible("btn_DamageCatelog"));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_Tools", "btn_menu_CaptureModeSelect"})
            QVERIFY2(!m_app->enabled(name), name);
        // The length counts up to three seconds.
        for (int seconds = 1; seconds <= 3; ++seconds)
            QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= seconds, scaledMs(3000));
        // The file trails the screen: more than two and a half seconds of
        // frames (at 25 a second) are on the card.
        QTRY_VERIFY_WITH_TIMEOUT(videoFrames(folder() + "/KOLV0001.avi") > 63, scaledMs(5000));

        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        // The sources stamp what they capture until the end of stream reaches
        // them, after the stop press: the file ends no later than it is finished.
        const double longest = recording.elapsed() / 1000.0;
        // Three seconds shown, and no more than the time the recording ran.
        const double seconds = videoSeconds(folder() + "/KOLV0001.avi");
        QVERIFY2(seconds > 2.5 && seconds <= longest,
                 qPrintable(QStringLiteral("%1 s of at most %2 s").arg(seconds).arg(longest)));
        QImageReader thumbnail(folder() + "/.thumbs/KOLV0001.jpg");
        QCOMPARE(thumbnail.format(), QByteArray("jpeg"));
        QCOMPARE(thumbnail.size(), QSize(720, 576));

        const QByteArray text = readFile(logBase() + ".txt");
        const qsizetype start = text.indexOf("|-- KOLV0001.avi\n");
        const qsizetype stop = text.indexOf("--| KOLV0001.avi\n");
        QVERIFY2(start >= 0 && stop > start, text.constData());
        const QByteArray page = readFile(logBase() + ".html");
        QVERIFY(page.indexOf("start.png") >= 0 && page.indexOf("stop.png") > page.indexOf("start.png"));
        const QByteArray events = eventLog();
        QVERIFY(events.indexOf(",4,Capture button clicked - start movie\n") >= 0);
        QVERIFY(events.indexOf(",4,Capture button clicked - stop movie\n") > events.indexOf("start movie"));

        QCOMPARE(m_app->iconOf("btn_menu_Capture"), QStringLiteral(":/MyGraphicResources/graphics/btn_capture_active.png"));
        QVERIFY(!m_app->visible("frm_VideoLengthIndicator"));
        QVERIFY(!m_app->visible("btn_DamageCatelog"));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_Tools", "btn_menu_CaptureModeSelect"})
            QVERIFY2(m_app->enabled(name), name);
        QVERIFY(m_unit->commandsLog().contains("sync"));

        // The next recording takes the next number.
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLiveSavingMovie", 3000));
        QTRY_VERIFY_WITH_TIMEOUT(recordingSecondsShown(*m_app) >= 1, scaledMs(3000));
        QTRY_VERIFY_WITH_TIMEOUT(videoFrames(folder() + "/KOLV0002.avi") > 13, scaledMs(5000));
        QVERIFY(m_app->click("btn_menu_Capture"));
        QVERIFY(m_app->waitState("eStateLive", 10000));
        QVERIFY(videoSeconds(folder() + "/KOLV0002.avi") > 0.5);
        // Live view came back after each recording, and only then.
        QCOMPARE(m_app->cameraPipelinesUntilQuit(), QStringLiteral("0 4 0 4 0"));
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
