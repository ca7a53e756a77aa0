// The camera pipeline on a simulated unit: bus watches in the Qt event loop,
// live view into the frame slots, zoom, AVI recordings read back with ffprobe
// and ffmpeg, the overlays found in decoded frames, the network stream read by
// an ffmpeg client, and errors by mode.

#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/padtally.h"
#include "tests/support/simfixture.h"
#include "tests/support/timescale.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// Set in the child process of the parse-failure case: the platform's
// elements stay unregistered, so no description can be parsed.
constexpr const char* kUnregisteredChild = "KOLVA_VIDEOINPUT_UNREGISTERED";

GstState currentState()
{
    GstElement* pipeline = g_gst_Pipeline.pipeline.get();
    GstState state = GST_STATE_NULL;
    if (!pipeline || gst_element_get_state(pipeline, &state, nullptr, 0) != GST_STATE_CHANGE_SUCCESS)
        return GST_STATE_NULL;
    return state;
}

bool playing(eGstreamerState mode)
{
    return g_gst_Pipeline.pipeline && currentState() == GST_STATE_PLAYING
           && (mode != eGSTStateLiveVideo || g_gst_Pipeline.videocrop)
           && (mode != eGSTStateStreaming || g_gst_Pipeline.videoStreamSink)
           && ((mode != eGSTStateRecordingWithAudio && mode != eGSTStateRecordingWithoutAudio)
               || g_gst_Pipeline.videosavesink);
}

// Set once `object` has been finalized.
void watchFinalized(GstElement* object, std::shared_ptr<bool> finalized)
{
    auto* flag = new std::shared_ptr<bool>(std::move(finalized));
    g_object_weak_ref(
        G_OBJECT(object),
        [](gpointer data, GObject*) {
            auto* owned = static_cast<std::shared_ptr<bool>*>(data);
            **owned = true;
            delete owned;
        },
        flag);
}

void postError(GstElement* element)
{
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "injected fault");
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, "posted by the test"));
    g_error_free(error);
}

// What a recording's encoders gave the muxer, counted from the first buffer:
// the tallies go on as the description is parsed, before the pipeline plays.
// Nothing after the encoders drops a buffer, so all of it is in the file.
class RecordingTally {
public:
    RecordingTally()
        : m_hook(g_signal_add_emission_hook(elementAdded(), 0, &RecordingTally::added, this, nullptr))
    {
    }
    ~RecordingTally() { g_signal_remove_emission_hook(elementAdded(), m_hook); }
    RecordingTally(const RecordingTally&) = delete;
    RecordingTally& operator=(const RecordingTally&) = delete;

    // Pictures out of the Motion-JPEG encoder.
    int pictures() const { return m_pictures.buffers(); }
    // MP3 frames into the muxer, and the time they last.
    int soundFrames() const { return m_sound.buffers(); }
    GstClockTime sound() const { return m_sound.time(); }

private:
    static guint elementAdded() { return g_signal_lookup("element-added", GST_TYPE_BIN); }

    static gboolean added(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
    {
        auto* self = static_cast<RecordingTally*>(data);
        auto* element = GST_ELEMENT(g_value_get_object(&values[1]));
        BufferTally* tally = nullptr;
        if (g_strcmp0(GST_ELEMENT_NAME(element), "jpegencode") == 0)
            tally = &self->m_pictures;
        else if (g_strcmp0(GST_ELEMENT_NAME(element), "audiomux_queue") == 0)
            tally = &self->m_sound;
        if (tally) {
            const GstPointer<GstPad> output(gst_element_get_static_pad(element, "src"));
            tally->watch(output.get());
        }
        return TRUE;
    }

    BufferTally m_pictures;
    BufferTally m_sound;
    gulong m_hook;
};

QJsonObject probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-show_format", "-of", "json", file});
    if (!ffprobe.waitForFinished(scaledMs(30000)) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

QJsonObject streamOfType(const QJsonObject& info, const QString& type)
{
    for (const QJsonValue& stream : info.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == type)
            return stream.toObject();
    }
    return {};
}

QImage firstFrame(const QString& file)
{
    const QString png = file + ".png";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", file, "-frames:v", "1", png});
    if (!ffmpeg.waitForFinished(scaledMs(30000)) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels in `region` where the two frames clearly differ.
QRect inkBetween(const QImage& frame, const QImage& reference, const QRect& region)
{
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x) {
            const int difference = qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x]))
                                   + qAbs(qBlue(a[x]) - qBlue(b[x]));
            if (difference > 96)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

const QRect kCableRegion(0, 0, 240, 40);
const QRect kDescriptionRegion(0, 540, 420, 36);
const QRect kClockRegion(560, 0, 160, 40);
const QRect kUntouchedRegion(260, 200, 200, 160);

// What one recording fed its file.
struct Recorded {
    int pictures = 0;
    int soundFrames = 0;
    GstClockTime sound = 0;
};

struct OverlayTexts {
    QByteArray cable;
    QByteArray description;
    bool clock = false;
};

}  // namespace

class TestVideoInput : public QObject {
    Q_OBJECT

private:
    SimFixture m_unit;
    QTemporaryDir m_recordings;
    QImage m_referenceFrame;
    int m_fileNumber = 0;

    QString nextFile() { return m_recordings.filePath(QString("KOLV%1.avi").arg(++m_fileNumber, 4, 10, QChar('0'))); }

    bool startLive()
    {
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_VideoInputPipeline(0);
        return QTest::qWaitFor([] { return playing(eGSTStateLiveVideo); }, scaledMs(10000));
    }

    // Records from live view until the encoder has given `pictures` pictures,
    // then returns to live view; what the file was fed goes to `recorded`.
    bool record(const QString& file, int pictures, Recorded* recorded = nullptr)
    {
        if (!playing(eGSTStateLiveVideo) && !startLive())
            return false;
        RecordingTally tally;
        const QByteArray path = file.toUtf8();
        gst_StartRecordingAVIFile(path.constData(), int(path.size()));
        // An end of stream sent while the pipeline is still on its way to
        // playing would wait forever on its state lock.
        const eGstreamerState mode = g_gst_VideoPipelineMode;
        if (!QTest::qWaitFor([mode] { return playing(mode); }, scaledMs(10000))
            || !QTest::qWaitFor([&tally, pictures] { return tally.pictures() >= pictures; }, scaledMs(20000)))
            return false;
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_SendVideoInputPipelineEOS(false);
        // Live view again: the recording pipeline and its streaming threads are gone.
        if (!QTest::qWaitFor([] { return playing(eGSTStateLiveVideo); }, scaledMs(20000)))
            return false;
        if (recorded)
            *recorded = {tally.pictures(), tally.soundFrames(), tally.sound()};
        return true;
    }

    QImage recordedFrame(const OverlayTexts& texts, const QByteArray& earlierCable = {})
    {
        gst_EnableAudioRecording(FALSE);
        gst_EnableDateTimeOverlay(texts.clock);
        if (!earlierCable.isEmpty())
            gst_UpdateVideoMeterCount(earlierCable.constData(), int(earlierCable.size()));
        gst_UpdateVideoMeterCount(texts.cable.constData(), int(texts.cable.size()));
        gst_UpdateVideoDamageCatelog(texts.description.constData(), int(texts.description.size()));
        const QString file = nextFile();
        if (!record(file, 1))
            return {};
        return firstFrame(file);
    }

    const QImage& referenceFrame()
    {
        if (m_referenceFrame.isNull())
            m_referenceFrame = recordedFrame({});
        return m_referenceFrame;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_unit.isValid());
        QVERIFY(m_recordings.isValid());
        gst_init(nullptr, nullptr);
        if (!qEnvironmentVariableIsSet(kUnregisteredChild))
            platform::registerMediaElements();
        allocateFrameSlots();
        gst_SetNetworkStreamingIPAddress(m_unit.unit().hotspotAddress().toUtf8().constData());
    }

    void cleanup()
    {
        // Released at once: a paused pipeline would hold an end of stream back.
        gst_ReleaseVideoInputPipeline();
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_EnableAudioRecording(TRUE);
        gst_EnableDateTimeOverlay(TRUE);
        gst_UpdateVideoMeterCount("", 0);
        gst_UpdateVideoDamageCatelog("", 0);
        QFile::remove(m_unit.root() + "/sim/video/device");
    }

    void busWatchFiresInTheQtEventLoop_data()
    {
        QTest::addColumn<bool>("insideModalDialog");
        QTest::newRow("event loop") << false;
        QTest::newRow("modal dialog exec") << true;
    }

    void busWatchFiresInTheQtEventLoop()
    {
        QFETCH(bool, insideModalDialog);
        GstPointer<GstElement> pipeline = adoptFloating(gst_pipeline_new("watched"));
        const GstPointer<GstBus> bus(gst_element_get_bus(pipeline.get()));
        struct Seen {
            QDialog* dialog = nullptr;
            int messages = 0;
        } seen;
        QDialog dialog;
        if (insideModalDialog)
            seen.dialog = &dialog;
        const guint watch = gst_bus_add_watch(
            bus.get(),
            [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
                auto* seen = static_cast<Seen*>(data);
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION) {
                    ++seen->messages;
                    if (seen->dialog)
                        seen->dialog->accept();
                }
                return TRUE;
            },
            &seen);
        auto post = [&] {
            gst_bus_post(bus.get(), gst_message_new_application(GST_OBJECT(pipeline.get()),
                                                                 gst_structure_new_empty("ping")));
        };
        if (insideModalDialog) {
            QTimer::singleShot(0, &dialog, post);
            QTimer::singleShot(scaledMs(10000), &dialog, &QDialog::reject);
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        } else {
            post();
            QTRY_COMPARE_WITH_TIMEOUT(seen.messages, 1, scaledMs(5000));
        }
        QCOMPARE(seen.messages, 1);
        g_source_remove(watch);
    }

    void liveViewFillsTheFrameSlot()
    {
        QVERIFY(!g_InputFrameReady);
        QVERIFY(startLive());
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        const QImage frame = copyNewestFrame();
        QCOMPARE(frame.size(), QSize(720, 576));
        int lit = 0;
        for (int y = 0; y < frame.height(); y += 8) {
            for (int x = 0; x < frame.width(); x += 8)
                lit += qGray(frame.pixel(x, y)) > 16;
        }
        QVERIFY2(lit > 90 * 72 / 4, qPrintable(QString("%1 lit samples").arg(lit)));
    }

    void zoomStepsCropTheLivePicture_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("leftRight");
        QTest::addColumn<int>("topBottom");
        const int table[][3] = {{0, 0, 0},     {1, 20, 16},   {2, 40, 32},   {3, 60, 48},
                                {4, 80, 64},   {5, 100, 80},  {6, 120, 96},  {7, 140, 112},
                                {8, 160, 128}, {9, 180, 144}, {10, 200, 160}};
        for (const auto& row : table)
            QTest::addRow("step %d", row[0]) << row[0] << row[1] << row[2];
    }

    void zoomStepsCropTheLivePicture()
    {
        QFETCH(int, step);
        QFETCH(int, leftRight);
        QFETCH(int, topBottom);
        QVERIFY(startLive());
        gst_SetZoomLevel(char(step));
        int left = -1, right = -1, top = -1, bottom = -1;
        g_object_get(g_gst_Pipeline.videocrop.get(), "left", &left, "right", &right, "top", &top, "bottom",
                     &bottom, nullptr);
        QCOMPARE(left, leftRight);
        QCOMPARE(right, leftRight);
        QCOMPARE(top, topBottom);
        QCOMPARE(bottom, topBottom);
        // The cropped window is scaled back to a whole frame and keeps flowing.
        g_InputFrameReady = false;
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        QCOMPARE(g_gst_VideoPipelineMode, eGSTStateLiveVideo);
    }

    // The end of a recording builds the live pipeline from the bus watch, and
    // the zoom comes while that pipeline is still starting: the camera keeps
    // running, cropped.
    void zoomWhileTheNewLivePipelineStarts_data()
    {
        QTest::addColumn<int>("pollMs");
        for (int poll : {0, 5, 20})
            QTest::addRow("events for %d ms", poll) << poll;
    }
    void zoomWhileTheNewLivePipelineStarts()
    {
        QFETCH(int, pollMs);
        gst_EnableAudioRecording(FALSE);
        QVERIFY(startLive());
        const QByteArray path = nextFile().toUtf8();
        gst_StartRecordingAVIFile(path.constData(), int(path.size()));
        const eGstreamerState mode = g_gst_VideoPipelineMode;
        QVERIFY(QTest::qWaitFor([mode] { return playing(mode); }, scaledMs(10000)));
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_SendVideoInputPipelineEOS(false);
        const QDeadlineTimer rebuilt(scaledMs(10000));
        while (g_gst_Pipeline.videosavesink && !rebuilt.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, pollMs);
        QVERIFY(g_gst_Pipeline.videocrop);
        gst_SetZoomLevel(3);
        g_InputFrameReady = false;
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateLiveVideo), scaledMs(5000));
        QCOMPARE(g_gst_VideoPipelineMode, eGSTStateLiveVideo);
    }

    void pauseHoldsThePictureAndResumeContinues()
    {
        QVERIFY(startLive());
        gst_PauseVideoInputPipeline();
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                GstState state = GST_STATE_NULL;
                return gst_element_get_state(g_gst_Pipeline.pipeline.get(), &state, nullptr, 0)
                           != GST_STATE_CHANGE_FAILURE
                       && state == GST_STATE_PAUSED;
            }(),
            scaledMs(10000));
        // Frames on their way when the pipeline paused may still reach the
        // frame sink, but none taken after the pause (frames are stamped with
        // the running time they were taken at) while ten frame periods pass
        // on the pipeline's clock.
        GstElement* pipeline = g_gst_Pipeline.pipeline.get();
        const GstClockTime pausedAt = gst_element_get_current_running_time(pipeline);
        QVERIFY(GST_CLOCK_TIME_IS_VALID(pausedAt));
        const GstPointer<GstPad> sinkInput(gst_element_get_static_pad(g_gst_Pipeline.videosink.get(), "sink"));
        const BufferTally arrivals(sinkInput.get());
        const GstPointer<GstCaps> caps(gst_pad_get_current_caps(sinkInput.get()));
        int numerator = 0, denominator = 0;
        QVERIFY(gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &numerator,
                                           &denominator));
        QVERIFY(numerator > 0);
        const GstClockTime quietUntil = pausedAt + gst_util_uint64_scale(10 * GST_SECOND, denominator, numerator);
        const auto takenAfterThePause = [&arrivals, pausedAt] {
            return GST_CLOCK_TIME_IS_VALID(arrivals.latestStamp()) && arrivals.latestStamp() > pausedAt;
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return takenAfterThePause() || gst_element_get_current_running_time(pipeline) >= quietUntil; },
            scaledMs(10000)));
        QVERIFY2(!takenAfterThePause(), qPrintable(QString("paused at %1 ns, a frame taken at %2 ns arrived")
                                                        .arg(pausedAt)
                                                        .arg(arrivals.latestStamp())));
        g_InputFrameReady = false;
        gst_ResumeVideoInputPipeline();
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateLiveVideo), scaledMs(10000));
    }

    void endOfStreamInLiveView_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::newRow("rebuilds") << false;
        QTest::newRow("terminates") << true;
    }

    void endOfStreamInLiveView()
    {
        QFETCH(bool, terminate);
        QVERIFY(startLive());
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        auto finalized = std::make_shared<bool>(false);
        watchFinalized(g_gst_Pipeline.pipeline.get(), finalized);
        gst_SendVideoInputPipelineEOS(terminate);
        // Finalized once the end of stream has been handled, a rebuild included.
        QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(10000));
        if (terminate) {
            QCoreApplication::processEvents();
            QVERIFY(!g_gst_Pipeline.pipeline);
            QVERIFY(!copyNewestFrame().isNull());
            // Zooming without a crop element is harmless.
            gst_SetZoomLevel(5);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateLiveVideo), scaledMs(10000));
        }
    }

    void recordingHasTheStreamsOfTheMicrophoneSetting_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<int>("fps");
        QTest::newRow("microphone on") << true << 15;
        QTest::newRow("microphone off") << false << 25;
    }

    // Three seconds of pictures: the file holds every one the encoder gave,
    // at the mode's rate, and with the microphone all the sound that went in.
    void recordingHasTheStreamsOfTheMicrophoneSetting()
    {
        QFETCH(bool, microphone);
        QFETCH(int, fps);
        gst_EnableAudioRecording(microphone);
        const QString file = nextFile();
        Recorded recorded;
        QVERIFY(record(file, 3 * fps, &recorded));

        const QJsonObject info = probe(file);
        QVERIFY2(!info.isEmpty(), qPrintable(file));
        const QJsonObject video = streamOfType(info, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("mjpeg"));
        QCOMPARE(video.value("width").toInt(), 720);
        QCOMPARE(video.value("height").toInt(), 576);
        QCOMPARE(video.value("r_frame_rate").toString(), QString("%1/1").arg(fps));
        const QJsonObject audio = streamOfType(info, "audio");
        QCOMPARE(audio.value("codec_name").toString(), microphone ? QString("mp3") : QString());
        QCOMPARE(info.value("streams").toArray().size(), microphone ? 2 : 1);
        // avimux writes the frame count and the index only at end of stream.
        QVERIFY(recorded.pictures >= 3 * fps);
        QCOMPARE(video.value("nb_frames").toString().toInt(), recorded.pictures);
        // ffprobe gives seconds to the microsecond.
        const double pictureSeconds = video.value("duration").toString().toDouble();
        QVERIFY2(qAbs(pictureSeconds - double(recorded.pictures) / fps) < 1e-3,
                 qPrintable(QString("file %1 s, %2 pictures").arg(pictureSeconds).arg(recorded.pictures)));
        if (microphone) {
            QVERIFY(recorded.soundFrames > 0);
            QCOMPARE(audio.value("nb_read_packets").toString().toInt(), recorded.soundFrames);
            // The stream length avimux writes may be one MP3 frame short of the frames it wrote.
            const double soundSeconds = audio.value("duration").toString().toDouble();
            const double fedSeconds = double(recorded.sound) / GST_SECOND;
            const double mp3Frame = 1152.0 / audio.value("sample_rate").toString().toDouble();
            QVERIFY2(soundSeconds <= fedSeconds + 1e-3 && soundSeconds >= fedSeconds - mp3Frame - 1e-3,
                     qPrintable(QString("file %1 s, fed %2 s").arg(soundSeconds).arg(fedSeconds)));
        }
        QFile avi(file);
        QVERIFY(avi.open(QIODevice::ReadOnly));
        QVERIFY(avi.readAll().contains("idx1"));
    }

    void overlaysAreBurntIntoTheRecording_data()
    {
        QTest::addColumn<QByteArray>("cable");
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<bool>("clock");
        QTest::newRow("all three") << QByteArray("123.45m") << QByteArray("Crack in the pipe wall") << true;
        QTest::newRow("date stamp off") << QByteArray("7.50m") << QByteArray("Root intrusion") << false;
        QTest::newRow("cable only") << QByteArray("0.00m") << QByteArray() << false;
    }

    void overlaysAreBurntIntoTheRecording()
    {
        QFETCH(QByteArray, cable);
        QFETCH(QByteArray, description);
        QFETCH(bool, clock);
        const QImage reference = referenceFrame();
        QCOMPARE(reference.size(), QSize(720, 576));
        const QImage frame = recordedFrame({cable, description, clock});
        QCOMPARE(frame.size(), QSize(720, 576));

        QVERIFY(inkBetween(frame, reference, kUntouchedRegion).isEmpty());
        const QRect cableInk = inkBetween(frame, reference, kCableRegion);
        QVERIFY(!cableInk.isEmpty());
        QVERIFY2(cableInk.top() < 24 && cableInk.left() < 24, qPrintable(QString("cable text at %1,%2")
                                                                             .arg(cableInk.left())
                                                                             .arg(cableInk.top())));
        const QRect descriptionInk = inkBetween(frame, reference, kDescriptionRegion);
        QCOMPARE(descriptionInk.isEmpty(), description.isEmpty());
        if (!description.isEmpty())
            QVERIFY(descriptionInk.left() < 24);
        QCOMPARE(inkBetween(frame, reference, kClockRegion).isEmpty(), !clock);
    }

    // The last character makes a difference only if the whole text is drawn.
    void multiByteDescriptionsAreDrawnWhole_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("Cyrillic") << QString::fromUtf8("Трещина в стенке трубы");
        QTest::newRow("Chinese") << QString::fromUtf8("管道裂缝和树根侵入");
    }

    void multiByteDescriptionsAreDrawnWhole()
    {
        QFETCH(QString, description);
        const QByteArray whole = description.toUtf8();
        const QByteArray lastCut = description.chopped(1).toUtf8();
        gst_UpdateVideoDamageCatelog(whole.constData(), int(whole.size()));
        QCOMPARE(QByteArray(g_gst_currDamageCatelogText), whole);
        const QImage wholeFrame = recordedFrame({"", whole, false});
        const QImage cutFrame = recordedFrame({"", lastCut, false});
        QCOMPARE(wholeFrame.size(), QSize(720, 576));
        QCOMPARE(cutFrame.size(), QSize(720, 576));
        QVERIFY(!inkBetween(wholeFrame, referenceFrame(), kDescriptionRegion).isEmpty());
        QVERIFY(!inkBetween(wholeFrame, cutFrame, kDescriptionRegion).isEmpty());
    }

    void shorterCableTextLeavesNoTrace()
    {
        const QImage shortOnly = recordedFrame({"1.5m", "", false});
        const QImage afterLonger = recordedFrame({"1.5m", "", false}, "88888.88m");
        QCOMPARE(afterLonger.size(), QSize(720, 576));
        QVERIFY(!inkBetween(shortOnly, referenceFrame(), kCableRegion).isEmpty());
        QVERIFY(inkBetween(afterLonger, shortOnly, kCableRegion).isEmpty());
    }

    void textsLongerThanTheirStoresAreCutAtWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("storedBytes");
        QTest::newRow("ASCII description") << QString(1500, QChar('a')) << 1023;
        QTest::newRow("Cyrillic description") << QString(600, QChar(0x0416)) << 1022;
        QTest::newRow("Chinese description") << QString("a") + QString(400, QChar(0x88C2)) << 1021;
    }

    void textsLongerThanTheirStoresAreCutAtWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, storedBytes);
        const QByteArray utf8 = text.toUtf8();
        gst_UpdateVideoDamageCatelog(utf8.constData(), int(utf8.size()));
        QCOMPARE(int(qstrlen(g_gst_currDamageCatelogText)), storedBytes);
        QVERIFY(utf8.startsWith(g_gst_currDamageCatelogText));
        gst_UpdateVideoMeterCount(utf8.constData(), int(utf8.size()));
        QVERIFY(qstrlen(g_gst_currMeterCount) <= 15);
        QVERIFY(g_utf8_validate(g_gst_currMeterCount, -1, nullptr));
    }

    void streamServesJpegPicturesOnTheWifiAddress()
    {
        g_gst_VideoPipelineMode = eGSTStateStreaming;
        gst_VideoInputPipeline(0);
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateStreaming), scaledMs(10000));
        QTemporaryDir pictures;
        QProcess client;
        const QString stream = "tcp://" + m_unit.unit().hotspotAddress() + ":1234";
        client.start("ffmpeg", {"-v", "error", "-f", "mjpeg", "-i", stream, "-frames:v", "25", "-f", "image2",
                                pictures.filePath("out%02d.jpg")});
        QVERIFY(client.waitForStarted());
        QSignalSpy finished(&client, &QProcess::finished);
        if (!finished.wait(scaledMs(30000)))
            client.kill();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        const QStringList files = QDir(pictures.path()).entryList({"out*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 25);
        for (const QString& name : files) {
            QImageReader reader(pictures.filePath(name));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(720, 576));
        }
    }

    void errorWhileRecordingFinishesTheFileWithOneEndOfStream()
    {
        gst_EnableAudioRecording(TRUE);
        QVERIFY(startLive());
        const QString file = nextFile();
        const QByteArray path = file.toUtf8();
        RecordingTally tally;
        gst_StartRecordingAVIFile(path.constData(), int(path.size()));
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateRecordingWithAudio), scaledMs(10000));
        // A second of pictures on their way into the file.
        QTRY_VERIFY_WITH_TIMEOUT(tally.pictures() >= 15, scaledMs(10000));

        static std::atomic<int> endsOfStream;
        endsOfStream = 0;
        {
            const GstPointer<GstPad> fileInput(
                gst_element_get_static_pad(g_gst_Pipeline.videosavesink.get(), "sink"));
            gst_pad_add_probe(
                fileInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                [](GstPad*, GstPadProbeInfo* info, gpointer) {
                    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                        ++endsOfStream;
                    return GST_PAD_PROBE_OK;
                },
                nullptr, nullptr);
        }
        auto finalized = std::make_shared<bool>(false);
        watchFinalized(g_gst_Pipeline.pipeline.get(), finalized);
        // Two faults in a row still finish the file once.
        postError(g_gst_Pipeline.meterCount.get());
        postError(g_gst_Pipeline.damageCatelog.get());
        QTRY_COMPARE_WITH_TIMEOUT(g_gst_VideoPipelineMode, eGSTStateVideoRecordError, scaledMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(20000));
        QCOMPARE(endsOfStream.load(), 1);
        QVERIFY(!g_gst_Pipeline.pipeline);
        QFile avi(file);
        QVERIFY(avi.open(QIODevice::ReadOnly));
        QVERIFY(avi.readAll().contains("idx1"));
        // Finished, not cut off: every picture given before the fault is in the file.
        const QJsonObject video = streamOfType(probe(file), "video");
        QCOMPARE(video.value("codec_name").toString(), QString("mjpeg"));
        QCOMPARE(video.value("nb_frames").toString().toInt(), tally.pictures());

        // The main window's answer to the error brings the live view back.
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_SendVideoInputPipelineEOS(false);
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateLiveVideo), scaledMs(10000));
    }

    // A recording that cannot run has no stream to finish: it ends in the
    // recording error without a pipeline left, and the main window's answer
    // brings the live view back.
    void recordingThatCannotRunEndsInTheRecordingError_data()
    {
        QTest::addColumn<bool>("cameraGone");
        QTest::newRow("file cannot be written") << false;
        QTest::newRow("camera cannot be opened") << true;
    }

    void recordingThatCannotRunEndsInTheRecordingError()
    {
        QFETCH(bool, cameraGone);
        QVERIFY(startLive());
        QString file = nextFile();
        QFile captureDevice(m_unit.root() + "/sim/video/device");
        if (cameraGone) {
            // The next source built opens this capture device, which does not exist.
            QVERIFY(captureDevice.open(QIODevice::WriteOnly));
            captureDevice.write(QFile::encodeName(m_unit.root() + "/dev/video-gone"));
            captureDevice.close();
        } else {
            const QString notAFolder = m_recordings.filePath("not-a-folder");
            QFile blocker(notAFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            file = notAFolder + "/KOLV9999.avi";
        }
        const QByteArray path = file.toUtf8();
        gst_StartRecordingAVIFile(path.constData(), int(path.size()));
        QTRY_COMPARE_WITH_TIMEOUT(g_gst_VideoPipelineMode, eGSTStateVideoRecordError, scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!g_gst_Pipeline.pipeline, scaledMs(10000));
        captureDevice.remove();
        g_gst_VideoPipelineMode = eGSTStateLiveVideo;
        gst_SendVideoInputPipelineEOS(false);
        QTRY_VERIFY_WITH_TIMEOUT(playing(eGSTStateLiveVideo), scaledMs(10000));
    }

    // The error is handled with the pipeline released for good: nothing of
    // it is left to end its stream and rebuild.
    void errorInLiveViewStopsWithoutRebuilding()
    {
        QVERIFY(startLive());
        auto finalized = std::make_shared<bool>(false);
        watchFinalized(g_gst_Pipeline.pipeline.get(), finalized);
        postError(g_gst_Pipeline.videosink.get());
        QTRY_COMPARE_WITH_TIMEOUT(g_gst_VideoPipelineMode, eGSTStateError, scaledMs(5000));
        QVERIFY(!g_gst_Pipeline.pipeline);
        QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(10000));
        QCoreApplication::processEvents();
        QVERIFY(!g_gst_Pipeline.pipeline);
        QCOMPARE(g_gst_VideoPipelineMode, eGSTStateError);
    }

    void unparsableDescriptionEndsTheProcess()
    {
        if (qEnvironmentVariableIsSet(kUnregisteredChild)) {
            gst_VideoInputPipeline(0);
            QFAIL("the build returned");
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kUnregisteredChild, "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"unparsableDescriptionEndsTheProcess"});
        QVERIFY(child.waitForFinished(scaledMs(30000)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QVERIFY(child.readAllStandardOutput().contains("Parse error: "));
    }
};

QTEST_MAIN(TestVideoInput)
#include "tst_videoinput.moc"
