// The monkey soak against the real application on a unit of its own: three
// minutes of random touches and hardware events from a fixed seed, and the
// replay of kept steps, whose failure the monkey must see and report.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Starts the simulator tool's monkey command as a process of its own beside a running application
// and judges it by exit code and output. soak() lets it act at random from a seed and checks the
// report for each minute and the closing counts. replay() writes a file of steps, has the tool
// play it, and expects either a clean end or a failure that names the step. Both go through
// runMonkey(), which bounds the tool's running time.
constexpr int kSoakMinutes = 3;
constexpr quint32 kSoakSeed = 20261231;
// The soak's minutes, then the way back to live view and the last event.
constexpr int kSoakLimitMs = (kSoakMinutes * 60 + 150) * 1000;
constexpr int kReplayLimitMs = 150000;

// exitCode stays -1 when the tool crashed or was killed, which no test accepts as its result.
struct MonkeyRun {
    int exitCode = -1;
    QString output;
};

// The channels are merged so that error messages stand among the progress lines. A tool that
// outlasts `limitMs` is killed and waited for, so its output up to then can still be read.
MonkeyRun runMonkey(const QString& root, const QStringList& arguments, int limitMs)
{
    QProcess monkey;
    monkey.setProcessChannelMode(QProcess::MergedChannels);
    monkey.start(QStringLiteral(KOLVA_SIM_TOOL), QStringList{QStringLiteral("--root"), root} + arguments);
    if (!monkey.waitForFinished(scaledMs(limitMs))) {
        monkey.kill();
        monkey.waitForFinished();
    }
    return {monkey.exitStatus() == QProcess::NormalExit ? monkey.exitCode() : -1,
            QString::fromLocal8Bit(monkey.readAll())};
}

// The end of the monkey's output, where a failure's reason is.
QString lastLines(const QString& output)
{
    return output.split(QLatin1Char('\n')).mid(-40).join(QLatin1Char('\n'));
}

}  // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void soak();
    void replay_data();
    void replay();
};

void TestMonkey::soak()
{
    SimFixture sim;
    QVERIFY(sim.isValid());
    // Declared after `sim`, so it is destroyed first when the test returns, also from a failed
    // check.
    RunningUnit unit(sim.root(), QStringLiteral(KOLVA4_BINARY));
    QVERIFY(unit.startWithCardRead());
    const QString steps = sim.root() + QStringLiteral("/monkey.steps");

    // The limit works out as (3 * 60 + 150) * 1000 = 330000 ms, before scaledMs().
    const MonkeyRun run = runMonkey(sim.root(),
                                    {QStringLiteral("monkey"), QStringLiteral("--minutes"),
                                     QString::number(kSoakMinutes), QStringLiteral("--seed"),
                                     QString::number(kSoakSeed), QStringLiteral("--steps"), steps},
                                    kSoakLimitMs);
    QVERIFY2(run.exitCode == 0, qPrintable(lastLines(run.output)));
    QVERIFY(run.output.contains(QStringLiteral("seed %1").arg(kSoakSeed)));
    // One line is wanted for each minute, such as "minute 2: 410 steps, RSS 35.1 MB (20.4 MB
    // anonymous), heap 9.8 MB". Each size must begin with 1 to 9, so a reading of zero fails.
    for (int minute = 1; minute <= kSoakMinutes; ++minute)
        QVERIFY2(run.output.contains(QRegularExpression(
                     QStringLiteral("\nminute %1: \\d+ steps, RSS [1-9][0-9.]* MB \\([1-9][0-9.]* MB anonymous\\), "
                                    "heap [1-9][0-9.]* MB\n")
                         .arg(minute))),
                 qPrintable(lastLines(run.output)));
    const QRegularExpressionMatch counts = QRegularExpression(
        QStringLiteral("\\n(\\d+) steps: (\\d+) touches, (\\d+) hardware events, \\d+ waits; back in live view (\\d+) times\\n"))
                                                .match(run.output);
    QVERIFY2(counts.hasMatch(), qPrintable(lastLines(run.output)));
    QVERIFY(counts.captured(2).toInt() > 0 && counts.captured(3).toInt() > 0);
    // Waits are steps too, so touches and hardware events together may come to less than the
    // steps, never to more.
    QVERIFY(counts.captured(2).toInt() + counts.captured(3).toInt() <= counts.captured(1).toInt());
    QVERIFY(counts.captured(4).toInt() > 0);
    // A run that succeeds leaves no file of steps behind.
    QVERIFY(!QFile::exists(steps));
    QVERIFY(unit.isRunning());
}

void TestMonkey::replay_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    // Eight steps, one to a line, with a note behind # in the first; the last is reported as "8
    // board set cable 1234".
    QTest::newRow("touches and events")
        << "tap 400 560  # btn_menu_Capture\ncard remove\nwait 300\ncard insert\nusb attach\nusb detach\n"
           "board fail on\nboard set cable 1234\n"
        << 0 << "back in live view";
    // `quit` ends the application at step 2, so the replay stops there with exit code 1 and
    // `signal off` is not reached.
    QTest::newRow("an ending application")
        << "card full\nquit\nsignal off\n" << 1 << "after step 2 (quit)";
}

void TestMonkey::replay()
{
    QFETCH(QString, steps);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    SimFixture sim;
    QVERIFY(sim.isValid());
    RunningUnit unit(sim.root(), QStringLiteral(KOLVA4_BINARY));
    QVERIFY(unit.startWithCardRead());
    const QString file = sim.root() + QStringLiteral("/kept.steps");
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write(steps.toUtf8()) == steps.toUtf8().size());
    // Closing flushes the steps to the file before the tool opens it.
    kept.close();

    const MonkeyRun run = runMonkey(sim.root(), {QStringLiteral("monkey"), QStringLiteral("--replay"), file},
                                    kReplayLimitMs);
    QVERIFY2(run.exitCode == exitCode, qPrintable(lastLines(run.output)));
    QVERIFY2(run.output.contains(said), qPrintable(lastLines(run.output)));
    // A failing replay stops at the failing step and says that the application ended.
    QVERIFY2(run.output.contains(QStringLiteral("8 board set cable 1234")) == (exitCode == 0),
             qPrintable(lastLines(run.output)));
    QCOMPARE(run.output.contains(QStringLiteral("has ended")), exitCode != 0);
}

QTEST_GUILESS_MAIN(TestMonkey)
#include "tst_monkey.moc"
