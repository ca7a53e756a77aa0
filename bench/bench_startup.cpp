// Start-up to the first live frame: from starting the application until its
// display plane shows the camera picture, against gst-launch-1.0 from its
// start until the same live-view description on the same simulated camera
// brings its first frame to the frames' sink. Both in turns, in the same run.

#include "bench/gstlaunch.h"
#include "media/gst_videoinput.h"
#include "sim/controlprotocol.h"
#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kRuns = 5;

// The median and the range of `values`, sorted.
struct Spread {
    double median;
    double low;
    double high;
};

Spread spreadOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return {median, values.first(), values.last()};
}

}  // namespace

class BenchStartup : public QObject {
    Q_OBJECT

    // Milliseconds from starting the application to its shown display plane,
    // asked for through its control socket from the start on.
    qint64 applicationToFirstFrame()
    {
        SimFixture unit;
        RunningUnit app(unit.root(), KOLVA4_BINARY);
        QElapsedTimer clock;
        clock.start();
        app.launch();
        QString plane;
        while (!(sim::sendControlRequest(unit.root(), {"widget", "displayPlane"}, &plane, 1000)
                 && plane.startsWith("visible=1"))
               && app.isRunning() && clock.elapsed() < 20000)
            QThread::msleep(2);
        return plane.startsWith("visible=1") ? clock.elapsed() : -1;
    }

    // Milliseconds from starting gst-launch-1.0 to the first frame at the
    // frames' sink, which prints each buffer it is given.
    qint64 gstLaunchToFirstFrame()
    {
        SimFixture unit;
        QString description = CameraPipeline::description(eGSTStateLiveVideo);
        description.replace("appsink name=appsink", "fakesink name=appsink silent=false");
        QProcess launch;
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        startGstLaunch(launch, "-v", description, unit.root(), &output);
        if (!launch.waitForStarted())
            return -1;
        while (!output.contains("appsink: last-message = chain") && launch.state() == QProcess::Running
               && clock.elapsed() < 20000)
            launch.waitForReadyRead(5);
        const qint64 elapsed = output.contains("appsink: last-message = chain") ? clock.elapsed() : -1;
        launch.kill();
        launch.waitForFinished();
        if (elapsed < 0)
            qWarning("%s", output.constData());
        return elapsed;
    }

private Q_SLOTS:
    void firstLiveFrameAgainstGstLaunch()
    {
        QList<double> own;
        QList<double> launch;
        QList<double> ratios;
        // Untimed, once each: both registries are current before the first timed start.
        QVERIFY(applicationToFirstFrame() > 0);
        QVERIFY(gstLaunchToFirstFrame() > 0);
        for (int run = 0; run < kRuns; ++run) {
            const qint64 ownMs = applicationToFirstFrame();
            QVERIFY(ownMs > 0);
            const qint64 launchMs = gstLaunchToFirstFrame();
            QVERIFY(launchMs > 0);
            own << double(ownMs);
            launch << double(launchMs);
            ratios << double(ownMs) / double(launchMs);
        }
        const Spread ownSpread = spreadOf(own);
        const Spread launchSpread = spreadOf(launch);
        const Spread ratio = spreadOf(ratios);
        qInfo("first live frame after start: application %.0f ms (%.0f to %.0f), gst-launch-1.0 %.0f ms "
              "(%.0f to %.0f); ratio %.3f (%.3f to %.3f), median of %d",
              ownSpread.median, ownSpread.low, ownSpread.high, launchSpread.median, launchSpread.low,
              launchSpread.high, ratio.median, ratio.low, ratio.high, kRuns);
    }
};

QTEST_GUILESS_MAIN(BenchStartup)
#include "bench_startup.moc"
