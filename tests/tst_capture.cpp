// Capture on a running unit, driven as a person would: the card read after
// start, a still picture with its one-second pause, the capture mode, and a
// video recording from the first press to the finished file and its thumbnail.

#include "tests/support/probe.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <memory>

class TestCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<RunningUnit> m_app;
    QByteArray m_output;

    QString widget(const char* name) { return m_app->ask({"widget", name}); }
    bool enabled(const char* name) { return widget(name).contains(" enabled=1 "); }
    QString textOf(const char* name) { return widget(name).section(QStringLiteral("text=\""), 1).section('"', 0, 0); }
    QString iconOf(const char* name) { return widget(name).section(QStringLiteral("icon=\""), 1).section('"', 0, 0); }
    QString state() { return m_app->ask({"state"}).section(' ', 0, 0); }
    bool waitState(const char* state, int ms) { return m_app->control({"wait-state", state, QString::number(ms)}); }

    // Today's working folder on the card, as a path of this machine.
    QString folder() const
    {
        return m_unit->path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + QDate::currentDate().toString("ddMMyyyy"));
    }
    QString logBase() const { return folder() + QLatin1Char('/') + QDate::currentDate().toString("ddMMyyyy"); }
    QByteArray eventLog() const { return readFile(m_unit->path("/home/root/kolva4_app/eventlog.csv")); }
    // What the application printed so far; the process hands each part out once.
    QByteArray output()
    {
        m_output += m_app->output();
        return m_output;
    }
    // The modes of the camera pipelines built, in order, once the application
    // has ended and its buffered output is all there.
    QString pipelinesBuiltUntilQuit()
    {
        m_app->control({"quit"});
        if (!m_app->waitForExit())
            return QStringLiteral("still running");
        QStringList modes;
        const QByteArray marker = "[CREATED][PLAYING] mode ";
        const QByteArray all = output();
        for (qsizetype at = all.indexOf(marker); at >= 0; at = all.indexOf(marker, at + 1))
            modes << QString::fromLatin1(all.mid(at + marker.size(), 1));
        return modes.join(QLatin1Char(' '));
    }

    void startWithCardRead()
    {
        if (!m_app->start())
            QFAIL(output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(enabled("btn_menu_Capture"), 5000);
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
        m_output.clear();
    }

    void cardIsReadAboutASecondAfterStart()
    {
        QElapsedTimer sinceStart;
        sinceStart.start();
        startWithCardRead();
        QVERIFY2(sinceStart.elapsed() < 4000, qPrintable(QString::number(sinceStart.elapsed())));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_CaptureModeSelect", "btn_menu_FolderOptions",
                                 "btn_tools_Format_Media", "btn_menu_UnmountMedia"})
            QVERIFY2(enabled(name), name);
        QVERIFY(QFileInfo(folder() + "/.thumbs").isDir());
        QVERIFY(readFile(logBase() + ".html").contains("</table>"));
        const QString shown = textOf("lbl_CurrentFilenameandPath");
        QCOMPARE(shown, QStringLiteral("...") + ("/100KOLVA/" + QDate::currentDate().toString("ddMMyyyy")).right(18));
        QVERIFY(widget("lbl_CurrentFilenameandPath").startsWith("visible=1"));
    }

    void stillPictureWithItsPause()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QElapsedTimer pause;
        pause.start();
        QVERIFY(!enabled("frm_LiveMenuButtons_Left"));
        QString refused;
        QVERIFY(!m_app->control({"click", "btn_menu_Capture"}, &refused));
        QVERIFY2(refused.contains("disabled"), qPrintable(refused));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("frm_LiveMenuButtons_Left"), 3000);
        QVERIFY2(pause.elapsed() >= 900, qPrintable(QString::number(pause.elapsed())));
        QCOMPARE(state(), QStringLiteral("eStateLive"));

        QImageReader picture(folder() + "/KOLV0001.jpg");
        QCOMPARE(picture.format(), QByteArray("jpeg"));
        QCOMPARE(picture.size(), QSize(720, 600));
        QVERIFY(!QFileInfo::exists(folder() + "/KOLV0002.jpg"));
        QCOMPARE(readFile(logBase() + ".html").count("<a href=\"KOLV0001.jpg\">KOLV0001.jpg</a>"), 1);
        QCOMPARE(readFile(logBase() + ".txt").count("[+] KOLV0001.jpg\n"), 1);
        QCOMPARE(eventLog().count(",4,Capture button clicked - save still\n"), 1);
    }

    void captureModeTwiceReturnsToStill()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_CaptureModeSelect"}));
        QCOMPARE(iconOf("btn_menu_CaptureModeSelect"), QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_video.png"));
        QVERIFY(m_app->control({"click", "btn_menu_CaptureModeSelect"}));
        QCOMPARE(iconOf("btn_menu_CaptureModeSelect"), QStringLiteral(":/MyGraphicResources/graphics/btn_capturemode_still.png"));
        QCOMPARE(state(), QStringLiteral("eStateLive"));
        const QByteArray events = eventLog();
        const qsizetype video = events.indexOf(",7,Capture mode changed button clicked - video\n");
        const qsizetype still = events.indexOf(",7,Capture mode changed button clicked - still\n");
        QVERIFY2(video >= 0 && still > video, events.constData());
        // Back in still mode the capture button takes a picture.
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder() + "/KOLV0001.jpg"), 3000);
    }

    // A description chosen while recording: label, burnt into the frames,
    // both logs; moving the cable ten counts away clears it.
    void damageDescriptionWhileRecording()
    {
        // A flat blue picture without signal lets the white overlay text stand out.
        QVERIFY(m_unit->unit().signal("off"));
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_CaptureModeSelect"}));
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        QVERIFY(m_app->control({"click", "btn_DamageCatelog"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("DamageCatelog"), 5000);
        QVERIFY(m_app->control({"select", "listW_DamageCatelog", "Blockage"}));
        QVERIFY(m_app->control({"click", "btn_DamageCatelog_Confirm"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->ask({"dialog"}), QStringLiteral("none"), 5000);
        QCOMPARE(textOf("lbl_DamageCatelogText"), QStringLiteral("Blockage"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_VideoLengthIndicator"), QStringLiteral("00:00:02"), 5000);
        QVERIFY(m_unit->unit().setBoard("cable", 10));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_DamageCatelogText"), QString(), 3000);
        // Two more seconds of recording without the description.
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_VideoLengthIndicator"), QStringLiteral("00:00:05"), 6000);
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 10000));

        QVERIFY(readFile(logBase() + ".txt").contains("  [!] Blockage\n"));
        QVERIFY(eventLog().contains(",49,Blockage\n"));
        // Frames from while it was chosen show the description at the bottom
        // left; the last one, after the cable moved, no longer does.
        const auto whiteAtBottomLeft = [this](const char* at) {
            const QString frame = folder() + "/frame.png";
            QFile::remove(frame);
            QProcess ffmpeg;
            const QString seek = QString::fromLatin1(at).startsWith('-') ? "-sseof" : "-ss";
            ffmpeg.start("ffmpeg", {"-v", "error", "-y", seek, at, "-i", folder() + "/KOLV0001.avi", "-frames:v", "1", frame});
            ffmpeg.waitForFinished(20000);
            const QImage image(frame);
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

    void videoOfThreeSeconds()
    {
        startWithCardRead();
        QVERIFY(m_app->control({"click", "btn_menu_CaptureModeSelect"}));
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        QCOMPARE(iconOf("btn_menu_Capture"), QStringLiteral(":/MyGraphicResources/graphics/btn_stop.png"));
        QVERIFY(widget("frm_VideoLengthIndicator").startsWith("visible=1"));
        QVERIFY(widget("btn_DamageCatelog").startsWith("visible=1"));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_Tools", "btn_menu_CaptureModeSelect"})
            QVERIFY2(!enabled(name), name);
        for (const char* length : {"00:00:01", "00:00:02", "00:00:03"})
            QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_VideoLengthIndicator"), QString::fromLatin1(length), 3000);

        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 10000));
        const QString video = folder() + "/KOLV0001.avi";
        const double seconds = videoSeconds(video);
        QVERIFY2(seconds > 2.5 && seconds < 6, qPrintable(QString::number(seconds)));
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

        QCOMPARE(iconOf("btn_menu_Capture"), QStringLiteral(":/MyGraphicResources/graphics/btn_capture_active.png"));
        QVERIFY(widget("frm_VideoLengthIndicator").startsWith("visible=0"));
        QVERIFY(widget("btn_DamageCatelog").startsWith("visible=0"));
        for (const char* name : {"btn_menu_Thumbnails", "btn_menu_Tools", "btn_menu_CaptureModeSelect"})
            QVERIFY2(enabled(name), name);
        QVERIFY(m_unit->commandsLog().contains("sync"));

        // The next recording takes the next number.
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLiveSavingMovie", 3000));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("lbl_VideoLengthIndicator"), QStringLiteral("00:00:01"), 3000);
        QVERIFY(m_app->control({"click", "btn_menu_Capture"}));
        QVERIFY(waitState("eStateLive", 10000));
        QVERIFY(videoSeconds(folder() + "/KOLV0002.avi") > 0.5);
        // Live view came back after each recording, and only then.
        QCOMPARE(pipelinesBuiltUntilQuit(), QStringLiteral("0 4 0 4 0"));
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
