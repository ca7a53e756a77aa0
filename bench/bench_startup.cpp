// Start-up to the first live frame on the screen: from starting the process
// until the display plane shows the camera picture.

#include "tests/support/runningunit.h"
#include "tests/support/simfixture.h"

#include <QElapsedTimer>
#include <QtTest>

// Launches the program three times, each on a fresh simulated unit, and polls its control socket
// until displayPlane reports itself visible. The clock starts just before the launch, so process
// creation is part of the time.
class BenchStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstLiveFrame()
    {
        QList<qint64> times;
        for (int run = 0; run < 3; ++run) {
            SimFixture unit;
            RunningUnit app(unit.root(), KOLVA4_BINARY);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(app.start());
            QString plane;
            // A request that fails counts as not visible yet, and polling goes on until 20 s have
            // passed.
            while (!(app.control({"widget", "displayPlane"}, &plane, 1000) && plane.startsWith("visible=1"))
                   && clock.elapsed() < 20000)
                QTest::qWait(5);
            QVERIFY2(plane.startsWith("visible=1"), qPrintable(plane));
            times << clock.elapsed();
        }
        // Sorting makes index 1 the median and the two ends the fastest and slowest run.
        std::sort(times.begin(), times.end());
        qInfo("first live frame on the screen after %lld ms (median of 3; %lld to %lld ms)", times.at(1),
              times.first(), times.last());
    }
};

QTEST_GUILESS_MAIN(BenchStartup)
#include "bench_startup.moc"
