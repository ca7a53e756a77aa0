// The unit's event log: line format and appending to the file in the
// application folder.

#include "storage/eventlog.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Checks the formatting of a log line apart from the writing of it. eventLogLine() is called with
// a fixed time and compared character by character, while UpdateEventLog() uses the clock, so its
// entries are read back from the simulated unit's file and their times checked against a window
// around the calls. The cases that write build their own fixture first, as the file path depends
// on it.
class TestEventLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineFormat_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("boot") << int(eEventBoot) << "System boot" << "2026-12-17/14:05:09,1,System boot\n";
        // Blanks are trimmed at both ends, tabs included; the number in front is the operation's
        // enum value.
        QTest::newRow("blanks trimmed") << int(eEventZoomPlus) << "  Zoom plus button clicked - 3 \t"
                                        << "2026-12-17/14:05:09,8,Zoom plus button clicked - 3\n";
        QTest::newRow("comma kept") << int(eEventDamageCatelogChange) << "Crack, longitudinal"
                                    << "2026-12-17/14:05:09,49,Crack, longitudinal\n";
        // Text with placeholder signs must come through unchanged, which chained arg() calls could
        // break by filling them in.
        QTest::newRow("placeholders are text") << int(eEventSetLanguage) << "%1 %2 %3"
                                               << "2026-12-17/14:05:09,38,%1 %2 %3\n";
    }
    void lineFormat()
    {
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QString, line);
        const QDateTime when(QDate(2026, 12, 17), QTime(14, 5, 9));
        QCOMPARE(eventLogLine(when, static_cast<eEventLogOperation>(op), text), line);
    }

    void entriesAreAppendedInOrder()
    {
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString file = unit.path("/home/root/kolva4_app/eventlog.csv");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        UpdateEventLog(eEventBoot, "System boot");
        UpdateEventLog(eEventThumbnails, " Thumbnails button clicked ");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
        // Each entry ends with a line break, so splitting two entries gives a third, empty part.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), QString());
        const QRegularExpression pattern("^(\\d{4}-\\d\\d-\\d\\d/\\d\\d:\\d\\d:\\d\\d),(\\d+),(.*)$");
        const QStringList expected = {"1,System boot", "10,Thumbnails button clicked"};
        for (int i = 0; i < 2; ++i) {
            const auto match = pattern.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            const QDateTime at = QDateTime::fromString(match.captured(1), "yyyy-MM-dd/hh:mm:ss");
            // The log keeps whole seconds, so the lower bound loses its milliseconds: 14:05:09.700
            // becomes 14:05:09.000.
            QVERIFY(at >= before.addMSecs(-before.time().msec()) && at <= after);
            QCOMPARE(match.captured(2) + ',' + match.captured(3), expected.at(i));
        }
    }

    void missingFolderOnlyCostsTheEntry()
    {
        SimFixture unit;
        QVERIFY(QDir(unit.path("/home/root/kolva4_app")).removeRecursively());
        // Also a check: the test fails if the message does not come. The line break appears
        // escaped because the debug output quotes the string.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^Couldn't open eventlog to write \"\\S+,2,Shutdown power switch pressed\\\\n\"$"));
        UpdateEventLog(eEventShutDown, "Shutdown power switch pressed");
        QVERIFY(!QFile::exists(unit.path("/home/root/kolva4_app/eventlog.csv")));
    }
};

// No widgets are used, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
