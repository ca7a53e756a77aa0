// Memory and threads of the application process (VmRSS and Threads of
// /proc/<pid>/status), sampled every 5 s: in live view before any recording,
// during a 2-minute recording, in live view after it, after three more
// recordings, and while the long recording plays. A table of the samples and
// the largest per phase. With KOLVA_BENCH_LIVE_MINUTES=N (default 0: left
// out) also the first and last RSS of N minutes in live view.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

constexpr int kSampleMs = 5000;

struct Sample {
    QString phase;
    int seconds;  // since the phase began
    double rssMb;
    int threads;
};

// The process's resident memory in MB and its thread count; -1 when gone.
std::pair<double, int> residentAndThreads(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return {-1, -1};
    double rss = -1;
    int threads = -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        else if (line.startsWith("Threads:"))
            threads = line.mid(8).trimmed().toInt();
    }
    return {rss, threads};
}

}  // namespace

class BenchMemory : public QObject {
    Q_OBJECT

    QList<Sample> m_samples;

    // Samples `app` every 5 s for `seconds`, the first at once.
    void sample(RunningUnit& app, const QString& phase, int seconds)
    {
        for (int at = 0; at <= seconds; at += kSampleMs / 1000) {
            if (at > 0)
                QTest::qWait(kSampleMs);
            const auto [rss, threads] = residentAndThreads(app.processId());
            m_samples.append({phase, at, rss, threads});
        }
    }

    // Records `seconds` in video mode, sampled when `sampled`.
    bool record(RunningUnit& app, int seconds, bool sampled)
    {
        if (!app.click("btn_menu_Capture") || !app.waitState("eStateLiveSavingMovie", 10000))
            return false;
        if (sampled)
            sample(app, QStringLiteral("recording %1 s").arg(seconds), seconds);
        else
            QTest::qWait(seconds * 1000);
        return app.click("btn_menu_Capture") && app.waitState("eStateLive", 20000);
    }

private Q_SLOTS:
    // What was sampled, also after a phase that failed.
    void cleanupTestCase()
    {
        qInfo("%-34s %5s %8s %7s", "phase", "s", "RSS MB", "threads");
        for (const Sample& s : m_samples)
            qInfo("%-34s %5d %8.1f %7d", qPrintable(s.phase), s.seconds, s.rssMb, s.threads);
        QStringList phases;
        for (const Sample& s : m_samples) {
            if (!phases.contains(s.phase))
                phases << s.phase;
        }
        for (const QString& phase : phases) {
            double rss = 0;
            int threads = 0;
            for (const Sample& s : m_samples) {
                if (s.phase == phase) {
                    rss = std::max(rss, s.rssMb);
                    threads = std::max(threads, s.threads);
                }
            }
            qInfo("largest in %-32s RSS %.1f MB, %d threads", qPrintable(phase), rss, threads);
        }
    }

    void throughRecordingsAndPlayback()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY(app.startWithCardRead());
        sample(app, QStringLiteral("live, before any recording"), 30);

        QVERIFY(app.click("btn_menu_CaptureModeSelect"));
        QVERIFY(record(app, 120, true));
        sample(app, QStringLiteral("live, after one recording"), 30);
        for (int n = 0; n < 3; ++n)
            QVERIFY(record(app, 10, false));
        sample(app, QStringLiteral("live, after four recordings"), 30);

        // The long recording is the card's largest video.
        const QString folder = unit.path(QStringLiteral("/media/mmcblk1p1/DCIM/100KOLVA/")
                                         + QDate::currentDate().toString("ddMMyyyy"));
        const QFileInfoList videos = QDir(folder).entryInfoList({"*.avi"}, QDir::Files, QDir::Size);
        QVERIFY(!videos.isEmpty());
        QVERIFY(app.click("btn_menu_Thumbnails"));
        QVERIFY(app.waitState("eStatePlaybackThumbnailsSelectable", 20000));
        QVERIFY(app.act({"select", "listW_ThumbnailViewer", videos.first().fileName()}));
        QVERIFY(app.waitState("eStatePlaybackMovieQueued", 10000));
        QVERIFY(app.click("btn_menu_ThumbnailVideoPlayPause"));
        QVERIFY(app.waitState("eStatePlaybackMoviePlaying", 10000));
        sample(app, QStringLiteral("playing the 2-minute recording"), 60);
    }

    void longLiveView()
    {
        const int minutes = qEnvironmentVariableIntValue("KOLVA_BENCH_LIVE_MINUTES");
        if (minutes <= 0)
            QSKIP("set KOLVA_BENCH_LIVE_MINUTES=10 for the long live-view run");
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QVERIFY(app.startWithCardRead());
        const auto [first, firstThreads] = residentAndThreads(app.processId());
        for (int minute = 1; minute <= minutes; ++minute) {
            QTest::qWait(60000);
            const auto [rss, threads] = residentAndThreads(app.processId());
            qInfo("live view, minute %d: RSS %.1f MB, %d threads", minute, rss, threads);
        }
        const auto [last, lastThreads] = residentAndThreads(app.processId());
        qInfo("live view for %d minutes: first RSS %.1f MB (%d threads), last %.1f MB (%d threads), grew %.1f MB",
              minutes, first, firstThreads, last, lastThreads, last - first);
    }
};

int main(int argc, char** argv)
{
    // Each run takes longer than QtTest gives a test function by default.
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(3600 * 1000));
    QCoreApplication application(argc, argv);
    BenchMemory bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_memory.moc"
