// The web view of the stream on loopback: the application's camera pipeline
// in its stream form serving /stream.mjpg to 1 and then 8 clients, each a
// thread reading a plain socket. Printed per phase: the time from a frame
// leaving the camera source to its JPEG reaching a client (median), the
// pictures per second each client receives, and the process's CPU time less
// the clients' own; the 8-client CPU against the 1-client CPU is the ratio.
//
// A frame is followed by its time stamp: a probe where it leaves the source
// notes when, a probe after the encoder ties the JPEG's bytes to the stamp,
// and a client looks the bytes it received up.

#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/simfixture.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhaseMs = 8000;

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Where each frame was when: stamps at the source, JPEG digests after the encoder.
struct FrameTimes {
    QMutex lock;
    std::map<GstClockTime, Clock::time_point> leftSource;
    std::map<QByteArray, GstClockTime> encoded;

    static GstPadProbeReturn sourced(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* times = static_cast<FrameTimes*>(self);
        const GstClockTime stamp = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
        QMutexLocker locker(&times->lock);
        times->leftSource.emplace(stamp, Clock::now());
        return GST_PAD_PROBE_OK;
    }
    static GstPadProbeReturn encodedPicture(GstPad*, GstPadProbeInfo* info, gpointer self)
    {
        auto* times = static_cast<FrameTimes*>(self);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(map.data), qsizetype(map.size)), QCryptographicHash::Md5);
        gst_buffer_unmap(buffer, &map);
        // The test picture comes round again: a digest stands for its latest picture.
        QMutexLocker locker(&times->lock);
        times->encoded.insert_or_assign(digest, GST_BUFFER_PTS(buffer));
        return GST_PAD_PROBE_OK;
    }
    // Milliseconds from the source to `arrived` for the picture of `digest`; negative when unknown.
    double latencyMs(const QByteArray& digest, Clock::time_point arrived)
    {
        QMutexLocker locker(&lock);
        const auto picture = encoded.find(digest);
        if (picture == encoded.end())
            return -1;
        const auto source = leftSource.find(picture->second);
        if (source == leftSource.end())
            return -1;
        return std::chrono::duration<double, std::milli>(arrived - source->second).count();
    }
};

// One client: a thread reading /stream.mjpg until its socket is shut.
class Client {
public:
    Client(const QString& address, FrameTimes& times)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
        , m_times(times)
    {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(WebStream::kPort);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
            return;
        const char request[] = "GET /stream.mjpg HTTP/1.1\r\nHost: bench\r\n\r\n";
        if (::write(m_fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
            return;
        m_thread = std::thread([this] { read(); });
    }
    ~Client() { finish(); }
    void finish()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // From now on pictures and latencies are counted.
    void startCounting() { m_counting = true; }
    int pictures() const { return m_pictures; }
    double cpu() const { return m_cpu; }
    const std::vector<double>& latencies() const { return m_latencies; }

private:
    void read()
    {
        QByteArray received;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, got);
            for (;;) {
                const qsizetype lengthAt = received.indexOf("Content-Length: ");
                const qsizetype bodyAt = lengthAt < 0 ? -1 : received.indexOf("\r\n\r\n", lengthAt);
                if (bodyAt < 0)
                    break;
                const qsizetype length = received.mid(lengthAt + 16, bodyAt - lengthAt - 16).trimmed().toLongLong();
                if (received.size() < bodyAt + 4 + length)
                    break;
                const auto arrived = Clock::now();
                if (m_counting) {
                    ++m_pictures;
                    const double ms = m_times.latencyMs(
                        QCryptographicHash::hash(QByteArrayView(received.constData() + bodyAt + 4, length), QCryptographicHash::Md5),
                        arrived);
                    if (ms >= 0)
                        m_latencies.push_back(ms);
                }
                received.remove(0, bodyAt + 4 + length);
            }
        }
        m_cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }

    int m_fd;
    FrameTimes& m_times;
    std::thread m_thread;
    std::atomic<bool> m_counting{false};
    int m_pictures = 0;
    double m_cpu = 0;
    std::vector<double> m_latencies;
};

struct Phase {
    double medianLatencyMs = 0;
    double picturesPerSecondPerClient = 0;
    double unitCpuSeconds = 0;
};

}  // namespace

class BenchWebStream : public QObject {
    Q_OBJECT

    SimFixture m_unit;
    std::unique_ptr<CameraPipeline> m_camera;
    FrameTimes m_times;

    Phase watch(int clients)
    {
        std::vector<std::unique_ptr<Client>> readers;
        const QString address = m_unit.unit().hotspotAddress();
        for (int n = 0; n < clients; ++n)
            readers.push_back(std::make_unique<Client>(address, m_times));
        if (!QTest::qWaitFor([this, clients] { return m_camera->webStream().clients() == clients; }, 5000))
            qWarning("web stream: %d of %d clients served", m_camera->webStream().clients(), clients);
        // Settled: every client has had its first pictures.
        QTest::qWait(1000);
        for (const auto& reader : readers)
            reader->startCounting();
        const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = Clock::now();
        QTest::qWait(kPhaseMs);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        Phase phase;
        std::vector<double> latencies;
        int pictures = 0;
        double clientCpu = 0;
        for (const auto& reader : readers) {
            reader->finish();
            pictures += reader->pictures();
            clientCpu += reader->cpu();
            latencies.insert(latencies.end(), reader->latencies().begin(), reader->latencies().end());
        }
        if (!QTest::qWaitFor([this] { return m_camera->webStream().clients() == 0; }, 5000))
            qWarning("web stream: clients left over");
        if (!latencies.empty()) {
            std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
            phase.medianLatencyMs = latencies[latencies.size() / 2];
        }
        phase.picturesPerSecondPerClient = clients ? pictures / seconds / clients : 0;
        // The clients' threads count from their start; the phase is most of it.
        phase.unitCpuSeconds = (cpu - clientCpu) / seconds;
        return phase;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_unit.isValid());
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
        allocateFrameSlots();
        m_camera = std::make_unique<CameraPipeline>();
        m_camera->setStreamingAddress(m_unit.unit().hotspotAddress());
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        m_camera->setStreaming(true);
        m_camera->showView();
        QVERIFY(!built.isEmpty());
        const GstPointer<GstPad> source(gst_element_get_static_pad(m_camera->pipeline().child("maintee").get(), "sink"));
        const GstPointer<GstPad> encoder(gst_element_get_static_pad(m_camera->pipeline().child("jpegencode").get(), "src"));
        gst_pad_add_probe(source.get(), GST_PAD_PROBE_TYPE_BUFFER, &FrameTimes::sourced, &m_times, nullptr);
        gst_pad_add_probe(encoder.get(), GST_PAD_PROBE_TYPE_BUFFER, &FrameTimes::encodedPicture, &m_times, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, 10000);
    }

    void cleanupTestCase() { m_camera.reset(); }

    void oneAgainstEightClients()
    {
        const Phase none = watch(0);
        const Phase one = watch(1);
        const Phase eight = watch(8);
        QVERIFY(one.picturesPerSecondPerClient > 0 && eight.picturesPerSecondPerClient > 0);
        qInfo("web stream, no client:  unit CPU %.3f s/s", none.unitCpuSeconds);
        qInfo("web stream, 1 client:   source to client %.1f ms (median), %.1f pictures/s per client, unit CPU %.3f s/s",
              one.medianLatencyMs, one.picturesPerSecondPerClient, one.unitCpuSeconds);
        qInfo("web stream, 8 clients:  source to client %.1f ms (median), %.1f pictures/s per client, unit CPU %.3f s/s",
              eight.medianLatencyMs, eight.picturesPerSecondPerClient, eight.unitCpuSeconds);
        qInfo("web stream: unit CPU with 8 clients against 1: %.2fx (goal <= 1.5x); extra over no client: %.3f against %.3f s/s",
              eight.unitCpuSeconds / one.unitCpuSeconds, eight.unitCpuSeconds - none.unitCpuSeconds,
              one.unitCpuSeconds - none.unitCpuSeconds);
    }
};

QTEST_MAIN(BenchWebStream)
#include "bench_webstream.moc"
