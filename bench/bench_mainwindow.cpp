// The main window's two periodic loads: the 40 ms frame tick while a video is
// recorded (newest frame, zoom section, label), against converting one whole
// 720 x 576 RGB565 frame alone, and the 200 ms system check. Each prints the
// median and the mean of its calls; the mean carries the rarer slow calls (the
// card-full check every 15th tick, the battery every 16th check).

#include "mainwindow/mainwindow.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kCalls = 600;

std::vector<quint16> noiseFrame(quint32 seed)
{
    std::vector<quint16> frame(kFrameWidth * kFrameHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = quint16((i + seed) * 2654435761u >> 16);
    return frame;
}

// Times `call` kCalls times, running `between` untimed before each call.
void report(const char* what, const std::function<void()>& between, const std::function<void()>& call)
{
    std::vector<qint64> ns;
    ns.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        between();
        QElapsedTimer timer;
        timer.start();
        call();
        ns.push_back(timer.nsecsElapsed());
    }
    const double mean = double(std::accumulate(ns.begin(), ns.end(), qint64(0))) / double(ns.size());
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    qInfo("%s: median %.1f us, mean %.1f us over %d calls", what, double(ns[ns.size() / 2]) / 1000.0, mean / 1000.0,
          kCalls);
}

}  // namespace

class BenchMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    std::vector<quint16> m_frames[2];
    int m_next = 0;

    void publishNext()
    {
        publishFrame(reinterpret_cast<const uchar*>(m_frames[m_next].data()), kFrameBytes);
        m_next ^= 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        QTRY_VERIFY_WITH_TIMEOUT(SDCardInfo.inserted, 5000);
        // The benchmark makes every call itself.
        for (QTimer* timer : m_window->findChildren<QTimer*>())
            timer->stop();
        m_window->camera().stop();
        QVERIFY(!m_window->camera().isRunning());
        m_frames[0] = noiseFrame(1);
        m_frames[1] = noiseFrame(7);
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_unit.reset();
    }

    void convertOneFrame()
    {
        QPixmap pixmap;
        report("convert one 720 x 576 RGB565 frame to a pixmap", [this] { publishNext(); },
               [&pixmap] {
                   pixmap = QPixmap::fromImage(
                       QImage(g_pcFrameBuffer[g_fbOutIdx], kFrameWidth, kFrameHeight, kFrameWidth * 2,
                              QImage::Format_RGB16));
               });
        QCOMPARE(pixmap.size(), QSize(kFrameWidth, kFrameHeight));
    }

    void frameTickWhileRecording_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("zoom step 0") << 0;
        QTest::newRow("zoom step 10") << 10;
    }
    void frameTickWhileRecording()
    {
        QFETCH(int, zoom);
        m_window->camera().setZoomStep(zoom);
        m_window->ChangeMainState(eStateLiveSavingMovie);
        const QByteArray what = "frame tick while recording, " + QByteArray(QTest::currentDataTag());
        report(what.constData(), [this] { publishNext(); },
               [this] { QMetaObject::invokeMethod(m_window.get(), "doNextFrame", Qt::DirectConnection); });
        m_window->camera().setZoomStep(0);
        m_window->ChangeMainState(eStateLive);
    }

    void systemCheck()
    {
        report("system check", [] {},
               [this] { QMetaObject::invokeMethod(m_window.get(), "systemCheck", Qt::DirectConnection); });
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchMainWindow bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_mainwindow.moc"
