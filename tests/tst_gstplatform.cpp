// The platform's media elements on a simulated unit, run in real GStreamer
// pipelines: the camera source, the converter, the encoders, the display
// plane and the simulated sound devices.

#include "media/gstpointer.h"
#include "platform/framememory.h"
#include "platform/gstplatform.h"
#include "platform/profile.h"
#include "tests/support/padtally.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <gst/app/gstappsink.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// An element of someone else's, registered before ours under one of our names.
struct PreinstalledElement {
    // GObject needs the parent instance as the first member, so that a pointer to this struct is
    // also a valid GstBin pointer. The class struct below follows the same rule with GstBinClass.
    GstBin parent;
};
struct PreinstalledElementClass {
    GstBinClass parent_class;
};
// Defines preinstalled_element_get_type() and registers the type under the name
// "PreinstalledElement". The child process prints that name and preinstalledElementIsKept compares
// it, so renaming the struct means changing the expected text there.
G_DEFINE_TYPE(PreinstalledElement, preinstalled_element, GST_TYPE_BIN)
static void preinstalled_element_init(PreinstalledElement*) {}
static void preinstalled_element_class_init(PreinstalledElementClass*) {}

namespace {

// When this variable is set and not empty, main() acts as the child process instead of running the
// tests. Its value is the element name to register first.
constexpr auto kPreinstalledVariable = "KOLVA_TEST_PREINSTALLED";

// Longest wait for one sample, in nanoseconds as GStreamer counts time: 5000 ms, passed through
// scaledMs, times GST_MSECOND.
GstClockTime pullTimeout()
{
    return GstClockTime(scaledMs(5000)) * GST_MSECOND;
}

// A pipeline from a description as the running profile builds it, set to NULL
// and released when it goes.
class Pipeline {
public:
    explicit Pipeline(const QString& description)
    {
        GError* error = nullptr;
        // gst_parse_launch can return an element and set the error as well, for instance after an
        // unknown property. The error text is therefore kept beside the pipeline, and isValid()
        // asks for both a pipeline and an empty text.
        m_pipeline = adoptFloating(
            gst_parse_launch(platform::adaptPipelineDescription(description).toUtf8().constData(), &error));
        if (error) {
            m_error = QString::fromUtf8(error->message);
            g_error_free(error);
        }
    }
    ~Pipeline()
    {
        // GStreamer wants an element in the NULL state before its last reference goes. The
        // destructor body runs before m_pipeline is released, which gives that order.
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    }

    bool isValid() const { return m_pipeline && m_error.isEmpty(); }
    QString error() const { return m_error; }
    GstElement* get() const { return m_pipeline.get(); }

    // Only an outright failure counts as one. A live source makes the change return NO_PREROLL and
    // a sink still waiting for data makes it return ASYNC, and both are normal here.
    bool play() { return gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

    // The lookup returns a new reference, which the returned pointer holds, or null when no
    // element in the pipeline has that name.
    GstPointer<GstElement> element(const char* name) const
    {
        return GstPointer<GstElement>(gst_bin_get_by_name(GST_BIN(m_pipeline.get()), name));
    }

    // Finds request pads too, once they exist: linking to mux.video_0 in a description creates
    // that pad while parsing, so a test can look it up before playing.
    GstPointer<GstPad> pad(const char* elementName, const char* padName) const
    {
        return GstPointer<GstPad>(gst_element_get_static_pad(element(elementName).get(), padName));
    }

    // Blocks the calling thread until a sample comes. The result is null after pullTimeout() or at
    // the end of the stream, so callers check it before use.
    GstPointer<GstSample> pull(const char* sinkName = "out") const
    {
        const GstPointer<GstElement> sink = element(sinkName);
        return GstPointer<GstSample>(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), pullTimeout()));
    }

    // Waits for the end of stream (sent first when `send`); false and the error text on an error.
    bool finish(bool send, QString* problem)
    {
        // An end of stream sent while a state change is still under way would
        // wait forever on the pipeline's state lock.
        if (send) {
            // Waits up to 10 scaled seconds. NO_PREROLL is accepted next to SUCCESS because it is
            // the settled answer of a pipeline with a live source.
            const GstStateChangeReturn settled = gst_element_get_state(
                m_pipeline.get(), nullptr, nullptr, GstClockTime(scaledMs(10000)) * GST_MSECOND);
            if (settled != GST_STATE_CHANGE_SUCCESS && settled != GST_STATE_CHANGE_NO_PREROLL) {
                *problem = QStringLiteral("the pipeline's state did not settle");
                return false;
            }
            gst_element_send_event(m_pipeline.get(), gst_event_new_eos());
        }
        const GstPointer<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
        // Takes messages off the bus until an end of stream or an error turns up and discards the
        // others. The pipeline posts its end of stream once all its sinks have reached theirs.
        // After 20 scaled seconds the result is null.
        const GstPointer<GstMessage> message(
            gst_bus_timed_pop_filtered(bus.get(), GstClockTime(scaledMs(20000)) * GST_MSECOND,
                                       static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
            return true;
        *problem = QStringLiteral("no end of stream");
        // A message that gets here can only be an error, since the filter lets two types through
        // and the end of stream has already returned. Without a message the general text set above
        // stands, which is the timeout case.
        if (message) {
            GError* error = nullptr;
            gst_message_parse_error(message.get(), &error, nullptr);
            *problem = QString::fromUtf8(error->message);
            g_error_free(error);
        }
        return false;
    }

    // The time since the pipeline started playing, on its clock.
    GstClockTime runningTime() const { return gst_element_get_current_running_time(m_pipeline.get()); }

private:
    GstPointer<GstElement> m_pipeline;
    QString m_error;
};

// A frame of the colour converter: BGRx, QImage::Format_RGB32 in memory.
QImage sampleImage(GstSample* sample)
{
    // The caps structure belongs to the sample and is only borrowed, so it is not freed here.
    GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(caps, "width", &width);
    gst_structure_get_int(caps, "height", &height);
    GstMapInfo map;
    if (!gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ))
        return {};
    // The rows are taken as width * 4 bytes with no padding. The QImage built on map.data only
    // points into the mapped buffer, so copy() has to take the pixels before the unmap below.
    const QImage image = QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy();
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    return image;
}

// Compares every seventh pixel of every seventh row with the top left one, which is enough to tell
// a moving pattern from a plain colour. A null image has no rows to compare and counts as flat, so
// a check for !isFlat() also fails when no sample came.
bool isFlat(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Mean grey value, 0 to 255, over every fifth pixel of every fifth row. An empty image gives 0.0 /
// 0, which is not a number and so is never above a threshold.
double meanBrightness(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5, ++count)
            sum += qGray(image.pixel(x, y));
    }
    return sum / count;
}

// ffprobe's view of a file, with the packets counted and, when `packets`, listed.
QJsonObject probe(const QString& file, bool packets = false)
{
    // With -count_packets ffprobe reads the whole file and reports nb_read_packets for each
    // stream, which can then be held against the count in the file's header.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                          QStringLiteral("-show_streams"), QStringLiteral("-show_format")};
    if (packets)
        arguments << QStringLiteral("-show_packets");
    arguments << QStringLiteral("-of") << QStringLiteral("json") << file;
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), arguments);
    // An ffprobe that does not start, takes too long or reports an error gives an empty object.
    // The values read from it then come out as 0 or empty, and the comparisons in the tests fail.
    if (!ffprobe.waitForFinished(scaledMs(30000)) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// The first stream with that codec name, or an empty object when there is none.
QJsonObject streamOfCodec(const QJsonObject& probed, const QString& codec)
{
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_name")).toString() == codec)
            return stream.toObject();
    }
    return {};
}

// Where in the file the first and the last packet of stream `index` lie.
std::pair<qint64, qint64> packetSpan(const QJsonObject& probed, int index)
{
    // -1 stands for no packet seen yet, and both stay -1 when the stream has none.
    qint64 first = -1;
    qint64 last = -1;
    for (const QJsonValue& packet : probed.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject fields = packet.toObject();
        if (fields.value(QStringLiteral("stream_index")).toInt() != index)
            continue;
        // ffprobe writes the byte position as a JSON string, so it goes through toString() before
        // it becomes a number. The same holds for the durations and counts read elsewhere in these
        // tests.
        const qint64 position = fields.value(QStringLiteral("pos")).toString().toLongLong();
        if (first < 0)
            first = position;
        last = position;
    }
    return {first, last};
}

// Length in seconds of the file as a whole, 0 when the probe failed.
double probedDuration(const QJsonObject& probed)
{
    return probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// The 16-bit samples of a WAV file's data chunk and its rate.
struct WavSamples {
    // The defaults stay when the file cannot be opened. The samples are interleaved, so their
    // number is frames times channels.
    int rate = 0;
    int channels = 0;
    std::vector<qint16> samples;
};

WavSamples readWav(const QString& path)
{
    QFile file(path);
    WavSamples wav;
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    // The chunks begin after 12 bytes: the RIFF tag, the size field and the WAVE tag.
    qsizetype offset = 12;
    // Walks from chunk to chunk, as an encoder may put others between the format and the data.
    // Each turn needs the 8 bytes of a chunk's tag and size.
    while (offset + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(offset, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + offset + 4));
        const char* body = bytes.constData() + offset + 8;
        if (id == "fmt ") {
            wav.channels = qFromLittleEndian<quint16>(body + 2);
            wav.rate = int(qFromLittleEndian<quint32>(body + 4));
        } else if (id == "data") {
            // The chunk's size field may claim more than the file holds, so the count is limited
            // to the bytes present. With 100 bytes left and a size of 400, 50 samples are read.
            const qsizetype count = std::min(size, bytes.size() - offset - 8) / 2;
            for (qsizetype i = 0; i < count; ++i)
                wav.samples.push_back(qFromLittleEndian<qint16>(body + 2 * i));
            break;
        }
        // RIFF chunks start at even offsets, so one of odd size is followed by a padding byte: a
        // chunk of 5 bytes moves the offset on by 8 + 5 + 1 = 14.
        offset += 8 + size + (size & 1);
    }
    return wav;
}

// A mono 16-bit WAV file: a sawtooth nothing else would produce.
bool writeSawtooth(const QString& path, int rate, int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        char sample[2];
        // Climbs by 150 a frame and starts again every 200 frames: frame 0 is -15000, frame 199 is
        // 14850 and frame 200 is -15000 again. That fits 16 bits with room to spare, so nothing
        // wraps or clips. sawtooth() below repeats the formula, and the two must change together.
        qToLittleEndian<qint16>(qint16((i % 200) * 150 - 15000), sample);
        data.append(sample, 2);
    }
    QByteArray header(44, '\0');
    char* h = header.data();
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, so it is the 44 byte header less 8,
    // plus the data. For 22050 frames that is 36 + 44100 = 44136.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    // The format chunk has 16 bytes: PCM as the format, one channel, the rate, the bytes per
    // second, the bytes per frame and the bits per sample. With one channel of two bytes, the
    // bytes per second are rate * 2.
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    qToLittleEndian<quint32>(quint32(rate * 2), h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile file(path);
    // A short write counts as a failure too, because the number of bytes written must match the
    // whole file.
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// The samples writeSawtooth() puts into a file, for comparison with what came out of a pipeline.
std::vector<qint16> sawtooth(int frames)
{
    std::vector<qint16> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(qint16((i % 200) * 150 - 15000));
    return samples;
}

// The child process of preinstalledElementIsKept: our registration after a
// foreign element of the same name; prints the type the name then makes.
int runWithPreinstalledElement(const QByteArray& name)
{
    gst_init(nullptr, nullptr);
    // This has to come before registerMediaElements(), as the test is about a name that is already
    // taken at that moment.
    gst_element_register(nullptr, name.constData(), GST_RANK_PRIMARY, preinstalled_element_get_type());
    platform::registerMediaElements();
    const GstPointer<GstElement> element = adoptFloating(gst_element_factory_make(name.constData(), nullptr));
    // The line on standard output is the child's whole answer to the parent test. A name that
    // makes no element prints "none", which fails the comparison there.
    std::printf("%s\n", element ? G_OBJECT_TYPE_NAME(element.get()) : "none");
    return 0;
}

}  // namespace

// GStreamer and the element registrations are set up once for the process, while the simulated
// unit is made anew for each test function and each data row.
class TestGstPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        // Comes before any test allocates. The frame memory tests pass a null allocator, meaning
        // the default one, and expect the recycling allocator behind it.
        platform::useRecyclingFrameMemory();
        platform::registerMediaElements();
        // A second registration changes nothing.
        platform::registerMediaElements();
    }

    void init()
    {
        // A new unit for every test, so files and signal or camera settings are made on a unit of
        // its own. If it is not valid, Qt Test does not run the test body.
        m_sim = std::make_unique<SimFixture>();
        QVERIFY(m_sim->isValid());
    }

    void cleanup()
    {
        // Runs after a failed test as well, so no test starts with the display plane an earlier
        // one had set.
        platform::setDisplayPlane(nullptr);
        m_sim.reset();
    }

    // A freed frame's block goes to the next frame of its size.
    void frameMemoryIsReusedByTheNextFrame()
    {
        constexpr gsize kFrameBytes = 700001;
        GstBuffer* first = gst_buffer_new_allocate(nullptr, kFrameBytes, nullptr);
        QVERIFY(first);
        QCOMPARE(gst_buffer_peek_memory(first, 0)->allocator, platform::recyclingFrameAllocator());
        GstMapInfo map;
        QVERIFY(gst_buffer_map(first, &map, GST_MAP_WRITE));
        // Kept only to compare addresses. It is not read through after the buffer has been
        // released.
        const guint8* firstBytes = map.data;
        gst_buffer_unmap(first, &map);
        gst_buffer_unref(first);
        // Read after the unref, when the block has gone back to the idle ones. Taking it again for
        // the second buffer must make this figure smaller.
        const std::size_t idle = platform::idleFrameMemoryBytes();
        QVERIFY(idle >= kFrameBytes);

        GstBuffer* second = gst_buffer_new_allocate(nullptr, kFrameBytes, nullptr);
        QVERIFY(gst_buffer_map(second, &map, GST_MAP_READ));
        QCOMPARE(map.data, firstBytes);
        gst_buffer_unmap(second, &map);
        QVERIFY(platform::idleFrameMemoryBytes() < idle);
        gst_buffer_unref(second);
    }

    // A burnt-in text on a frame another branch still reads goes to a copy of
    // its own; a part of a frame shared with another buffer reads the frame's
    // bytes and cannot be written through.
    void frameMemoryKeepsEachBuffersBytes()
    {
        constexpr gsize kFrameBytes = 600 * 1024;
        QByteArray pattern(kFrameBytes, Qt::Uninitialized);
        // The values repeat every 251 bytes, which does not divide 1000. Byte 0 is 0 and byte 1000
        // is 7000 % 251 = 223, so the part cut out at offset 1000 further down cannot pass if it
        // starts at the wrong place.
        for (gsize i = 0; i < kFrameBytes; ++i)
            pattern[i] = char(i * 7 % 251);
        GstBuffer* frame = gst_buffer_new_allocate(nullptr, kFrameBytes, nullptr);
        QCOMPARE(gst_buffer_fill(frame, 0, pattern.constData(), kFrameBytes), kFrameBytes);

        // The additional reference makes the frame count as shared, so make_writable has to return
        // another buffer. That one may still refer to the same memory, and only the write mapping
        // below forces bytes of its own.
        GstBuffer* overlaid = gst_buffer_make_writable(gst_buffer_ref(frame));
        GstMapInfo written;
        QVERIFY(gst_buffer_map(overlaid, &written, GST_MAP_WRITE));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(written.data), written.size), pattern);
        std::memset(written.data, 0xff, 1000);
        gst_buffer_unmap(overlaid, &written);
        GstMapInfo original;
        QVERIFY(gst_buffer_map(frame, &original, GST_MAP_READ));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(original.data), original.size), pattern);
        gst_buffer_unmap(frame, &original);

        // Shares bytes 1000 to 5999 of the frame instead of copying them.
        GstBuffer* part = gst_buffer_copy_region(frame, GST_BUFFER_COPY_MEMORY, 1000, 5000);
        QCOMPARE(gst_buffer_n_memory(part), 1u);
        GstMapInfo shared;
        // Mapping the memory object directly leaves no room for a copy, so a write must be
        // refused. Mapping the whole buffer for writing, further down, succeeds because
        // gst_buffer_map can put a private copy in the memory's place.
        QVERIFY(!gst_memory_map(gst_buffer_peek_memory(part, 0), &shared, GST_MAP_WRITE));
        GstMapInfo read;
        QVERIFY(gst_buffer_map(part, &read, GST_MAP_READ));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.data), read.size), pattern.mid(1000, 5000));
        gst_buffer_unmap(part, &read);
        QVERIFY(gst_buffer_map(part, &written, GST_MAP_WRITE));
        std::memset(written.data, 0, written.size);
        gst_buffer_unmap(part, &written);
        gst_buffer_unref(part);
        // The part was filled with zeros through its buffer just before, so the full pattern here
        // shows that the write went to a copy.
        QVERIFY(gst_buffer_map(frame, &original, GST_MAP_READ));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(original.data), original.size), pattern);
        gst_buffer_unmap(frame, &original);
        gst_buffer_unref(overlaid);
        gst_buffer_unref(frame);
    }

    // A reused block is aligned as asked, and its prefix and padding are
    // cleared when asked, whatever the frame before left in them.
    void frameMemoryIsAlignedAndCleared()
    {
        constexpr gsize kBytes = 300000;
        GstAllocationParams params;
        gst_allocation_params_init(&params);
        // GStreamer's align is a mask, not a size: 127 asks for addresses that are multiples of
        // 128.
        params.align = 127;
        params.prefix = 64;
        params.padding = 32;
        params.flags = GstMemoryFlags(GST_MEMORY_FLAG_ZERO_PREFIXED | GST_MEMORY_FLAG_ZERO_PADDED);
        constexpr gsize kWhole = 64 + kBytes + 32;
        // Widens a memory to its whole block. The visible part starts after the 64 byte prefix, so
        // moving the start by -64 brings it to offset 0, and the size 64 + 300000 + 32 = 300096
        // takes in the padding as well.
        const auto wholeOf = [](GstMemory* memory) {
            gst_memory_resize(memory, -64, kWhole);
            return memory;
        };
        GstMemory* used = wholeOf(gst_allocator_alloc(nullptr, kBytes, &params));
        GstMapInfo map;
        QVERIFY(gst_memory_map(used, &map, GST_MAP_WRITE));
        QCOMPARE(map.size, kWhole);
        // Dirties the prefix and the padding too, so that zeros found there later must come from
        // clearing on reuse.
        std::memset(map.data, 0xaa, map.size);
        const guint8* usedBytes = map.data;
        gst_memory_unmap(used, &map);
        gst_memory_unref(used);

        GstMemory* reused = gst_allocator_alloc(nullptr, kBytes, &params);
        // Checked before wholeOf() moves the start: a new memory must show just the bytes asked
        // for, right behind the prefix.
        QCOMPARE(reused->offset, gsize(64));
        QCOMPARE(reused->size, kBytes);
        QVERIFY(gst_memory_map(wholeOf(reused), &map, GST_MAP_READ));
        // Without the same block coming back, the checks on clearing below would say nothing about
        // reuse.
        QCOMPARE(map.data, usedBytes);
        QCOMPARE(reinterpret_cast<guintptr>(map.data) & 127, guintptr(0));
        const QByteArray whole(reinterpret_cast<const char*>(map.data), map.size);
        QCOMPARE(whole.left(64), QByteArray(64, 0));
        QCOMPARE(whole.right(32), QByteArray(32, 0));
        // The first bytes behind the prefix still hold the old frame's 0xaa: only the prefix and
        // the padding were asked to be cleared.
        QCOMPARE(whole.mid(64, 16), QByteArray(16, char(0xaa)));
        gst_memory_unmap(reused, &map);
        gst_memory_unref(reused);
    }

    // Idle blocks are kept up to a bound: a pipeline that stops gives the rest back.
    void idleFrameMemoryIsBounded()
    {
        // All twenty are held at the same time, so they need twenty separate blocks, which are
        // then freed together. Freeing each one before the next allocation would let a single
        // block serve them all.
        std::vector<GstBuffer*> frames;
        for (int i = 0; i < 20; ++i)
            frames.push_back(gst_buffer_new_allocate(nullptr, 1024 * 1024, nullptr));
        for (GstBuffer* frame : frames)
            gst_buffer_unref(frame);
        QVERIFY(platform::idleFrameMemoryBytes() > 0);
        QVERIFY(platform::idleFrameMemoryBytes() <= platform::kIdleFrameMemoryLimit);
    }

    void elementsTakeTheirProperties_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("mfw_v4lsrc") << "mfw_v4lsrc do-timestamp=true queue-size=10 ! fakesink";
        QTest::newRow("mfw_ipucsc") << "videotestsrc ! mfw_ipucsc name=csc ! fakesink";
        QTest::newRow("mfw_v4lsink")
            << "videotestsrc ! mfw_v4lsink name=videosink deinterlace=true disp-width=720 disp-height=576 "
               "axis-top=24 axis-left=80";
        QTest::newRow("vpuenc") << "videotestsrc ! vpuenc codec=12 name=jpegencode ! fakesink";
        QTest::newRow("mfw_mp3encoder") << "audiotestsrc ! audioconvert ! mfw_mp3encoder ! fakesink";
        QTest::newRow("microphone") << "alsasrc do-timestamp=true ! fakesink";
        QTest::newRow("headphones") << "audiotestsrc ! audioconvert ! alsasink";
    }

    // Only parses each description and never plays it. gst_parse_launch reports an unknown
    // element, an unknown property or an impossible link as an error, which is all this test looks
    // for.
    void elementsTakeTheirProperties()
    {
        QFETCH(QString, description);
        const Pipeline pipeline(description);
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
    }

    void preinstalledElementIsKept_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"mfw_v4lsrc", "mfw_ipucsc", "mfw_v4lsink", "vpuenc", "mfw_mp3encoder"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Registrations hold for the whole process, and initTestCase() has already made ours in this
    // one. A foreign element that comes first therefore needs a process of its own.
    void preinstalledElementIsKept()
    {
        QFETCH(QString, name);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kPreinstalledVariable), name);
        child.setProcessEnvironment(environment);
        // Starts this same program again. main() finds the variable and returns before any test
        // runs, so the child does not start children itself.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(scaledMs(30000)));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("PreinstalledElement"));
        // In this process the name makes our own element.
        const GstPointer<GstElement> ours =
            adoptFloating(gst_element_factory_make(name.toLatin1().constData(), nullptr));
        QVERIFY(ours);
        QVERIFY(!G_TYPE_CHECK_INSTANCE_TYPE(ours.get(), preinstalled_element_get_type()));
    }

    void sourceGivesPalFramesAt25Fps()
    {
        // With sync=false the sink hands frames on as they arrive, so the pace measured below is
        // the source's own and not the sink's waiting.
        Pipeline pipeline(QStringLiteral("mfw_v4lsrc do-timestamp=true ! appsink name=out sync=false"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        QVERIFY(pipeline.play());
        GstPointer<GstSample> first = pipeline.pull();
        QVERIFY(first);
        GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(first.get()), 0);
        int width = 0, height = 0, numerator = 0, denominator = 0;
        QVERIFY(gst_structure_get_int(caps, "width", &width));
        QVERIFY(gst_structure_get_int(caps, "height", &height));
        QVERIFY(gst_structure_get_fraction(caps, "framerate", &numerator, &denominator));
        QCOMPARE(QSize(width, height), QSize(720, 576));
        QCOMPARE(double(numerator) / denominator, 25.0);

        // Live pace: two seconds of frames stamped 40 ms apart, none of them
        // given before its time has come on the pipeline's clock.
        GstClockTime previous = GST_BUFFER_PTS(gst_sample_get_buffer(first.get()));
        // 50 frames of 40 ms make the two seconds.
        for (int frame = 0; frame < 50; ++frame) {
            GstPointer<GstSample> sample = pipeline.pull();
            QVERIFY(sample);
            // Read after the pull has returned, so a frame given at its proper time has a stamp no
            // later than this.
            const GstClockTime now = pipeline.runningTime();
            const GstClockTime stamp = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
            QVERIFY(GST_CLOCK_TIME_IS_VALID(stamp));
            // GST_CLOCK_DIFF is signed, so a stamp that goes backwards fails as well. A step of 44
            // ms passes and one of 45 ms does not.
            QVERIFY2(qAbs(GST_CLOCK_DIFF(previous, stamp) - 40 * GST_MSECOND) < 5 * GST_MSECOND,
                     qPrintable(QString::number(GST_CLOCK_DIFF(previous, stamp))));
            QVERIFY2(stamp <= now + GST_MSECOND,
                     qPrintable(QString("frame at %1 ns given at %2 ns").arg(stamp).arg(now)));
            previous = stamp;
        }
    }

    void converterGivesOneSlotPerFrame_data()
    {
        QTest::addColumn<QString>("input");
        // The first row has the source's own size, while the second has to be scaled up from 352
        // by 288 to the full slot.
        QTest::newRow("live source") << "mfw_v4lsrc do-timestamp=true";
        QTest::newRow("smaller picture") << "videotestsrc ! video/x-raw, width=352, height=288";
    }

    void converterGivesOneSlotPerFrame()
    {
        QFETCH(QString, input);
        Pipeline pipeline(input + QStringLiteral(" ! queue ! mfw_ipucsc ! video/x-raw, format=BGRx ! "
                                                 "appsink name=out"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        QVERIFY(pipeline.play());
        for (int i = 0; i < 5; ++i) {
            GstPointer<GstSample> sample = pipeline.pull();
            QVERIFY(sample);
            // One slot is 720 * 576 pixels of 4 bytes. This also guards the pixel walk below,
            // which takes the rows to lie together without gaps.
            QCOMPARE(gst_buffer_get_size(gst_sample_get_buffer(sample.get())), gsize(1658880));
            const QImage image = sampleImage(sample.get());
            QCOMPARE(image.size(), QSize(720, 576));
            // The window copies frames into its backing store as they are: RGB32's unused byte must be 0xff.
            const auto* pixels = reinterpret_cast<const quint32*>(image.constBits());
            QVERIFY(std::all_of(pixels, pixels + 720 * 576, [](quint32 pixel) { return pixel >> 24 == 0xff; }));
        }
    }

    void jpegEncoderGivesOnePicturePerFrame()
    {
        Pipeline pipeline(QStringLiteral("mfw_v4lsrc do-timestamp=true ! vpuenc codec=12 name=jpegencode ! "
                                         "appsink name=out"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        QVERIFY(pipeline.play());
        for (int i = 0; i < 3; ++i) {
            GstPointer<GstSample> sample = pipeline.pull();
            QVERIFY(sample);
            GstMapInfo map;
            QVERIFY(gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ));
            // Bytes that are not a complete JPEG give a null image, whose size fails the
            // comparison below.
            const QImage picture = QImage::fromData(map.data, int(map.size), "JPEG");
            gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
            QCOMPARE(picture.size(), QSize(720, 576));
        }
    }

    // A recording as the unit makes it: Motion-JPEG and microphone MP3 in one
    // AVI, both streams whole and their chunks interleaved.
    void recordingInterleavesPictureAndSound()
    {
        const QString file = m_sim->root() + QStringLiteral("/recording.avi");
        // The queues before the muxer have their byte and time limits switched off, so only the
        // 600 buffers count, or 24 seconds of pictures at 25 a second. This lets one branch run
        // ahead while the muxer waits for the other.
        Pipeline pipeline(
            QStringLiteral("mfw_v4lsrc do-timestamp=true queue-size=10 ! queue ! vpuenc codec=12 ! "
                           "queue max-size-buffers=600 max-size-bytes=0 max-size-time=0 ! mux.video_0 "
                           "alsasrc do-timestamp=true ! audioconvert ! audioresample ! mfw_mp3encoder ! "
                           "queue max-size-buffers=600 max-size-bytes=0 max-size-time=0 ! mux.audio_0 "
                           "avimux name=mux ! filesink sync=true location=")
            + file);
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        // Both tallies sit on the muxer's own pads and are in place before play, so they count
        // what enters the file from the first buffer on.
        const BufferTally pictures(pipeline.pad("mux", "video_0").get());
        const BufferTally sound(pipeline.pad("mux", "audio_0").get());
        QVERIFY(pipeline.play());
        // Two seconds of each on their way into the file.
        QTRY_VERIFY_WITH_TIMEOUT(pictures.buffers() >= 50 && sound.time() >= 2 * GST_SECOND, scaledMs(10000));
        QString problem;
        // avimux completes its headers and index at the end of stream, so the file is probed only
        // after that. The tallies are final by then too.
        QVERIFY2(pipeline.finish(true, &problem), qPrintable(problem));

        const QJsonObject probed = probe(file, true);
        QCOMPARE(probed.value(QStringLiteral("streams")).toArray().size(), 2);
        const QJsonObject video = streamOfCodec(probed, QStringLiteral("mjpeg"));
        const QJsonObject audio = streamOfCodec(probed, QStringLiteral("mp3"));
        // nb_frames comes from the file's header and nb_read_packets from reading it through. Both
        // must agree with what went into the muxer.
        QCOMPARE(video.value(QStringLiteral("nb_frames")).toString().toInt(), pictures.buffers());
        QCOMPARE(video.value(QStringLiteral("nb_read_packets")).toString().toInt(), pictures.buffers());
        const double videoSeconds = video.value(QStringLiteral("duration")).toString().toDouble();
        QVERIFY2(qAbs(videoSeconds - pictures.buffers() / 25.0) < 1e-3, qPrintable(QString::number(videoSeconds)));
        QCOMPARE(audio.value(QStringLiteral("nb_read_packets")).toString().toInt(), sound.buffers());
        // The stream length avimux writes may be one MP3 frame short of the frames it wrote.
        const double audioSeconds = audio.value(QStringLiteral("duration")).toString().toDouble();
        const double fedSeconds = double(sound.time()) / GST_SECOND;
        // An MP3 frame holds 1152 samples, about 26 ms at 44100 Hz. With 2 s fed at that rate, a
        // stream length from about 1.973 s to 2.001 s is accepted.
        const double mp3Frame = 1152.0 / audio.value(QStringLiteral("sample_rate")).toString().toDouble();
        QVERIFY2(audioSeconds <= fedSeconds + 1e-3 && audioSeconds >= fedSeconds - mp3Frame - 1e-3,
                 qPrintable(QStringLiteral("file %1 s, fed %2 s").arg(audioSeconds).arg(fedSeconds)));

        const auto [firstPicture, lastPicture] = packetSpan(probed, video.value(QStringLiteral("index")).toInt());
        const auto [firstSound, lastSound] = packetSpan(probed, audio.value(QStringLiteral("index")).toInt());
        // The two spans must overlap. Pictures at 100 to 900 with sound at 1000 to 1200 would
        // fail, as 1000 is not below 900: that file would hold one stream after the other.
        QVERIFY2(firstSound < lastPicture && firstPicture < lastSound,
                 qPrintable(QStringLiteral("pictures at %1 to %2, sound at %3 to %4")
                                .arg(firstPicture)
                                .arg(lastPicture)
                                .arg(firstSound)
                                .arg(lastSound)));
    }

    // The test source moves with a signal, is plain blue without one, and
    // follows the decoder's lock while it runs.
    void pictureFollowsTheVideoSignal()
    {
        // The sink keeps the two newest frames and drops older ones. The source is never held up,
        // and a change of signal shows after a few pulls at most, not behind a backlog.
        Pipeline pipeline(QStringLiteral("mfw_v4lsrc do-timestamp=true ! mfw_ipucsc ! appsink name=out "
                                         "max-buffers=2 drop=true"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        QVERIFY(pipeline.play());
        const auto nextPicture = [&pipeline] {
            GstPointer<GstSample> sample = pipeline.pull();
            return sample ? sampleImage(sample.get()) : QImage();
        };

        const QImage moving = nextPicture();
        QVERIFY(!isFlat(moving));
        // Compares two pictures in time order: the first was pulled above, and a null image would
        // count as different from it.
        QVERIFY(nextPicture() != moving);

        QVERIFY(m_sim->unit().signal(QStringLiteral("off")));
        QImage withoutSignal;
        // The assignment inside the condition takes a new picture at each try and keeps the last
        // one, so the colour checked below is that of the picture found flat.
        QTRY_VERIFY_WITH_TIMEOUT(isFlat(withoutSignal = nextPicture()), scaledMs(3000));
        const QColor colour = withoutSignal.pixelColor(0, 0);
        // The limits leave room for the rounding of the conversion to RGB, which need not give
        // exact blue.
        QVERIFY2(colour.blue() > 200 && colour.red() < 40 && colour.green() < 40, qPrintable(colour.name()));

        QVERIFY(m_sim->unit().signal(QStringLiteral("on")));
        QTRY_VERIFY_WITH_TIMEOUT(!isFlat(nextPicture()), scaledMs(3000));
    }

    // A camera held still: from its next start the rings stand still, and
    // move again after that.
    void pictureStandsStillWhenAsked()
    {
        // Must come before the pipeline is made, since the setting counts from the source's next
        // start.
        QVERIFY(m_sim->unit().camera(QStringLiteral("still")));
        {
            // The inner block ends this pipeline, and so stops its source, before the camera is
            // set moving again and the next one starts.
            Pipeline pipeline(QStringLiteral("mfw_v4lsrc ! mfw_ipucsc ! appsink name=out max-buffers=2 drop=true"));
            QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
            QVERIFY(pipeline.play());
            GstPointer<GstSample> first = pipeline.pull();
            QVERIFY(first);
            const QImage still = sampleImage(first.get());
            QVERIFY(!isFlat(still));
            for (int frame = 0; frame < 5; ++frame) {
                GstPointer<GstSample> next = pipeline.pull();
                QVERIFY(next);
                // Compares whole images, so a single changed pixel fails.
                QCOMPARE(sampleImage(next.get()), still);
            }
        }
        QVERIFY(m_sim->unit().camera(QStringLiteral("moving")));
        Pipeline pipeline(QStringLiteral("mfw_v4lsrc ! mfw_ipucsc ! appsink name=out max-buffers=2 drop=true"));
        QVERIFY(pipeline.play());
        GstPointer<GstSample> first = pipeline.pull();
        GstPointer<GstSample> second = pipeline.pull();
        QVERIFY(first && second);
        QVERIFY(sampleImage(first.get()) != sampleImage(second.get()));
    }

    void displayPlaneShowsTheLivePicture()
    {
        QWidget window;
        // Just large enough for the picture: 80 + 720 = 800 and 24 + 576 = 600.
        window.resize(800, 600);
        auto* below = new QLabel(QStringLiteral("below the picture"), &window);
        auto* picture = new QLabel(&window);
        picture->setGeometry(80, 24, 720, 576);
        // The black background makes the brightness check below mean something: a plane that shows
        // nothing over it stays near 0.
        picture->setStyleSheet(QStringLiteral("background-color: black;"));
        auto* label = new QLabel(QStringLiteral("above the picture"), &window);
        // Lies wholly inside the picture's area, so the window needs the right stacking order to
        // keep it in sight.
        label->setGeometry(90, 30, 128, 48);
        platform::setDisplayPlane(picture);
        window.show();

        // Held by pointer so that the test can end the pipeline while the window is still open.
        auto pipeline = std::make_unique<Pipeline>(
            QStringLiteral("mfw_v4lsrc do-timestamp=true ! queue ! mfw_v4lsink name=videosink deinterlace=true "
                           "disp-width=720 disp-height=576 axis-top=24 axis-left=80"));
        QVERIFY2(pipeline->isValid(), qPrintable(pipeline->error()));
        QVERIFY(pipeline->play());
        // Looked up straight after play() with no event loop run in between, so the plane has to
        // exist by then. It becomes visible later, which is why that check waits.
        auto* plane = window.findChild<QWidget*>(QStringLiteral("displayPlane"));
        QVERIFY(plane);
        QTRY_VERIFY_WITH_TIMEOUT(plane->isVisible(), scaledMs(5000));
        QCOMPARE(plane->geometry(), QRect(80, 24, 720, 576));
        // Directly above the picture widget and below what lies above it.
        const QList<QWidget*> stacking = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Qt keeps a widget's children in stacking order, lowest first, and findChildren() returns
        // them in that order.
        QCOMPARE(stacking, (QList<QWidget*>{below, picture, plane, label}));
        // The point (400, 300) lies in the picture but outside the label, so the plane is on top
        // there. At (100, 40) both lie under the point and the label must win.
        QCOMPARE(window.childAt(400, 300), plane);
        QCOMPARE(window.childAt(100, 40), label);
        QVERIFY(label->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(meanBrightness(plane->grab().toImage()) > 40, scaledMs(5000));
        const QImage first = plane->grab().toImage();
        // Two grabs that differ show that the plane goes on drawing new frames and does not stop
        // at the first.
        QTRY_VERIFY_WITH_TIMEOUT(plane->grab().toImage() != first, scaledMs(5000));

        // With the sink gone the plane makes way for what the window draws itself.
        pipeline.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!plane->isVisible(), scaledMs(5000));
    }

    // Without a window, and after the window has gone, frames are dropped and
    // the pipeline runs on.
    void displaySinkWithoutWindowDropsFrames_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("no window") << false;
        QTest::newRow("window closed while playing") << true;
    }

    void displaySinkWithoutWindowDropsFrames()
    {
        QFETCH(bool, windowFirst);
        auto window = std::make_unique<QWidget>();
        auto* picture = new QWidget(window.get());
        // In the other row the plane stays null, as cleanup() left it, and the sink has nowhere to
        // draw from the start.
        if (windowFirst)
            platform::setDisplayPlane(picture);
        // The test pulls only some of the frames: its own sink must not hold
        // the end of stream back for the ones left.
        Pipeline pipeline(QStringLiteral("mfw_v4lsrc do-timestamp=true ! tee name=t ! queue ! mfw_v4lsink "
                                         "axis-top=24 axis-left=80 t. ! queue ! appsink name=out wait-on-eos=false"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        QVERIFY(pipeline.play());
        if (windowFirst) {
            auto* plane = window->findChild<QWidget*>(QStringLiteral("displayPlane"));
            QVERIFY(plane);
            // The window itself is never shown, so isVisible() would stay false for its children.
            // isHidden() tells only whether the plane itself has been hidden.
            QTRY_VERIFY_WITH_TIMEOUT(!plane->isHidden(), scaledMs(5000));
            // Takes the picture widget and the plane with it, while the sink goes on receiving
            // frames.
            window.reset();
        }
        for (int frame = 0; frame < 10; ++frame) {
            QVERIFY(pipeline.pull());
            // pull() blocks this thread, which is also the GUI thread, so events have to be
            // handled by hand between the frames.
            QCoreApplication::processEvents();
        }
        QString problem;
        QVERIFY2(pipeline.finish(true, &problem), qPrintable(problem));
    }

    void microphoneIsLivePaced_data()
    {
        QTest::addColumn<bool>("withSoundFile");
        QTest::newRow("tone") << false;
        QTest::newRow("sound file") << true;
    }

    void microphoneIsLivePaced()
    {
        QFETCH(bool, withSoundFile);
        constexpr int kFileRate = 22050;
        // Written before the pipeline starts. It holds as many frames as its rate, which is one
        // second, so the three seconds recorded below have to go round it more than once.
        if (withSoundFile)
            QVERIFY(writeSawtooth(m_sim->root() + QStringLiteral("/sim/audio/microphone.wav"), kFileRate, kFileRate));
        const QString file = m_sim->root() + QStringLiteral("/note.wav");
        Pipeline pipeline(QStringLiteral("alsasrc do-timestamp=true ! audioconvert ! wavenc name=wavenc ! "
                                         "filesink location=")
                          + file);
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        // Listens at the encoder's input, so its figures can be compared with the file's own.
        const SoundTally heard(pipeline.pad("wavenc", "sink").get());
        QVERIFY(pipeline.play());
        QTRY_VERIFY_WITH_TIMEOUT(heard.seconds() >= 3.0, scaledMs(10000));
        QString problem;
        // wavenc fills in the final sizes of its header at the end of stream, and the duration
        // read by ffprobe depends on them.
        QVERIFY2(pipeline.finish(true, &problem), qPrintable(problem));

        // Never ahead of the time it has been listening: sound comes as it is heard.
        QVERIFY2(heard.mostAheadUs() <= 1000, qPrintable(QString::number(heard.mostAheadUs())));
        // The file holds all of it.
        const WavSamples recorded = readWav(file);
        QCOMPARE(recorded.rate, heard.rate());
        // The file's samples are counted one by one over all channels, while the tally counts
        // frames.
        QCOMPARE(quint64(recorded.samples.size()), heard.frames() * quint64(recorded.channels));
        const double duration = probedDuration(probe(file));
        QVERIFY2(qAbs(duration - heard.seconds()) < 1e-3,
                 qPrintable(QStringLiteral("file %1 s, heard %2 s").arg(duration).arg(heard.seconds())));
        if (withSoundFile) {
            // The file is heard as it is, from its start and round again.
            QCOMPARE(recorded.rate, kFileRate);
            // Steps of 97 keep the number of checks small and still reach every phase of the 200
            // frame wave. The index wraps at the file's end: sample 22116 is compared with frame
            // 66, which is 66 * 150 - 15000 = -5100. As 22050 is no multiple of 200, the wave
            // jumps at that point, and a wrap at the wrong place shows.
            const std::vector<qint16> expected = sawtooth(kFileRate);
            for (size_t i = 0; i < recorded.samples.size(); i += 97)
                QCOMPARE(recorded.samples[i], expected[i % expected.size()]);
        } else {
            const auto loudest = *std::max_element(recorded.samples.begin(), recorded.samples.end());
            // Tells a tone from silence or faint noise. The largest 16-bit sample is 32767.
            QVERIFY2(loudest > 4000, qPrintable(QString::number(loudest)));
        }
    }

    // A note played as the unit plays it lands in the headphones file, in real time.
    void headphonesKeepWhatWasPlayed()
    {
        constexpr int kRate = 16000;
        const QString note = m_sim->root() + QStringLiteral("/note.wav");
        // 24000 frames at 16000 a second, or 1.5 s.
        QVERIFY(writeSawtooth(note, kRate, kRate * 3 / 2));
        Pipeline pipeline(QStringLiteral("filesrc name=wavfile ! wavparse ! audioconvert ! alsasink"));
        QVERIFY2(pipeline.isValid(), qPrintable(pipeline.error()));
        // Set as a property and not written into the description, so the parser never sees the
        // path and nothing in it needs quoting. The argument list must end with a null pointer.
        g_object_set(pipeline.element("wavfile").get(), "location", note.toLocal8Bit().constData(), nullptr);
        QVERIFY(pipeline.play());
        QString problem;
        // No end of stream is sent: the note's file runs out by itself, and the source then sends
        // its own.
        QVERIFY2(pipeline.finish(false, &problem), qPrintable(problem));
        // The end came no sooner than the note's length after the start, on the pipeline's clock.
        const GstClockTime ended = pipeline.runningTime();
        // Allows 1 ms, so an end at 1499 ms still passes. A sink that swallowed the note at once
        // would end far earlier.
        QVERIFY2(ended + GST_MSECOND >= 1500 * GST_MSECOND, qPrintable(QString::number(ended)));

        const QString played = m_sim->root() + QStringLiteral("/sim/audio/headphones.wav");
        // The pipeline has not been stopped yet, so the headphones file must be complete as soon
        // as the end of stream is reported.
        const double duration = probedDuration(probe(played));
        QVERIFY2(qAbs(duration - 1.5) < 1e-3, qPrintable(QString::number(duration)));
        const WavSamples heard = readWav(played);
        QCOMPARE(heard.rate, kRate);
        // Compares every sample and the number of them, so a lost start, a cut end or any change
        // in level fails.
        QCOMPARE(heard.samples, sawtooth(kRate * 3 / 2));
    }

    void descriptionsNameTheProfilesSoundDevices_data()
    {
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("microphone") << true << "alsasrc do-timestamp=true ! audioconvert"
                                    << "simmicrophone do-timestamp=true ! audioconvert";
        QTest::newRow("headphones") << true << "wavparse ! audioconvert ! alsasink"
                                    << "wavparse ! audioconvert ! simheadphones";
        QTest::newRow("both, twice") << true << "alsasrc ! alsasink alsasrc ! alsasink"
                                     << "simmicrophone ! simheadphones simmicrophone ! simheadphones";
        // Only whole names are replaced. A device name with a digit, an underscore, a hyphen or
        // letters attached belongs to another name and stays as it is.
        QTest::newRow("longer names") << true << "alsasrc2 ! myalsasink ! alsasink_b ! x-alsasrc"
                                      << "alsasrc2 ! myalsasink ! alsasink_b ! x-alsasrc";
        QTest::newRow("on the unit") << false << "alsasrc ! audioconvert ! alsasink"
                                     << "alsasrc ! audioconvert ! alsasink";
    }

    void descriptionsNameTheProfilesSoundDevices()
    {
        QFETCH(bool, simulated);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        // Rows marked as simulated switch nothing and count on the profile in force after init().
        if (!simulated)
            platform::useUnitProfile();
        QCOMPARE(platform::adaptPipelineDescription(description), expected);
    }

    void elementNamesFollowTheProfile_data()
    {
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<QString>("factory");
        QTest::addColumn<QString>("expected");
        QTest::newRow("microphone") << true << "alsasrc" << "simmicrophone";
        QTest::newRow("headphones") << true << "alsasink" << "simheadphones";
        // A name that is not one of the two sound devices comes back unchanged.
        QTest::newRow("other element") << true << "wavenc" << "wavenc";
        QTest::newRow("unit microphone") << false << "alsasrc" << "alsasrc";
        QTest::newRow("unit headphones") << false << "alsasink" << "alsasink";
    }

    // Checks the lookup of a single element name, where the test above checks the same two names
    // inside a full description.
    void elementNamesFollowTheProfile()
    {
        QFETCH(bool, simulated);
        QFETCH(QString, factory);
        QFETCH(QString, expected);
        if (!simulated)
            platform::useUnitProfile();
        QCOMPARE(platform::mediaElementName(factory), expected);
    }

private:
    // Made in init() and released in cleanup(), so it is set in every test body.
    std::unique_ptr<SimFixture> m_sim;
};

int main(int argc, char** argv)
{
    // Read before the QApplication is made, so the child process needs neither a display nor the
    // tests. An empty value counts the same as an unset one.
    const QByteArray preinstalled = qgetenv(kPreinstalledVariable);
    if (!preinstalled.isEmpty())
        return runWithPreinstalledElement(preinstalled);
    QApplication application(argc, argv);
    TestGstPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gstplatform.moc"
