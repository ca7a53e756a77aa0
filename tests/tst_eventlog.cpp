// The unit's event log: line format, CSV quoting read back by a CSV reader,
// appending to the file in the application folder and moving it aside at its
// size limit.

#include "storage/eventlog.h"
#include "tests/support/probe.h"
#include "tests/support/simfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Paths as the unit knows them; the tests pass them through SimFixture::path() before touching a
// file.
const QString kLog = QStringLiteral("/home/root/kolva4_app/eventlog.csv");
const QString kOlderLog = QStringLiteral("/home/root/kolva4_app/eventlog.csv.1");

// Replaces what the file held. It is opened without the Text flag, so the byte counts the size
// tests rely on are kept; a short write counts as failure.
bool writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The records of a CSV file as Python's csv module reads them.
QJsonArray csvRecords(const QString& python, const QString& path)
{
    // With newline='' Python leaves line breaks inside fields as they are, and strict=True turns
    // malformed quoting into an error. That error, a missing interpreter or a timeout all give an
    // empty array, which the caller's count of records catches.
    QProcess reader;
    reader.start(python, {"-c",
                          "import csv, json, sys\n"
                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                          "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                          path});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}

}  // namespace

// Checks the log at two levels: eventLogLine() alone with a fixed time, then UpdateEventLog()
// writing to the file in the application folder. Each test that writes makes its own SimFixture,
// so it starts with its own folder and no entries from another test. Expected files are compared
// byte for byte or read back through Python, so quoting is judged by an independent reader.
class TestEventLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineFormat_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("boot") << int(eEventBoot) << "System boot" << "2026-12-17/14:05:09,1,System boot\n";
        // Blanks are trimmed at both ends only, those between words stay.
        QTest::newRow("blanks trimmed") << int(eEventZoomPlus) << "  Zoom plus button clicked - 3 \t"
                                        << "2026-12-17/14:05:09,8,Zoom plus button clicked - 3\n";
        QTest::newRow("comma quoted") << int(eEventDamageCatelogChange) << "Crack, longitudinal"
                                      << "2026-12-17/14:05:09,49,\"Crack, longitudinal\"\n";
        // Each quote in the text is doubled, then the whole is put in quotes, so the line ends in
        // three: two for the one after A and one that closes the field.
        QTest::newRow("quotes doubled") << int(eEventDamageCatelogChange) << "6\" pipe \"A\""
                                        << "2026-12-17/14:05:09,49,\"6\"\" pipe \"\"A\"\"\"\n";
        // Trimming comes before quoting: the line break at the end goes, the one inside stays and
        // is the reason for the quotes.
        QTest::newRow("line break quoted") << int(eEventDamageCatelogChange) << " Crack\nat joint\r\n"
                                           << "2026-12-17/14:05:09,49,\"Crack\nat joint\"\n";
        QTest::newRow("carriage return quoted") << int(eEventDamageCatelogChange) << "Crack\rjoint"
                                                << "2026-12-17/14:05:09,49,\"Crack\rjoint\"\n";
        // Text that looks like QString::arg() markers must come out unchanged; filling the line by
        // chained arg() calls could replace them.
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
        // A second of slack on either side keeps the check on the entry times from failing at a
        // second boundary.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        UpdateEventLog(eEventBoot, "System boot");
        UpdateEventLog(eEventThumbnails, " Thumbnails button clicked ");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
        // Two entries, each closed by a line break, split into three parts of which the last is
        // empty.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), QString());
        const QRegularExpression pattern("^(\\d{4}-\\d\\d-\\d\\d/\\d\\d:\\d\\d:\\d\\d),(\\d+),(.*)$");
        const QStringList expected = {"1,System boot", "10,Thumbnails button clicked"};
        for (int i = 0; i < 2; ++i) {
            const auto match = pattern.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            const QDateTime at = QDateTime::fromString(match.captured(1), "yyyy-MM-dd/hh:mm:ss");
            // The log keeps whole seconds, so the lower bound is cut to whole seconds too: an
            // entry made at 14:05:09.750 reads back as 14:05:09.000.
            QVERIFY(at >= before.addMSecs(-before.time().msec()) && at <= after);
            QCOMPARE(match.captured(2) + ',' + match.captured(3), expected.at(i));
        }
    }

    // Written entries come back whole from a CSV reader; a line written before
    // the text was quoted still reads as its time, code and the rest as text.
    void entriesReadBackAsCsv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("plain") << "System boot" << "System boot";
        QTest::newRow("comma") << "Crack, longitudinal" << "Crack, longitudinal";
        QTest::newRow("quotes") << "\"Joint\" \"\"" << "\"Joint\" \"\"";
        QTest::newRow("line breaks") << "Crack\nat joint\r\nend" << "Crack\nat joint\r\nend";
        // Comma, quotes and line break in one text; only the outer blanks are missing when it is
        // read back.
        QTest::newRow("everything, blanks trimmed") << " a,\"b\"\n,c " << "a,\"b\"\n,c";
    }
    void entriesReadBackAsCsv()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const QString python = QStandardPaths::findExecutable("python3");
        // Without python3 the test fails rather than being skipped, so the read-back is never
        // silently left out.
        QVERIFY2(!python.isEmpty(), "python3 reads the log back as a CSV reader would");
        SimFixture unit;
        QVERIFY(unit.isValid());
        // The comma here is not quoted, so the reader splits the text in two: "Crack" and "
        // longitudinal".
        const QByteArray earlier = "2025-03-01/08:00:00,49,Crack, longitudinal\n";
        QVERIFY(writeAll(unit.path(kLog), earlier));
        UpdateEventLog(eEventDamageCatelogChange, text);
        UpdateEventLog(eEventBoot, "System boot");
        // New entries go behind the earlier line and do not rewrite it.
        QVERIFY(readFile(unit.path(kLog)).startsWith(earlier));

        const QJsonArray records = csvRecords(python, unit.path(kLog));
        // One record per entry, even where a text spans several lines of the file.
        QCOMPARE(records.size(), 3);
        const QJsonArray old = records.at(0).toArray();
        QCOMPARE(old.at(0).toString(), "2025-03-01/08:00:00");
        QCOMPARE(old.at(1).toString(), "49");
        QStringList rest;
        // Joining all fields from the third on with commas restores the unquoted text, however
        // many commas split it.
        for (qsizetype i = 2; i < old.size(); ++i)
            rest << old.at(i).toString();
        QCOMPARE(rest.join(','), "Crack, longitudinal");

        const QJsonArray entry = records.at(1).toArray();
        QCOMPARE(entry.size(), 3);
        QVERIFY(QDateTime::fromString(entry.at(0).toString(), "yyyy-MM-dd/hh:mm:ss").isValid());
        QCOMPARE(entry.at(1).toString(), "49");
        QCOMPARE(entry.at(2).toString(), read);
        QCOMPARE(records.at(2).toArray().at(2).toString(), "System boot");
    }

    // The log is moved aside before an entry would take it past the limit; the
    // older log there gives way, so there is one older log and no more.
    void rotatesAtTheSizeLimit_data()
    {
        QTest::addColumn<int>("overshoot");   // of the log and the entry over the limit
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<bool>("rotates");
        // The limit itself is still allowed: log and entry together may reach it exactly, and one
        // byte more moves the log aside.
        QTest::newRow("entry fills the log to the limit") << 0 << QByteArray() << false;
        QTest::newRow("entry one byte too many") << 1 << QByteArray() << true;
        QTest::newRow("older log replaced") << 1 << QByteArray("2025-01-01/00:00:00,1,System boot\n") << true;
        QTest::newRow("log already past the limit") << 5000 << QByteArray("older\n") << true;
    }
    void rotatesAtTheSizeLimit()
    {
        QFETCH(int, overshoot);
        QFETCH(QByteArray, older);
        QFETCH(bool, rotates);
        SimFixture unit;
        QVERIFY(unit.isValid());
        const QString text = "Zoom plus button clicked - 3";
        // The size holds for the entry written later because the time has a fixed width; here it
        // is 51 bytes, line break included.
        const qint64 entrySize = eventLogLine(QDateTime::currentDateTime(), eEventZoomPlus, text).toUtf8().size();
        const QByteArray line = "2026-12-17/14:05:09,9,Zoom minus button clicked - 2\n";
        // With an overshoot of 0 the entry just fits; with 5000 the log alone is 4949 bytes past
        // the limit.
        const qint64 size = kEventLogSizeLimit - entrySize + overshoot;
        // One repetition more than fits, then cut to the exact size. The last line may therefore
        // be incomplete, which is why later checks look at the start and end of the file and not
        // at whole lines.
        QByteArray log = line.repeated(size / line.size() + 1);
        log.truncate(size);
        QVERIFY(writeAll(unit.path(kLog), log));
        if (!older.isEmpty())
            QVERIFY(writeAll(unit.path(kOlderLog), older));

        UpdateEventLog(eEventZoomPlus, text);
        const QByteArray first = readFile(unit.path(kLog));
        if (rotates) {
            // The older file now holds exactly the former log, so its earlier content was replaced
            // and not added to.
            QCOMPARE(readFile(unit.path(kOlderLog)), log);
            QVERIFY(first.endsWith(",8," + text.toUtf8() + '\n'));
            // The new log starts with the entry that did not fit, and nothing else is in it.
            QCOMPARE(first.size(), entrySize);
        } else {
            QCOMPARE(first.size(), kEventLogSizeLimit);
            QVERIFY(first.startsWith(log));
            QCOMPARE(readFile(unit.path(kOlderLog)), older);
        }

        // The next entry goes on in the log, or moves the full one aside.
        UpdateEventLog(eEventZoomMinus, "Zoom minus button clicked - 2");
        const QByteArray second = readFile(unit.path(kLog));
        QVERIFY(second.endsWith(",9,Zoom minus button clicked - 2\n"));
        // After a rotation the new log had one entry and now has two. Without one, the first entry
        // filled the log to the limit, so this second entry moves it aside and stands alone.
        QCOMPARE(second.count('\n'), rotates ? 2 : 1);
        // Either the log moved aside at first is still there, or the one just filled has taken
        // that place.
        QCOMPARE(readFile(unit.path(kOlderLog)), rotates ? log : first);
        // The pattern would also find a second older log under another number, so the list proves
        // there are just these two files.
        const QStringList logs = QDir(unit.path("/home/root/kolva4_app")).entryList({"eventlog*"}, QDir::Files);
        QCOMPARE(logs, (QStringList{"eventlog.csv", "eventlog.csv.1"}));
    }

    void missingFolderOnlyCostsTheEntry()
    {
        SimFixture unit;
        QVERIFY(QDir(unit.path("/home/root/kolva4_app")).removeRecursively());
        // Has to be set up before the call; the test also fails if the message never comes.
        // qDebug() prints a quoted string with its line break as a backslash and an n, hence the
        // four backslashes.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^Couldn't open eventlog to write \"\\S+,2,Shutdown power switch pressed\\\\n\"$"));
        UpdateEventLog(eEventShutDown, "Shutdown power switch pressed");
        // The entry is dropped with a message; neither the folder nor the log is created for it.
        QVERIFY(!QFile::exists(unit.path("/home/root/kolva4_app/eventlog.csv")));
    }
};

// No windows are involved, so a QCoreApplication without a display is enough, also for running
// QProcess.
QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
