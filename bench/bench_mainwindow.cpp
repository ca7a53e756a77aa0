// The main window's two periodic loads on a shown window. The 40 ms frame
// tick of a running recording, with the paint it causes (the newest frame,
// the zoom section, the picture, the recording's length and every tick's
// other work), against converting one whole 720 x 576 RGB565 noise frame to a
// pixmap alone: each round times both, and the median and range of the
// rounds' ratios of means are printed with the times' means and medians. The
// mean carries the rarer slow ticks (the card-full check every 15th tick).
// And the 200 ms system check, whose mean carries the battery every 16th
// check.

#include "mainwindow/mainwindow.h"
#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "settings/params.h"
#include "storage/dcim.h"
#include "tests/support/simfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kCalls = 300;

std::vector<quint16> noiseFrame(quint32 seed)
{
    std::vector<quint16> frame(kFrameWidth * kFrameHeight);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = quint16((i + seed) * 2654435761u >> 16);
    return frame;
}

struct Times {
    double mean = 0;
    double median = 0;
};

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Times `call` kCalls times in microseconds, running `between` untimed before each call.
Times measure(const std::function<void()>& between, const std::function<void()>& call)
{
    std::vector<double> us;
    us.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        between();
        QElapsedTimer timer;
        timer.start();
        call();
        us.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    const double mean = std::accumulate(us.begin(), us.end(), 0.0) / double(us.size());
    return {mean, median(std::move(us))};
}

void stopTimers(QObject* window)
{
    for (QTimer* timer : window->findChildren<QTimer*>())
        timer->stop();
}

}  // namespace

class BenchMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<SimFixture> m_unit;
    std::unique_ptr<MainWindow> m_window;
    std::vector<quint16> m_frames[2];
    // The same noise frames in the slot's format.
    QImage m_slotFrames[2];
    int m_next = 0;

    const uchar* nextFrame()
    {
        m_next ^= 1;
        return reinterpret_cast<const uchar*>(m_frames[m_next].data());
    }
    const uchar* nextSlotFrame()
    {
        m_next ^= 1;
        return m_slotFrames[m_next].constBits();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_unit = std::make_unique<SimFixture>();
        QVERIFY(m_unit->isValid());
        m_window = std::make_unique<MainWindow>();
        m_window->init();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(SDCardInfo.inserted, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->camera().isRunning(), 10000);
        // The benchmark makes every call itself.
        stopTimers(m_window.get());
        m_frames[0] = noiseFrame(1);
        m_frames[1] = noiseFrame(7);
        for (int n : {0, 1})
            m_slotFrames[n] = QImage(reinterpret_cast<const uchar*>(m_frames[n].data()), kFrameWidth, kFrameHeight,
                                     kFrameWidth * 2, QImage::Format_RGB16)
                                  .convertToFormat(QImage::Format_RGB32);
    }
    void cleanupTestCase()
    {
        m_window.reset();
        m_unit.reset();
    }

    // A recording runs, its frames come as they come; before each tick a
    // noise frame is published, so that every tick draws a new frame.
    void frameTickWhileRecording_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("zoom step 0") << 0;
        QTest::newRow("zoom step 5") << 5;
        QTest::newRow("zoom step 10") << 10;
    }
    void frameTickWhileRecording()
    {
        QFETCH(int, zoom);
        CreateDCIMStructure(QString());
        m_window->camera().setZoomStep(zoom);
        QSignalSpy started(&m_window->camera(), &CameraPipeline::recordingStarted);
        m_window->ChangeMainState(eStateLiveSavingMovieQueued);
        QCOMPARE(m_window->mainState(), eStateLiveSavingMovie);
        QVERIFY(started.wait(10000));
        stopTimers(m_window.get());
        QWidget* picture = m_window->findChild<QWidget*>(QStringLiteral("labelInputVideo"));
        QVERIFY(picture && picture->isVisible());

        std::vector<double> ratios;
        Times conversion;
        Times tick;
        for (int round = 0; round < kRounds; ++round) {
            QCoreApplication::processEvents();
            QPixmap pixmap;
            const uchar* frame = nullptr;
            const Times converted = measure([&] { frame = nextFrame(); }, [&] {
                pixmap = QPixmap::fromImage(QImage(frame, kFrameWidth, kFrameHeight, kFrameWidth * 2, QImage::Format_RGB16));
            });
            QCOMPARE(pixmap.size(), QSize(kFrameWidth, kFrameHeight));
            QCoreApplication::processEvents();
            const Times ticked = measure([&] { publishFrame(nextSlotFrame(), kFrameBytes); }, [&] {
                QMetaObject::invokeMethod(m_window.get(), "doNextFrame", Qt::DirectConnection);
                picture->repaint();
            });
            ratios.push_back(ticked.mean / converted.mean);
            conversion.mean += converted.mean / kRounds;
            conversion.median += converted.median / kRounds;
            tick.mean += ticked.mean / kRounds;
            tick.median += ticked.median / kRounds;
        }
        QCOMPARE(m_window->mainState(), eStateLiveSavingMovie);
        m_window->ChangeMainState(eStateLiveTerminateSavingMovie);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_window->mainState()), int(eStateLive), 30000);
        stopTimers(m_window.get());
        m_window->camera().setZoomStep(0);

        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const QByteArray tag = QTest::currentDataTag();
        qInfo("%s: convert one 720 x 576 RGB565 frame to a pixmap: mean %.1f us, median %.1f us", tag.constData(),
              conversion.mean, conversion.median);
        qInfo("%s: frame tick while recording with its paint: mean %.1f us, median %.1f us", tag.constData(), tick.mean,
              tick.median);
        qInfo("%s: tick with paint / conversion, ratio of means over %d rounds of %d calls: median %.3f, range %.3f - "
              "%.3f",
              tag.constData(), kRounds, kCalls, median(ratios), *low, *high);
    }

    void systemCheck()
    {
        const Times checked =
            measure([] {}, [this] { QMetaObject::invokeMethod(m_window.get(), "systemCheck", Qt::DirectConnection); });
        qInfo("system check: median %.1f us, mean %.1f us over %d calls", checked.median, checked.mean, kCalls);
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BenchMainWindow bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_mainwindow.moc"
