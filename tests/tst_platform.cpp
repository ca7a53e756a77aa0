// The platform boundary: device paths, profile choice, the one command runner
// and the card's free space on the unit.

#include "platform/cardspace.h"
#include "platform/commandrunner.h"
#include "platform/profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>

namespace {

void writeScript(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the text and gives up the write handle; Linux refuses to execute a file that
    // is still open for writing.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The process ids a stand-in wrote to `path`, one a line.
QList<qint64> processIds(const QString& path)
{
    // A missing file gives an empty list, which callers read as "nothing was started". The final
    // newline leaves an empty last piece that is skipped: "12\n34\n" gives 12 and 34.
    QFile file(path);
    QList<qint64> ids;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                ids << line.toLongLong();
    return ids;
}

// True when `pid` runs no more: gone, or a zombie left for its parent to reap.
bool hasEnded(qint64 pid)
{
    // The kernel drops the /proc entry once a process is reaped, so a failed open counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state follows the command name, which stands in parentheses.
    const QByteArray fields = stat.readAll();
    // The last parenthesis is searched for because a command name may hold one itself. In "812
    // (sleep) Z 1" it stands at index 10, and index 12 is the state letter.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus `_data`. The chosen profile outlives a single test, so each test picks its own before it
// calls into `platform`.
class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row, failed ones included, so no later test inherits a
    // simulation root whose temporary folder is already deleted.
    void cleanup() { platform::useUnitProfile(); }

    void devicePathOnTheUnitIsIdentity()
    {
        platform::useUnitProfile();
        QCOMPARE(platform::devicePath("/dev/i2c-4"), QStringLiteral("/dev/i2c-4"));
        QCOMPARE(platform::simulationRoot(), QString());
    }

    void devicePathInSimulation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("node") << "/dev/i2c-4" << "/dev/i2c-4";
        QTest::newRow("card") << "/media/mmcblk1p1/DCIM" << "/media/mmcblk1p1/DCIM";
        // Going up from "/" stays at "/", so the surplus ".." steps vanish before the root is put
        // in front and cannot climb out of it.
        QTest::newRow("dot-dot stays inside") << "/media/../../../etc/passwd" << "/etc/passwd";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("trailing slash and dots") << "/media/./mmcblk1p1/" << "/media/mmcblk1p1";
    }
    void devicePathInSimulation()
    {
        QFETCH(QString, path);
        QFETCH(QString, mapped);
        QTemporaryDir root;
        platform::useSimulationRoot(root.path());
        // cleanPath also drops a trailing slash: for the "root" row, the folder's path plus "/"
        // becomes the folder's path itself.
        QCOMPARE(platform::devicePath(path), QDir::cleanPath(root.path() + mapped));
        // Mapping is idempotent, so a path that is already inside the unit stays.
        QCOMPARE(platform::devicePath(platform::devicePath(path)), platform::devicePath(path));
    }

    // On the unit the figures are the mounted file system's, as df gives
    // them; a mount point with nothing mounted on it is no card.
    void cardSpaceOfTheUnit_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("mounted");
        QTest::newRow("a mounted file system") << "/dev" << true;
        // "temporary" is a marker, not a path: the test swaps it for the folder it creates, whose
        // name is not known when the rows are built.
        QTest::newRow("a folder with nothing mounted") << "temporary" << false;
        QTest::newRow("no such folder") << "/media/no-such-card" << false;
    }
    void cardSpaceOfTheUnit()
    {
        QFETCH(QString, place);
        QFETCH(bool, mounted);
        QTemporaryDir folder;
        if (place == "temporary")
            place = folder.path();
        platform::useUnitProfile();
        const platform::CardSpace space = platform::cardSpace(place);
        QCOMPARE(space.mounted, mounted);
        if (!mounted) {
            // Without a card all three figures have to be zero, not just the flag cleared.
            QCOMPARE(space.sizeKb + space.usedKb + space.availableKb, quint64(0));
            return;
        }
        QProcess df;
        // `-k` asks for units of 1024 bytes, to match the Kb fields, and `--output` fixes the
        // column order that the indexes below rely on.
        df.start("/usr/bin/df", {"-k", "--output=target,size,used,avail", place});
        QVERIFY(df.waitForFinished());
        const QStringList figures =
            QString::fromUtf8(df.readAllStandardOutput()).split('\n').value(1).split(' ', Qt::SkipEmptyParts);
        // df names the mount point that holds the path; equality shows that `place` is itself one
        // and not just a folder on a larger file system.
        QCOMPARE(figures.value(0), place);
        QCOMPARE(space.sizeKb, figures.value(1).toULongLong());
        QCOMPARE(space.usedKb, figures.value(2).toULongLong());
        QCOMPARE(space.availableKb, figures.value(3).toULongLong());
    }

    void profileFromArgumentsOrEnvironment()
    {
        QTemporaryDir a, b;
        // The variable is set while the argument is given too, with a different folder, so the
        // first check proves that the argument wins. The variable alone comes next, then neither,
        // which selects the unit.
        qputenv("KOLVA_SIM_ROOT", b.path().toUtf8());
        platform::selectProfile({"kolva4", "--sim-root", a.path()});
        QCOMPARE(platform::simulationRoot(), a.path());
        QCOMPARE(platform::smbusBackend(), platform::SmbusBackend::RegisterFile);
        platform::selectProfile({"kolva4"});
        QCOMPARE(platform::simulationRoot(), b.path());
        qunsetenv("KOLVA_SIM_ROOT");
        platform::selectProfile({"kolva4"});
        QCOMPARE(platform::simulationRoot(), QString());
        QCOMPARE(platform::smbusBackend(), platform::SmbusBackend::Kernel);
    }

    void standInRunsWithItsArgumentsUnquoted()
    {
        QTemporaryDir root;
        // Each argument is printed in brackets on its own line, so a split or joined one would
        // show. Status 3 differs from both success and the -1 of a killed command.
        writeScript(root.path() + "/bin/echoargs", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done\nexit 3\n");
        platform::useSimulationRoot(root.path());
        // Shell syntax in an argument is data: nothing is expanded or run.
        const auto result = platform::runCommand("echoargs", {"two words", "$(touch pwned)", "a;b"});
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.standardOutput, QByteArray("<two words>\n<$(touch pwned)>\n<a;b>\n"));
        QVERIFY(!QFile::exists(root.path() + "/bin/pwned"));
        QVERIFY(!QFile::exists("pwned"));
    }

    void absoluteDevicePathRunsInsideTheUnit()
    {
        QTemporaryDir root;
        // The script writes to both streams, and with the default error handling only "inside" may
        // reach `standardOutput`.
        writeScript(root.path() + "/home/root/kolva4_app/mode.sh", "echo inside\necho oops >&2\n");
        platform::useSimulationRoot(root.path());
        const auto result = platform::runCommand("/home/root/kolva4_app/mode.sh");
        QVERIFY(result.started);
        QCOMPARE(result.standardOutput, QByteArray("inside\n"));
    }

    void stuckCommandIsKilledWithAllItStarted_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("processes");
        // `exec` turns the shell into the sleep under the same process id, so only one id is
        // written.
        QTest::newRow("becomes the sleep") << QByteArray("echo $$ >> \"$1\"\nexec sleep 1000\n") << 1;
        QTest::newRow("waits for a child")
            << QByteArray("echo $$ >> \"$1\"\nsleep 1000 &\necho $! >> \"$1\"\nwait\n") << 2;
        // Ignored signals stay ignored in the children, so only SIGKILL ends these. Killing just
        // the sleep would make the loop start another and write a third id.
        QTest::newRow("ignores polite signals")
            << QByteArray("trap '' HUP INT TERM\necho $$ >> \"$1\"\n"
                          "while :; do sleep 1000 & echo $! >> \"$1\"; wait; done\n")
            << 2;
    }
    void stuckCommandIsKilledWithAllItStarted()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, processes);
        QTemporaryDir root;
        writeScript(root.path() + "/bin/stuck", body);
        platform::useSimulationRoot(root.path());
        const QString pids = root.filePath("pids");

        QElapsedTimer clock;
        clock.start();
        const auto result = platform::runCommand("stuck", {pids}, platform::ErrorOutput::Drop,
                                                 std::chrono::milliseconds(500));
        // The sleeps last 1000 seconds, so returning within ten shows that the 500 ms limit ended
        // the call, with slack for a slow machine.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(result.started);
        QVERIFY(result.timedOut);
        QCOMPARE(result.exitCode, -1);

        const QList<qint64> ids = processIds(pids);
        // Has to hold before `ids.first()` is used, which needs a non-empty list. The first id is
        // the command's own, as each script writes `$$` first.
        QCOMPARE(ids.size(), processes);
        // The command itself is reaped before the call returns; what it started
        // is left to its new parent.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(ids.first())));
        // Polls, because the orphans may die and be reaped only after the call has returned.
        for (const qint64 id : ids)
            QTRY_VERIFY2(hasEnded(id), qPrintable(QString::number(id)));
    }

    void commandWithinItsLimitKeepsItsResult_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("jobs");
        QTest::newRow("exit status") << QByteArray("printf done\nexit 4\n") << 4 << QByteArray("done") << 0;
        // Death by signal gives -1 just as a timeout does; `timedOut` tells the two apart.
        QTest::newRow("killed by a signal of its own")
            << QByteArray("printf partial\nkill -KILL $$\n") << -1 << QByteArray("partial") << 0;
        // As a mode script leaves its daemon running, with the output still open.
        QTest::newRow("leaves a job running")
            << QByteArray("sleep 1000 &\necho $! > \"$1\"\nprintf started\n") << 0 << QByteArray("started") << 1;
    }
    void commandWithinItsLimitKeepsItsResult()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(int, jobs);
        QTemporaryDir root;
        writeScript(root.path() + "/bin/quick", body);
        platform::useSimulationRoot(root.path());
        const QString jobFile = root.filePath("jobs");

        // The job left behind holds the output open for 1000 seconds. A runner that waited for the
        // output to close would reach the 30 second limit and fail the `timedOut` check.
        const auto result = platform::runCommand("quick", {jobFile}, platform::ErrorOutput::Drop,
                                                 std::chrono::seconds(30));
        // The jobs are examined and killed before the first check, because a failing check leaves
        // the function at once and would leave a sleep behind.
        const QList<qint64> ids = processIds(jobFile);
        bool jobsRan = true;
        for (const qint64 id : ids) {
            // Looks before it kills, since afterwards every job would count as ended. Rows without
            // a job write no file, so the loop is empty and `jobsRan` stays true.
            jobsRan = jobsRan && !hasEnded(id);
            ::kill(pid_t(id), SIGKILL);
        }
        QVERIFY(result.started);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(ids.size(), jobs);
        QVERIFY(jobsRan);
    }

    void hostCommandsAreNeverReachedInSimulation_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("bare name") << "poweroff";
        QTest::newRow("host date") << "date";
        QTest::newRow("absolute host path") << "/usr/bin/true";
        QTest::newRow("sbin path") << "/sbin/modprobe";
    }
    void hostCommandsAreNeverReachedInSimulation()
    {
        QFETCH(QString, program);
        QTemporaryDir root;
        platform::useSimulationRoot(root.path());
        const auto result = platform::runCommand(program);
        QVERIFY(!result.started);
        QVERIFY(result.standardOutput.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
