// The test support's reading of the unit's widget replies: the quoted text
// and picture with their escapes, and replies that are not a widget's; and the
// sanitizer reports of the application, which fail the test that drives it.

#include "tests/support/runningunit.h"
#include "tests/support/sanitizerreport.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Set, this executable runs DriveStandIn instead of its own tests.
constexpr char kDriveStandIn[] = "KOLVA_DRIVE_STAND_IN";

// The samples end without a line feed, because the expected results compare the text up to its
// very last character. The separator in the first line is not part of what the reader returns.
const QByteArray kAddressReport = "=================================================================\n"
                                  "==4711==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
                                  "READ of size 4 at 0x602000000010 thread T0\n"
                                  "    #0 0x55d0c0 in FrameSlot::read media/frameslot.cpp:42\n"
                                  "    #1 0x55d1c0 in main app/main.cpp:12";
// This kind has no header line: the source position comes first and belongs to the report, so a
// reader that starts at "runtime error" would lose it.
const QByteArray kUndefinedReport = "media/frameslot.cpp:42:17: runtime error: signed integer overflow: "
                                    "2147483647 + 1 cannot be represented in type 'int'\n"
                                    "    #0 0x55d0c0 in FrameSlot::publish media/frameslot.cpp:42";
// The header here carries no process number in front, so the report has to be found by WARNING and
// the sanitizer's name.
const QByteArray kThreadReport = "==================\n"
                                 "WARNING: ThreadSanitizer: data race (pid=4711)\n"
                                 "  Write of size 8 at 0x7b0400000000 by thread T2:\n"
                                 "    #0 FrameSlot::publish media/frameslot.cpp:42";
const QByteArray kLeakReport = "=================================================================\n"
                               "==4711==ERROR: LeakSanitizer: detected memory leaks\n"
                               "Direct leak of 64 byte(s) in 1 object(s) allocated from:\n"
                               "    #0 0x7f00 in operator new(unsigned long)\n"
                               "    #1 0x55d0c0 in Recorder::start media/pipeline.cpp:80";

}  // namespace

// Drives the stand-in application of KOLVA_STAND_IN as any scenario test drives
// kolva4; run by TestTestSupport as a process of its own, which fails or passes
// by the stand-in's report alone.
class DriveStandIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Nothing here looks at a report: RunningUnit itself has to fail the test. It is a local
    // object, so the application is ended while this function still runs, and a report printed at
    // quit still counts against it. The directory is declared first and outlives the application.
    void startAndWait()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        RunningUnit app(root.path(), qEnvironmentVariable("KOLVA_STAND_IN"));
        QVERIFY(app.start());
        QVERIFY(app.waitState("eStateLive"));
    }
};

// The parsers are tested directly on fixed text. The effect of a report on a test needs a real
// failing test, which would count against this run, so it is produced in a child process started
// from this same executable.
class TestTestSupport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A reply that breaks off or cannot be read gives a view with every field at its default, even
    // when its first fields were fine: several rejected rows begin with visible=1 and still expect
    // false.
    void widgetReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("plain") << "visible=1 enabled=0 text=\"0/10\" icon=\":/graphics/a.png\" geometry=0,0,800,600" << true
                               << true << false << "0/10" << ":/graphics/a.png" << QRect(0, 0, 800, 600);
        // The text ends in an escaped backslash directly before the closing quote. A parser that
        // looks only at the character before a quote would take that quote for an escaped one and
        // read on into the icon.
        QTest::newRow("quotes, backslashes and a line feed")
            << "visible=0 enabled=1 text=\"say \\\"hi\\\"\\nC:\\\\dir\\\\\" icon=\"\" geometry=-5,24,720,576" << true << false
            << true << "say \"hi\"\nC:\\dir\\" << QString() << QRect(-5, 24, 720, 576);
        // The text holds an escaped quote followed by icon=, so searching for the next field's
        // name would cut the text after its first letter.
        QTest::newRow("a text that reads like the next field")
            << "visible=1 enabled=1 text=\"a\\\" icon=\\\"b\" icon=\":/c \\\"d\\\".png\" geometry=1,2,3,4" << true << true << true
            << "a\" icon=\"b" << ":/c \"d\".png" << QRect(1, 2, 3, 4);
        QTest::newRow("a refusal") << "no widget btn_nothing" << false << false << false << QString() << QString() << QRect();
        // The last quote is escaped, so the text is never closed.
        QTest::newRow("cut short in the text") << "visible=1 enabled=1 text=\"abc\\\"" << false << false << false << QString()
                                               << QString() << QRect();
        // Only the quote, the backslash and n may follow a backslash; the t makes the whole reply
        // unreadable instead of being passed through.
        QTest::newRow("an unknown escape") << "visible=1 enabled=1 text=\"a\\tb\" icon=\"\" geometry=0,0,1,1" << false << false
                                           << false << QString() << QString() << QRect();
        QTest::newRow("three numbers of geometry") << "visible=1 enabled=1 text=\"\" icon=\"\" geometry=0,0,1" << false
                                                   << false << false << QString() << QString() << QRect();
    }
    void widgetReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        QFETCH(QRect, geometry);
        const WidgetView view = parseWidgetReply(reply);
        QCOMPARE(view.found, found);
        QCOMPARE(view.visible, visible);
        QCOMPARE(view.enabled, enabled);
        QCOMPARE(view.text, text);
        QCOMPARE(view.icon, icon);
        QCOMPARE(view.geometry, geometry);
    }

    // The running unit's own reply: a file name with quotes, a backslash and
    // a line feed shown on the selected file's line reads back as it is.
    void aRunningUnitsReplyReadsBack()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        const QString folder = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/") + today);
        // Holds each of the three characters that the reply has to escape. The picture is saved
        // before the application starts, so it is there when the card is read.
        const QString name = QStringLiteral("a \"b\" \\c\nd.jpg");
        QVERIFY(QDir().mkpath(folder));
        QImage picture(720, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(folder + QLatin1Char('/') + name, "JPG"));
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY2(app.start(), app.output().constData());
        // The button is enabled some time after the start, so the test waits for it before
        // clicking.
        QTRY_VERIFY_WITH_TIMEOUT(app.enabled("btn_menu_Thumbnails"), scaledMs(5000));
        QVERIFY(app.click("btn_menu_Thumbnails"));
        QVERIFY(app.waitState("eStatePlaybackThumbnailsSelectable", 10000));
        // The camera's picture leaves the screen once its pipeline has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!app.visible("displayPlane"), scaledMs(5000));
        // The name is handed over as one argument with its line feed and quotes, just as it is on
        // the disk.
        QVERIFY(app.act({"select", "listW_ThumbnailViewer", name}));
        QVERIFY(app.waitState("eStatePlaybackSnapshot"));
        const WidgetView line = app.widget("lbl_CurrentFilenameandPath");
        QVERIFY(line.found && line.visible);
        // The line shows the path as well, so only its end is compared; the slash makes sure that
        // the whole name is matched.
        QVERIFY2(line.text.endsWith(QLatin1Char('/') + name), qPrintable(line.text));
    }

    void firstReport_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("report");
        // The application's own line with ERROR: is there to show that the word alone does not
        // make a report.
        const QByteArray before = "[CREATED][PLAYING] mode 0\nERROR: no card in the slot\n";
        QTest::newRow("none") << before << QString();
        QTest::newRow("address, after the application's own lines")
            << before + kAddressReport << QString::fromLatin1(kAddressReport.mid(kAddressReport.indexOf("==4711==")));
        QTest::newRow("undefined behaviour, its line starting with the source position")
            << before + kUndefinedReport << QString::fromLatin1(kUndefinedReport);
        QTest::newRow("thread") << kThreadReport << QString::fromLatin1(kThreadReport.mid(kThreadReport.indexOf("WARNING")));
        // Everything from the first report on is returned, the second one and its separator
        // included. Together they have nine lines, below the limit of sixteen, so nothing is cut.
        QTest::newRow("the earlier of two") << before + kLeakReport + "\n" + kAddressReport
                                            << QString::fromLatin1(kLeakReport.mid(kLeakReport.indexOf("==4711==")))
                                                   + QLatin1Char('\n') + QString::fromLatin1(kAddressReport);
        // The report has four lines after its separator, and the frames 2 to 39 add 38, which
        // makes 42. The result keeps the first sixteen, thus the stack up to frame 13.
        QByteArray longStack = kAddressReport;
        for (int frame = 2; frame < 40; ++frame)
            longStack += "\n    #" + QByteArray::number(frame) + " 0x55d2c0 in caller";
        QTest::newRow("a long stack, cut after its first frames")
            << longStack
            << QString::fromLatin1(longStack.mid(longStack.indexOf("==4711==")).split('\n').mid(0, 16).join('\n'));
    }
    void firstReport()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, report);
        QCOMPARE(firstSanitizerReport(output), report);
    }

    // A test that drives an application which prints a sanitizer report fails
    // with the report's first lines, wherever the report comes; one that
    // drives an application printing none passes.
    void aSanitizerReportFailsTheTest_data()
    {
        QTest::addColumn<QString>("reportAt");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reportLine");
        QTest::newRow("none") << "" << QByteArray() << QString() << QString();
        QTest::newRow("address, dying at start")
            << "start" << kAddressReport << "kolva4 ended during start (exit code 1)"
            << "#0 0x55d0c0 in FrameSlot::read media/frameslot.cpp:42";
        QTest::newRow("undefined behaviour, dying during a wait")
            << "wait-state" << kUndefinedReport << "kolva4 ended during wait-state eStateLive"
            << "runtime error: signed integer overflow";
        QTest::newRow("thread, running on") << "state" << kThreadReport << "kolva4 printed a sanitizer report"
                                            << "WARNING: ThreadSanitizer: data race";
        QTest::newRow("leak, at the end") << "quit" << kLeakReport << "kolva4 printed a sanitizer report"
                                          << "#1 0x55d0c0 in Recorder::start media/pipeline.cpp:80";
    }
    void aSanitizerReportFailsTheTest()
    {
        QFETCH(QString, reportAt);
        QFETCH(QByteArray, report);
        QFETCH(QString, failure);
        QFETCH(QString, reportLine);
        QProcess test;
        // Both output channels are read as one, so the complete output is at hand when a check
        // fails.
        test.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This variable makes the child's main() run DriveStandIn; the child would otherwise run
        // these tests again.
        environment.insert(QString::fromLatin1(kDriveStandIn), QStringLiteral("1"));
        environment.insert(QStringLiteral("KOLVA_STAND_IN"), QStringLiteral(KOLVA_SOURCE_DIR "/tests/support/reportingunit.py"));
        environment.insert(QStringLiteral("KOLVA_STAND_IN_REPORT_AT"), reportAt);
        environment.insert(QStringLiteral("KOLVA_STAND_IN_REPORT"), QString::fromLatin1(report));
        test.setProcessEnvironment(environment);
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startAndWait")});
        QVERIFY(test.waitForFinished(scaledMs(60000)));
        const QString output = QString::fromLocal8Bit(test.readAll());
        if (failure.isEmpty()) {
            // qExec() returns the number of failed tests, so 0 means that the child passed.
            QVERIFY2(test.exitCode() == 0, qPrintable(output));
            return;
        }
        QVERIFY2(test.exitCode() != 0, qPrintable(output));
        // Qt Test starts a failure with this word. Without it there would be no message to search,
        // and the position would be -1.
        const qsizetype failed = output.indexOf(QStringLiteral("FAIL!"));
        QVERIFY2(failed >= 0, qPrintable(output));
        // The failure message, not the stand-in's own output, holds the report.
        const QString message = output.mid(failed);
        QVERIFY2(message.contains(failure), qPrintable(output));
        QVERIFY2(message.contains(reportLine), qPrintable(output));
    }
};

// No widget is created here, as the windows belong to the driven application, so a
// QCoreApplication is enough. The variable is looked at before the tests are set up, because the
// same executable serves as parent and as child.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kDriveStandIn)) {
        DriveStandIn drive;
        return QTest::qExec(&drive, argc, argv);
    }
    TestTestSupport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_testsupport.moc"
