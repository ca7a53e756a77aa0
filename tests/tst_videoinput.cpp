// The camera pipeline on a simulated unit: bus watches in the Qt event loop,
// live view into the frame slots, zoom, AVI recordings read back with ffprobe
// and ffmpeg, the overlays found in decoded frames, the network stream read by
// an ffmpeg client, and errors by form.

#include "media/frameslot.h"
#include "media/gst_videoinput.h"
#include "platform/gstplatform.h"
#include "tests/support/padtally.h"
#include "tests/support/simfixture.h"
#include "tests/support/textband.h"
#include "tests/support/timescale.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Set in the child process of the parse-failure case: the platform's
// elements stay unregistered, so no description can be parsed.
constexpr const char* kUnregisteredChild = "KOLVA_VIDEOINPUT_UNREGISTERED";

// True once `spy` has caught `count` signals, false when `ms` (scaled) pass first.
bool caught(const QSignalSpy& spy, int count = 1, int ms = 10000)
{
    // The condition is checked before any waiting, so signals caught earlier count too. While it
    // waits, qWaitFor runs the Qt event loop, which the bus watch and queued signals need in order
    // to be delivered. More signals than asked for also pass, so tests that need an exact number
    // compare the spy's count afterwards.
    return QTest::qWaitFor([&spy, count] { return spy.count() >= count; }, scaledMs(ms));
}

// Lists the mode carried by each built signal in the order of emission. Comparing this with a
// whole list checks the number and the order of the builds at once: a surplus rebuild fails the
// test just as a wrong mode does.
QList<eGstreamerState> builtModes(const QSignalSpy& built)
{
    QList<eGstreamerState> modes;
    for (const QList<QVariant>& arguments : built)
        modes << arguments.at(0).value<eGstreamerState>();
    return modes;
}

QString overlayText(const GstPointer<GstElement>& overlay)
{
    // g_object_get hands out a newly allocated copy of a string property, which g_autofree
    // releases on return. A null value becomes a null QString, which compares equal to an empty
    // one.
    g_autofree gchar* value = nullptr;
    g_object_get(overlay.get(), "text", &value, nullptr);
    return QString::fromUtf8(value);
}

// Set once `object` has been finalized.
void watchFinalized(GstElement* object, std::shared_ptr<bool> finalized)
{
    // The flag travels through a C callback as a heap-allocated shared_ptr. The weak reference
    // does not keep the object alive, and its callback deletes the holder after setting the flag.
    // As the flag is shared, it can still be written when the caller's own copy is already gone.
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
    // gst_message_new_error copies the error, so this one is still ours to free, while posting
    // hands the message over to GStreamer. The element is the message's source, which lets a test
    // look for its name in the reported reason.
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "injected fault");
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, "posted by the test"));
    g_error_free(error);
}

// Counts the ends of stream that reach `pad`.
class EndOfStreamCount {
public:
    explicit EndOfStreamCount(GstPad* pad)
    {
        // The probe gets its own shared_ptr to the counter, deleted by the destroy callback when
        // the probe goes. The pad may therefore outlive this object, or this object the pad, which
        // happens when the pipeline is released before the count is read.
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                // Events reach the pad on a streaming thread while the test reads the count on its
                // own, hence the atomic. The event is passed on unchanged, so the sink still sees
                // its end of stream.
                if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                    ++*static_cast<std::shared_ptr<std::atomic<int>>*>(data)->get();
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<std::atomic<int>>(m_count),
            [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<int>>*>(data); });
    }
    int count() const { return *m_count; }

private:
    // Initialised here so that the counter exists before the constructor body hands a copy of the
    // pointer to the probe.
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

// What a recording's encoders gave the muxer, counted from the first buffer:
// the tallies go on as the description is parsed, before the pipeline plays.
// Nothing after the encoders drops a buffer, so all of it is in the file.
class RecordingTally {
public:
    // An emission hook sees element-added from every bin in the process, so the encoder is found
    // without access to the pipeline under construction. It has to be in place before the
    // recording is built: an element added earlier would not be counted.
    RecordingTally()
        : m_hook(g_signal_add_emission_hook(elementAdded(), 0, &RecordingTally::added, this, nullptr))
    {
    }
    // The hook holds a raw pointer to this object, so it must be gone before the tallies are. For
    // the same reason the class cannot be copied: a copy would remove the hook a second time.
    ~RecordingTally() { g_signal_remove_emission_hook(elementAdded(), m_hook); }
    RecordingTally(const RecordingTally&) = delete;
    RecordingTally& operator=(const RecordingTally&) = delete;

    // Pictures out of the Motion-JPEG encoder.
    int pictures() const { return m_pictures.buffers(); }
    // MP3 frames into the muxer, and the time they last.
    int soundFrames() const { return m_sound.buffers(); }
    GstClockTime sound() const { return m_sound.time(); }

private:
    // The lookup finds the signal only once the GstBin class has been loaded, so the object has to
    // be created after gst_init, which initTestCase calls.
    static guint elementAdded() { return g_signal_lookup("element-added", GST_TYPE_BIN); }

    static gboolean added(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
    {
        auto* self = static_cast<RecordingTally*>(data);
        // The first value is the bin that emitted the signal, the second the element that was
        // added to it.
        auto* element = GST_ELEMENT(g_value_get_object(&values[1]));
        BufferTally* tally = nullptr;
        // The elements are recognised by their names in the pipeline description. If "jpegencode"
        // were renamed there, pictures() would stay at 0 and record() would give up with a message
        // such as "0 of 45 pictures".
        if (g_strcmp0(GST_ELEMENT_NAME(element), "jpegencode") == 0)
            tally = &self->m_pictures;
        else if (g_strcmp0(GST_ELEMENT_NAME(element), "audiomux_queue") == 0)
            tally = &self->m_sound;
        if (tally) {
            const GstPointer<GstPad> output(gst_element_get_static_pad(element, "src"));
            tally->watch(output.get());
        }
        // Returning TRUE keeps the hook installed; with FALSE it would go after the first element
        // added anywhere, normally well before the encoder.
        return TRUE;
    }

    BufferTally m_pictures;
    BufferTally m_sound;
    // Declared after both tallies because members are initialised in order of declaration: once
    // the hook is installed, added() may write to them.
    gulong m_hook;
};

// The camera looking at a white wall: every camera test source built while
// this lives shows plain white.
class WhiteCameraPicture {
public:
    // Takes effect at the moment a source is added to its bin, so a source that was added earlier
    // keeps its picture. The object must live from before the pipeline is built until its source
    // has been added.
    WhiteCameraPicture()
        : m_hook(g_signal_add_emission_hook(elementAdded(), 0, &WhiteCameraPicture::added, nullptr, nullptr))
    {
    }
    ~WhiteCameraPicture() { g_signal_remove_emission_hook(elementAdded(), m_hook); }
    WhiteCameraPicture(const WhiteCameraPicture&) = delete;
    WhiteCameraPicture& operator=(const WhiteCameraPicture&) = delete;

private:
    static guint elementAdded() { return g_signal_lookup("element-added", GST_TYPE_BIN); }

    static gboolean added(GSignalInvocationHint*, guint, const GValue* values, gpointer)
    {
        auto* element = GST_ELEMENT(g_value_get_object(&values[1]));
        GstElementFactory* factory = gst_element_get_factory(element);
        // Sources are matched by factory and not by name, so whatever name the description gives
        // them does not matter. An element made without a factory has none to compare and is
        // passed over. The pattern is given as text, which GStreamer converts to the enum value.
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "videotestsrc") == 0)
            gst_util_set_object_arg(G_OBJECT(element), "pattern", "white");
        return TRUE;
    }

    gulong m_hook;
};

// Besides the header fields, -count_packets makes ffprobe read the whole file and fill
// nb_read_packets. The tests can thus compare what the container claims (nb_frames) and what it
// really holds with the encoders' tallies.
QJsonObject probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-show_format", "-of", "json", file});
    // A program that cannot be started, a timeout and an error exit all give an empty object.
    // Fields looked up in it read as empty strings or 0, so comparisons with the picture counts of
    // a recording fail.
    if (!ffprobe.waitForFinished(scaledMs(30000)) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

// Gives the first stream of the type, or an empty object when there is none. The test with the
// microphone off relies on this: the codec name of the missing sound stream reads as an empty
// string.
QJsonObject streamOfType(const QJsonObject& info, const QString& type)
{
    for (const QJsonValue& stream : info.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == type)
            return stream.toObject();
    }
    return {};
}

// Decodes the first picture into a PNG beside the recording, which is lossless, so the pixels
// compared are those of the decoded JPEG. A failure gives a null image, which callers notice by
// its size.
QImage firstFrame(const QString& file)
{
    const QString png = file + ".png";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", file, "-frames:v", "1", png});
    if (!ffmpeg.waitForFinished(scaledMs(30000)) || ffmpeg.exitCode() != 0)
        return {};
    // With four bytes per pixel in this format, inkBetween can read the scan lines as arrays of
    // QRgb.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels in `region` where the two frames clearly differ.
QRect inkBetween(const QImage& frame, const QImage& reference, const QRect& region)
{
    // Starts empty, and uniting an empty rectangle with a pixel gives that pixel, so the box stays
    // empty exactly when no pixel differs enough. Both images must be in a 32-bit format and
    // contain the whole region; the loops do not clip.
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x) {
            const int difference = qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x]))
                                   + qAbs(qBlue(a[x]) - qBlue(b[x]));
            // The sum over three channels ranges from 0 to 765. A shift of 20 in each channel
            // gives 60 and is ignored, one of 40 gives 120 and counts. This leaves room for the
            // small differences that lossy JPEG encoding makes.
            if (difference > 96)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Regions of the 720 by 576 frame in which the overlays are looked for, none overlapping another.
// This one covers columns 0 to 239 and rows 0 to 39.
const QRect kCableRegion(0, 0, 240, 40);
// Reaches down to the last row, as 540 + 36 is 576.
const QRect kDescriptionRegion(0, 540, 420, 36);
// Reaches to the right edge, as 560 + 160 is 720.
const QRect kClockRegion(560, 0, 160, 40);
// A piece of the middle of the picture that no text may touch. Equality here also shows that two
// recordings have the same camera picture, without which a difference elsewhere would say nothing
// about the texts.
const QRect kUntouchedRegion(260, 200, 200, 160);

// What one recording fed its file.
struct Recorded {
    int pictures = 0;
    int soundFrames = 0;
    // In nanoseconds, as GStreamer counts time; divided by GST_SECOND where it is compared with
    // the seconds of ffprobe.
    GstClockTime sound = 0;
};

// Filled by position from brace lists, so the order of the members matters: cable, description,
// clock. An empty list means no texts and no clock, which is what the reference frame is made of.
struct OverlayTexts {
    QString cable;
    QString description;
    bool clock = false;
};

// How a test ends a recording.
enum class Ending { StopThenView, StopOnly, Stop };

}  // namespace

// Lets the enum be a column type in the test data and be read back with QFETCH. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TestVideoInput : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the camera goes before the recordings folder it
    // writes to and before the simulated unit it reads from.
    SimFixture m_unit;
    QTemporaryDir m_recordings;
    std::unique_ptr<CameraPipeline> m_camera;
    QImage m_referenceFrame;
    QImage m_whiteFrame;
    // Not reset between tests, so each call of nextFile() gives a name not used before in this
    // run.
    int m_fileNumber = 0;

    // The number is padded to four digits: the seventh call gives KOLV0007.avi. Tests that check
    // that a file does not exist depend on names not being reused.
    QString nextFile() { return m_recordings.filePath(QString("KOLV%1.avi").arg(++m_fileNumber, 4, 10, QChar('0'))); }

    // Shows live view and waits until its pipeline plays.
    bool startLive()
    {
        // The spy is set up before the view is asked for, so the start signal cannot slip by. It
        // watches the Pipeline object, which the tests treat as staying the same while the
        // GStreamer pipeline inside is rebuilt.
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        m_camera->showView();
        // The mode is expected to be set by the time showView() returns. When it is another one,
        // for example with streaming switched on, the result is false at once, without waiting for
        // a start.
        return m_camera->mode() == eGSTStateLiveVideo && caught(playing);
    }

    // Records from whatever the camera shows until the encoder has given
    // `pictures` pictures, then ends the recording as `ending` says; what the
    // file was fed goes to `recorded`. Empty when all went as it should, else
    // what did not.
    QString record(const QString& file, int pictures, Recorded* recorded = nullptr,
                   Ending ending = Ending::StopThenView)
    {
        // A camera that is already running is taken as it is, even if its view has not reached
        // playing. One of the tests uses this to ask for a recording while the view is still
        // starting.
        if (!m_camera->isRunning() && !startLive())
            return "live view did not play";
        // Created before startRecording() because its hook must see the encoder being added. It
        // lives until the function returns, so the counts can still be read after the pipeline has
        // gone.
        RecordingTally tally;
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        QSignalSpy failed(m_camera.get(), &CameraPipeline::recordingFailed);
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        m_camera->startRecording(file);
        if (!caught(started))
            return "the recording did not start";
        if (started.first().first().toString() != file)
            return "started " + started.first().first().toString();
        // The count rises on the streaming threads while the event loop runs here. At least the
        // wanted number is reached; more pictures may follow before the stop takes effect, so
        // tests compare files with the final tally and not with the number they asked for.
        if (!QTest::qWaitFor([&tally, pictures] { return tally.pictures() >= pictures; }, scaledMs(20000)))
            return QString("%1 of %2 pictures").arg(tally.pictures()).arg(pictures);
        // Until now the spies have also caught the build and the start of the recording's own
        // pipeline. Once cleared, they hold just what follows the ending, which the checks below
        // depend on.
        built.clear();
        playing.clear();
        switch (ending) {
        case Ending::StopThenView:
            m_camera->stopRecording(true);
            break;
        case Ending::StopOnly:
            m_camera->stopRecording(false);
            break;
        case Ending::Stop:
            m_camera->stop();
            break;
        }
        if (!caught(finished, 1, 20000))
            return "the recording did not finish";
        // The recording's pipeline and its streaming threads are gone: the tally is final.
        if (recorded)
            *recorded = {tally.pictures(), tally.soundFrames(), tally.sound()};
        // Looked at after the end has been reported, as a recording can report both a failure and
        // an end. The reason given by the camera is passed on in the result.
        if (!failed.isEmpty())
            return "recording failed: " + failed.first().first().toString();
        // Exactly one end may be reported, and under the name the recording was started with.
        if (finished.count() != 1 || finished.first().first().toString() != file)
            return QString("%1 ends, the first of %2").arg(finished.count()).arg(finished.first().first().toString());
        // With these two endings the camera must be idle when the end is reported and nothing new
        // may have been built. An empty string means success.
        if (ending != Ending::StopThenView)
            return m_camera->isRunning() || !built.isEmpty() ? "a pipeline was built after the recording" : QString();
        // The view must reach playing, and must have been built exactly once: a second build would
        // make the list longer than the one expected.
        if (!caught(playing, 1, 20000) || builtModes(built) != QList<eGstreamerState>{eGSTStateLiveVideo})
            return "live view did not come back";
        return {};
    }

    // Records with the given texts and returns the first picture, or a null image after a warning.
    // The settings are made before the recording is built, so they already apply to its first
    // picture, and one encoded picture is enough. The settings stay on the camera afterwards, and
    // live view is left running.
    QImage recordedFrame(const OverlayTexts& texts, const QString& earlierCable = {})
    {
        m_camera->setSoundRecorded(false);
        m_camera->setClockShown(texts.clock);
        // The longer text is set and then replaced before recording starts, so any remainder of it
        // would show beside the shorter one in the file.
        if (!earlierCable.isEmpty())
            m_camera->setCableLength(earlierCable);
        m_camera->setCableLength(texts.cable);
        m_camera->setDamageDescription(texts.description);
        const QString file = nextFile();
        const QString failure = record(file, 1);
        if (!failure.isEmpty()) {
            qWarning("%s: %s", qPrintable(file), qPrintable(failure));
            return {};
        }
        return firstFrame(file);
    }

    // Recorded on first use and then kept for the tests that follow. Making it changes the
    // settings of the current camera: no sound, no clock and empty texts. A failed attempt leaves
    // the image null, so the next call tries again.
    const QImage& referenceFrame()
    {
        if (m_referenceFrame.isNull())
            m_referenceFrame = recordedFrame({});
        return m_referenceFrame;
    }

    // A frame of a recording of a white picture with all three texts.
    const QImage& whiteFrame()
    {
        // The white source is in force while recordedFrame() builds both the live view and the
        // recording, and ends with this block, so later tests get the usual picture back. The
        // three data rows of the test share the one frame.
        if (m_whiteFrame.isNull()) {
            WhiteCameraPicture white;
            m_whiteFrame = recordedFrame({"123.45m", "Crack in the pipe wall", true});
        }
        return m_whiteFrame;
    }

    // Makes the next source built open a capture device that does not exist.
    bool loseTheCamera()
    {
        // The path in this file tells the simulated unit which capture device to open. The file
        // object is destroyed on return, which writes the text to disk before the caller builds a
        // pipeline. A source already open is not affected; removing the file brings the camera
        // back.
        QFile captureDevice(m_unit.root() + "/sim/video/device");
        return captureDevice.open(QIODevice::WriteOnly)
               && captureDevice.write(QFile::encodeName(m_unit.root() + "/dev/video-gone")) > 0;
    }

    // The crop of live view's zoom: left, top, right, bottom; empty without one.
    QList<int> zoomMargins() const
    {
        // The crop element is part of live view, so a list that is not empty also shows that the
        // view is what runs.
        const GstPointer<GstElement> crop = m_camera->pipeline().child("videocrop");
        if (!crop)
            return {};
        // Starting at -1 keeps a margin that could not be read from passing as the 0 of an
        // uncropped picture.
        int left = -1, right = -1, top = -1, bottom = -1;
        g_object_get(crop.get(), "left", &left, "right", &right, "top", &top, "bottom", &bottom, nullptr);
        return {left, top, right, bottom};
    }

private Q_SLOTS:
    // Runs once, before the other functions; if a check here fails, Qt Test runs none of the
    // tests. The elements can be registered only after gst_init.
    void initTestCase()
    {
        QVERIFY(m_unit.isValid());
        QVERIFY(m_recordings.isValid());
        gst_init(nullptr, nullptr);
        if (!qEnvironmentVariableIsSet(kUnregisteredChild))
            platform::registerMediaElements();
        // Done once for the process and not per camera: the slots are shared by the cameras that
        // init() creates one after another.
        allocateFrameSlots();
    }

    // Runs before each test and each of its data rows, so every row starts with a fresh camera.
    // The ready flag is global and would otherwise still be set by a frame of the camera before.
    void init()
    {
        g_InputFrameReady = false;
        m_camera = std::make_unique<CameraPipeline>();
        m_camera->setStreamingAddress(m_unit.unit().hotspotAddress());
    }

    void cleanup()
    {
        // Released at once: a paused pipeline would hold an end of stream back.
        m_camera.reset();
        // Also runs after a failed test, so a camera lost there does not stay lost for the next
        // one. When the file does not exist, nothing happens.
        QFile::remove(m_unit.root() + "/sim/video/device");
    }

    void busWatchFiresInTheQtEventLoop_data()
    {
        QTest::addColumn<bool>("insideModalDialog");
        QTest::newRow("event loop") << false;
        QTest::newRow("modal dialog exec") << true;
    }

    // The watch is a source on the GLib main context, so its callback runs only if Qt's event loop
    // also serves that context. A dialog's exec() runs a nested loop, in which messages must
    // arrive just the same.
    void busWatchFiresInTheQtEventLoop()
    {
        QFETCH(bool, insideModalDialog);
        GstPointer<GstElement> pipeline = adoptFloating(gst_pipeline_new("watched"));
        const GstPointer<GstBus> bus(gst_element_get_bus(pipeline.get()));
        // The dialog stays null in the plain event loop case, and the callback then just counts.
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
                // TRUE keeps the watch installed; FALSE would remove it after the first message
                // and leave nothing to remove at the end.
                return TRUE;
            },
            &seen);
        auto post = [&] {
            // The message takes over the structure, and the bus takes over the message, so neither
            // is freed here.
            gst_bus_post(bus.get(), gst_message_new_application(GST_OBJECT(pipeline.get()),
                                                                 gst_structure_new_empty("ping")));
        };
        if (insideModalDialog) {
            // The timer fires once exec() is running its loop, so the message is both posted and
            // delivered inside the dialog.
            QTimer::singleShot(0, &dialog, post);
            // If the message does not arrive, this closes the dialog as rejected, and the test
            // fails on the result of exec() instead of hanging.
            QTimer::singleShot(scaledMs(10000), &dialog, &QDialog::reject);
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        } else {
            post();
            QTRY_COMPARE_WITH_TIMEOUT(seen.messages, 1, scaledMs(5000));
        }
        QCOMPARE(seen.messages, 1);
        // The callback holds a pointer to a local variable, so the watch must not outlive this
        // function.
        g_source_remove(watch);
    }

    void liveViewFillsTheFrameSlot()
    {
        // The list is compared with exactly one live view, so a second build would be noticed here
        // as well.
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        m_camera->showView();
        QTRY_COMPARE_WITH_TIMEOUT(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo}, scaledMs(5000));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        const QImage frame = copyNewestFrame();
        QCOMPARE(frame.size(), QSize(720, 576));
        int lit = 0;
        for (int y = 0; y < frame.height(); y += 8) {
            for (int x = 0; x < frame.width(); x += 8)
                lit += qGray(frame.pixel(x, y)) > 16;
        }
        // Taking every eighth pixel both ways gives 90 by 72 samples, 6480 in all, and more than
        // 1620 must be brighter than 16. A black or almost black frame fails, although it has the
        // right size.
        QVERIFY2(lit > 90 * 72 / 4, qPrintable(QString("%1 lit samples").arg(lit)));
    }

    void zoomStepsCropTheLivePicture_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("leftRight");
        QTest::addColumn<int>("topBottom");
        // Each step takes 20 pixels off the left and right and 16 off the top and bottom. That is
        // 1/36 of 720 and of 576, so the shape of the picture is kept. Step 10 leaves 320 by 256
        // pixels, an enlargement of 2.25 times in both directions.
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
        // Live view has to play first: its crop element is what zoomMargins() reads, and the step
        // is meant to take effect on a running pipeline.
        QVERIFY(startLive());
        m_camera->setZoomStep(step);
        QCOMPARE(zoomMargins(), (QList<int>{leftRight, topBottom, leftRight, topBottom}));
        // The cropped window is scaled back to a whole frame and keeps flowing.
        g_InputFrameReady = false;
        // The flag has just been cleared, so it can be set again only by a frame delivered after
        // the zoom. If the new crop had stalled the stream, this would time out.
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
    }

    // The end of a recording builds live view from the bus watch; the zoom
    // comes while the recording runs, or at points of the new pipeline's
    // start: the camera keeps running, cropped.
    void zoomAsLiveViewComesBackAfterARecording_data()
    {
        QTest::addColumn<QString>("moment");
        for (const char* moment : {"while recording", "as it is built", "right after the build", "once it plays"})
            QTest::newRow(moment) << QString(moment);
    }
    void zoomAsLiveViewComesBackAfterARecording()
    {
        QFETCH(QString, moment);
        m_camera->setSoundRecorded(false);
        QVERIFY(startLive());
        QSignalSpy recording(m_camera.get(), &CameraPipeline::recordingStarted);
        m_camera->startRecording(nextFile());
        QVERIFY(caught(recording));
        // No live view exists at this point, so the step has to be remembered and applied when the
        // view is built.
        if (moment == "while recording")
            m_camera->setZoomStep(3);
        // Set up after the recording has started, so that the list holds the builds that follow
        // the stop and not the recording's own.
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        // Serves as the context of the connection, which is cut when this object goes out of scope
        // at the end of the test.
        QObject zoomAtBuild;
        // The slot runs inside the emission of the signal, so the zoom arrives while the camera is
        // still in the middle of handling the build.
        if (moment == "as it is built")
            connect(m_camera.get(), &CameraPipeline::built, &zoomAtBuild, [this] { m_camera->setZoomStep(3); });
        m_camera->stopRecording(true);
        QVERIFY(caught(built, 1, 20000));
        QCOMPARE(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo});
        if (moment == "right after the build")
            m_camera->setZoomStep(3);
        QVERIFY(caught(playing));
        if (moment == "once it plays")
            m_camera->setZoomStep(3);
        // Whatever the moment, step 3 must give 3 × 20 = 60 pixels left and right and 3 × 16 = 48
        // at the top and bottom.
        QCOMPARE(zoomMargins(), (QList<int>{60, 48, 60, 48}));
        g_InputFrameReady = false;
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(5000));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
        // Reading the state of the pipeline itself catches one that kept its mode but was halted
        // by the change.
        QCOMPARE(m_camera->pipeline().state(), GST_STATE_PLAYING);
    }

    // A paused view holds its picture in the frame slot; playing goes on.
    void pausedViewHoldsThePictureAndPlayingContinues()
    {
        QVERIFY(startLive());
        GstElement* pipeline = m_camera->pipeline().element();
        // Success, an asynchronous change and the no-preroll result that live sources give are all
        // accepted, and the state is then polled until the pause is reached. The pause goes
        // straight to the GStreamer element, past the camera.
        QVERIFY(gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE);
        QTRY_COMPARE_WITH_TIMEOUT(m_camera->pipeline().state(), GST_STATE_PAUSED, scaledMs(10000));
        // Frames on their way when the pipeline paused may still reach the
        // frame sink, but none taken after the pause (frames are stamped with
        // the running time they were taken at) while ten frame periods pass
        // on the pipeline's clock.
        const GstClockTime pausedAt = gst_element_get_current_running_time(pipeline);
        QVERIFY(GST_CLOCK_TIME_IS_VALID(pausedAt));
        const GstPointer<GstElement> frameSink = m_camera->pipeline().child("appsink");
        const GstPointer<GstPad> sinkInput(gst_element_get_static_pad(frameSink.get(), "sink"));
        // Counts at the input of the frame sink from here on and records the time stamps, so a
        // late frame can be told apart from one that was taken before the pause.
        const BufferTally arrivals(sinkInput.get());
        const GstPointer<GstCaps> caps(gst_pad_get_current_caps(sinkInput.get()));
        int numerator = 0, denominator = 0;
        QVERIFY(gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &numerator,
                                           &denominator));
        // A rate of 0 stands for a variable frame rate in GStreamer and would make the division
        // below one by zero.
        QVERIFY(numerator > 0);
        // Ten frame periods in nanoseconds: at 25/1 this is 10 × 1 s × 1 / 25, or 400 ms after the
        // pause. The scaling function multiplies with a wider intermediate result, so the product
        // cannot overflow.
        const GstClockTime quietUntil = pausedAt + gst_util_uint64_scale(10 * GST_SECOND, denominator, numerator);
        const auto takenAfterThePause = [&arrivals, pausedAt] {
            // The invalid time is the largest 64-bit value, so without the first check it would
            // pass for a stamp later than the pause when no frame has arrived.
            return GST_CLOCK_TIME_IS_VALID(arrivals.latestStamp()) && arrivals.latestStamp() > pausedAt;
        };
        // Ends at the first frame taken after the pause or when the quiet time is over, whichever
        // comes first. The check that follows tells which of the two it was; this one fails only
        // if neither came about.
        QVERIFY(QTest::qWaitFor(
            [&] { return takenAfterThePause() || gst_element_get_current_running_time(pipeline) >= quietUntil; },
            scaledMs(10000)));
        QVERIFY2(!takenAfterThePause(), qPrintable(QString("paused at %1 ns, a frame taken at %2 ns arrived")
                                                        .arg(pausedAt)
                                                        .arg(arrivals.latestStamp())));
        // Cleared after the quiet time, so that only a frame delivered once the pipeline plays
        // again can set it.
        g_InputFrameReady = false;
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        QVERIFY(caught(playing));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
    }

    void endOfLiveView_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("stream ends by itself: rebuilt") << false;
        QTest::newRow("camera stopped") << true;
    }

    void endOfLiveView()
    {
        QFETCH(bool, stopped);
        QVERIFY(startLive());
        QTRY_VERIFY_WITH_TIMEOUT(g_InputFrameReady, scaledMs(10000));
        auto finalized = std::make_shared<bool>(false);
        // The watch takes no reference, so the pipeline can still be finalized, and it shows that
        // nothing else holds on to the old pipeline.
        watchFinalized(m_camera->pipeline().element(), finalized);
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        if (stopped)
            m_camera->stop();
        else
            gst_element_send_event(m_camera->pipeline().element(), gst_event_new_eos());
        // Finalized once the end has been handled, a rebuild included.
        QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(10000));
        if (stopped) {
            // Gives pending events a chance to run, so that a rebuild wrongly queued by the stop
            // would show in the checks below.
            QCoreApplication::processEvents();
            QVERIFY(!m_camera->isRunning());
            QCOMPARE(m_camera->mode(), eGSTStateNull);
            QVERIFY(built.isEmpty());
            // The last picture remains available after the pipeline has gone; the wait at the
            // start made sure that there was one.
            QVERIFY(!copyNewestFrame().isNull());
            // Zooming without a crop element is harmless.
            m_camera->setZoomStep(5);
        } else {
            QVERIFY(caught(playing));
            QCOMPARE(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo});
            QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
        }
    }

    void recordingHasTheStreamsOfTheMicrophoneSetting_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<int>("fps");
        // The rate goes with the setting: 15 pictures a second with sound, 25 without.
        QTest::newRow("microphone on") << true << 15;
        QTest::newRow("microphone off") << false << 25;
    }

    // Three seconds of pictures: the file holds every one the encoder gave,
    // at the form's rate, and with the microphone all the sound that went in.
    void recordingHasTheStreamsOfTheMicrophoneSetting()
    {
        QFETCH(bool, microphone);
        QFETCH(int, fps);
        m_camera->setSoundRecorded(microphone);
        const QString file = nextFile();
        Recorded recorded;
        // Three seconds are 45 pictures with the microphone and 75 without. An empty result means
        // success, so a failed comparison prints what went wrong.
        QCOMPARE(record(file, 3 * fps, &recorded), QString());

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
        // ffprobe writes this field as a JSON string, unlike width and height, so it is converted
        // by way of text; toInt() on the JSON value itself would give 0.
        QCOMPARE(video.value("nb_frames").toString().toInt(), recorded.pictures);
        // ffprobe gives seconds to the microsecond.
        const double pictureSeconds = video.value("duration").toString().toDouble();
        // For example, 45 pictures at 15 a second must last 3 s, give or take a millisecond.
        QVERIFY2(qAbs(pictureSeconds - double(recorded.pictures) / fps) < 1e-3,
                 qPrintable(QString("file %1 s, %2 pictures").arg(pictureSeconds).arg(recorded.pictures)));
        if (microphone) {
            QVERIFY(recorded.soundFrames > 0);
            QCOMPARE(audio.value("nb_read_packets").toString().toInt(), recorded.soundFrames);
            // The stream length avimux writes may be one MP3 frame short of the frames it wrote.
            const double soundSeconds = audio.value("duration").toString().toDouble();
            const double fedSeconds = double(recorded.sound) / GST_SECOND;
            // An MPEG-1 Layer III frame holds 1152 samples, which last 24 ms at 48000 Hz. This is
            // the shortfall the check below allows, with one more millisecond for rounding.
            const double mp3Frame = 1152.0 / audio.value("sample_rate").toString().toDouble();
            QVERIFY2(soundSeconds <= fedSeconds + 1e-3 && soundSeconds >= fedSeconds - mp3Frame - 1e-3,
                     qPrintable(QString("file %1 s, fed %2 s").arg(soundSeconds).arg(fedSeconds)));
        }
        QFile avi(file);
        QVERIFY(avi.open(QIODevice::ReadOnly));
        // "idx1" is the tag of the index chunk in an AVI file; as it is written at the end of the
        // stream, a file cut off earlier lacks it.
        QVERIFY(avi.readAll().contains("idx1"));
    }

    // However the recording is ended, its file is finished before it is
    // reported, and only the view asked for follows.
    void recordingEndsAsAsked_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("stop recording, then the view") << Ending::StopThenView;
        QTest::newRow("stop recording only") << Ending::StopOnly;
        QTest::newRow("stop the camera") << Ending::Stop;
    }

    // record() already checks what the camera does after each ending. Here the finished files are
    // compared with the encoders' tallies, so an ending that drops the last pictures or sound
    // frames fails.
    void recordingEndsAsAsked()
    {
        QFETCH(Ending, ending);
        m_camera->setSoundRecorded(true);
        const QString file = nextFile();
        Recorded recorded;
        QCOMPARE(record(file, 15, &recorded, ending), QString());
        const QJsonObject info = probe(file);
        QCOMPARE(streamOfType(info, "video").value("nb_frames").toString().toInt(), recorded.pictures);
        QCOMPARE(streamOfType(info, "audio").value("nb_read_packets").toString().toInt(), recorded.soundFrames);
    }

    // A request that comes while a pipeline is still on its way to playing is
    // carried out once it plays, or before it is built.
    void requestsWhileAPipelineStarts_data()
    {
        QTest::addColumn<QString>("request");
        for (const char* request : {"record while the view starts", "stop while the recording starts",
                                    "stop before the recording is built"})
            QTest::newRow(request) << QString(request);
    }

    void requestsWhileAPipelineStarts()
    {
        QFETCH(QString, request);
        m_camera->setSoundRecorded(false);
        const QString file = nextFile();
        if (request == "record while the view starts") {
            // Nothing waits for the view to play: record() finds the camera running and asks for
            // the recording at once.
            m_camera->showView();
            Recorded recorded;
            QCOMPARE(record(file, 10, &recorded), QString());
            QCOMPARE(streamOfType(probe(file), "video").value("nb_frames").toString().toInt(), recorded.pictures);
            return;
        }
        QVERIFY(startLive());
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        QSignalSpy failed(m_camera.get(), &CameraPipeline::recordingFailed);
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QObject stopAtBuild;
        if (request == "stop while the recording starts") {
            // Stops the recording from within the signal that announces its build, before it can
            // have started to play. The mode is checked because the view built afterwards emits
            // the same signal and must not cause a second stop.
            connect(m_camera.get(), &CameraPipeline::built, &stopAtBuild, [this](eGstreamerState mode) {
                if (mode == eGSTStateRecordingWithoutAudio)
                    m_camera->stopRecording(true);
            });
        }
        m_camera->startRecording(file);
        // No events are processed between the two calls, so the stop arrives before the camera has
        // had a chance to build the recording.
        if (request == "stop before the recording is built")
            m_camera->stopRecording(true);
        QVERIFY(caught(finished, 1, 20000));
        QCOMPARE(finished.first().first().toString(), file);
        // Set up after the recording's end was reported, so that a start of the recording's own
        // pipeline cannot be mistaken for that of the view.
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        QVERIFY(caught(playing));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
        QCOMPARE(builtModes(built).last(), eGSTStateLiveVideo);
        // Stopped before its build, the recording gets no pipeline and the view is the one build;
        // otherwise the recording and the view make two. In both cases the end is reported once,
        // under the file's name.
        QCOMPARE(builtModes(built).size(), request == "stop before the recording is built" ? 1 : 2);
        QCOMPARE(finished.count(), 1);
        QVERIFY(failed.isEmpty());
    }

    void overlaysAreBurntIntoTheRecording_data()
    {
        QTest::addColumn<QString>("cable");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("clock");
        QTest::newRow("all three") << QString("123.45m") << QString("Crack in the pipe wall") << true;
        QTest::newRow("date stamp off") << QString("7.50m") << QString("Root intrusion") << false;
        QTest::newRow("cable only") << QString("0.00m") << QString() << false;
    }

    void overlaysAreBurntIntoTheRecording()
    {
        QFETCH(QString, cable);
        QFETCH(QString, description);
        QFETCH(bool, clock);
        // Fetched first, because making the reference changes the texts and the clock on the
        // camera; recordedFrame() then sets those of this row.
        const QImage reference = referenceFrame();
        QCOMPARE(reference.size(), QSize(720, 576));
        const QImage frame = recordedFrame({cable, description, clock});
        QCOMPARE(frame.size(), QSize(720, 576));

        QVERIFY(inkBetween(frame, reference, kUntouchedRegion).isEmpty());
        const QRect cableInk = inkBetween(frame, reference, kCableRegion);
        QVERIFY(!cableInk.isEmpty());
        // The text has to begin within 24 pixels of the top left corner; a text that is merely
        // somewhere in the region is not enough.
        QVERIFY2(cableInk.top() < 24 && cableInk.left() < 24, qPrintable(QString("cable text at %1,%2")
                                                                             .arg(cableInk.left())
                                                                             .arg(cableInk.top())));
        const QRect descriptionInk = inkBetween(frame, reference, kDescriptionRegion);
        // Compares both ways: a description must leave ink, and an empty one must leave none.
        QCOMPARE(descriptionInk.isEmpty(), description.isEmpty());
        if (!description.isEmpty())
            QVERIFY(descriptionInk.left() < 24);
        // With the date stamp off, the clock's corner must look the same as in the reference.
        QCOMPARE(inkBetween(frame, reference, kClockRegion).isEmpty(), !clock);
    }

    // On a white picture each text lies on a dark band that ends inside the
    // frame: the clock, at the right end of the top band, too.
    void textsReadOnAWhitePicture_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::newRow("cable length") << kCableRegion;
        QTest::newRow("description") << kDescriptionRegion;
        // Columns 360 to 719 of the top rows. This reaches 200 columns further to the left than
        // kClockRegion, so that more of the band and its surroundings is examined.
        QTest::newRow("clock") << QRect(360, 0, 360, 40);
    }

    void textsReadOnAWhitePicture()
    {
        QFETCH(QRect, region);
        const QImage& frame = whiteFrame();
        QCOMPARE(frame.size(), QSize(720, 576));
        const TextBand text = readTextBand(frame, region);
        QVERIFY2(text.reads(), qPrintable(describe(text)));
        // The last columns show the picture.
        QVERIFY2(text.band.right() < 716, qPrintable(describe(text)));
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
        const QImage wholeFrame = recordedFrame({"", description, false});
        // Both texts consist of characters that take one UTF-16 unit each, so chopped(1) removes
        // exactly the last character and leaves no half of one.
        const QImage cutFrame = recordedFrame({"", description.chopped(1), false});
        QCOMPARE(wholeFrame.size(), QSize(720, 576));
        QCOMPARE(cutFrame.size(), QSize(720, 576));
        // Shows that something is drawn at all. The comparison after it then shows that the last
        // character is part of it: if the text were cut short, both frames would look alike.
        QVERIFY(!inkBetween(wholeFrame, referenceFrame(), kDescriptionRegion).isEmpty());
        QVERIFY(!inkBetween(wholeFrame, cutFrame, kDescriptionRegion).isEmpty());
    }

    void shorterCableTextLeavesNoTrace()
    {
        const QImage shortOnly = recordedFrame({"1.5m", "", false});
        const QImage afterLonger = recordedFrame({"1.5m", "", false}, "88888.88m");
        QCOMPARE(afterLonger.size(), QSize(720, 576));
        // Makes sure that the short text is visible, since two frames without any text would also
        // be equal in the check that follows.
        QVERIFY(!inkBetween(shortOnly, referenceFrame(), kCableRegion).isEmpty());
        QVERIFY(inkBetween(afterLonger, shortOnly, kCableRegion).isEmpty());
    }

    // Texts have no length limit: a long multi-byte text reaches the overlay
    // whole, whether set before the pipeline is built or while it runs.
    void longTextsReachTheOverlaysWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QString(1500, QChar('a'));
        // Each of these characters takes two bytes in UTF-8, 1200 in all. Those of the next row
        // take three, and with the single "a" in front they make 1201 bytes and do not begin at
        // multiples of three.
        QTest::newRow("Cyrillic") << QString(600, QChar(0x0416));
        QTest::newRow("Chinese") << QString("a") + QString(400, QChar(0x88C2));
    }

    void longTextsReachTheOverlaysWhole()
    {
        QFETCH(QString, text);
        m_camera->setSoundRecorded(false);
        m_camera->setDamageDescription(text);
        m_camera->setCableLength(text);
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        // Started from an idle camera, with no live view before it, so the texts set above must be
        // put in when the pipeline is built.
        m_camera->startRecording(nextFile());
        QVERIFY(caught(started));
        const GstPointer<GstElement> description = m_camera->pipeline().child("damageCatelog");
        const GstPointer<GstElement> cable = m_camera->pipeline().child("meterCount");
        QVERIFY(description && cable);
        QCOMPARE(overlayText(description), text);
        QCOMPARE(overlayText(cable), text);

        // For the ASCII row this makes 1500 + 1 + 1500 = 3001 characters, with a two-byte one in
        // the middle. It is set on the running pipeline and read back from the same overlay
        // elements.
        const QString longer = text + QChar(0x0416) + text;
        m_camera->setDamageDescription(longer);
        m_camera->setCableLength(longer);
        QCOMPARE(overlayText(description), longer);
        QCOMPARE(overlayText(cable), longer);
        // Starts as TRUE, so a property that could not be read fails the check below. A silent
        // overlay would hold the text without drawing it.
        gboolean silent = TRUE;
        g_object_get(description.get(), "silent", &silent, nullptr);
        QVERIFY(!silent);
        QCOMPARE(m_camera->damageDescription(), longer);
        QCOMPARE(m_camera->cableLength(), longer);
    }

    void streamServesJpegPicturesOnTheWifiAddress()
    {
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        m_camera->setStreaming(true);
        m_camera->showView();
        QTRY_COMPARE_WITH_TIMEOUT(builtModes(built), QList<eGstreamerState>{eGSTStateStreaming}, scaledMs(5000));
        QVERIFY(caught(playing));
        QTemporaryDir pictures;
        QProcess client;
        // The port is the one the server element is checked for in the next test.
        const QString stream = "tcp://" + m_unit.unit().hotspotAddress() + ":1234";
        // The client leaves by itself after 25 pictures, numbered from out01.jpg, so a normal exit
        // already means that enough of them could be decoded.
        client.start("ffmpeg", {"-v", "error", "-f", "mjpeg", "-i", stream, "-frames:v", "25", "-f", "image2",
                                pictures.filePath("out%02d.jpg")});
        QVERIFY(client.waitForStarted());
        QSignalSpy finished(&client, &QProcess::finished);
        // Waiting in the event loop keeps the camera's bus served while the client reads. A client
        // still running after the time limit is killed, so that it does not outlast the test.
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

    void streamWithoutAnAddressShowsLiveViewUntilOneIsKnown()
    {
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        m_camera->setStreamingAddress(QString());
        m_camera->setStreaming(true);
        m_camera->showView();
        QTRY_COMPARE_WITH_TIMEOUT(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo}, scaledMs(5000));
        // The elements in the pipeline confirm what the mode says: live view has the crop for
        // zooming and no network server.
        QVERIFY(m_camera->pipeline().child("videocrop"));
        QVERIFY(!m_camera->pipeline().child("tcpserver"));

        m_camera->setStreamingAddress(m_unit.unit().hotspotAddress());
        // Knowing the address does not change the picture by itself here; the view is asked for
        // again, and the list must then show both builds in order.
        m_camera->showView();
        QTRY_COMPARE_WITH_TIMEOUT(builtModes(built), (QList<eGstreamerState>{eGSTStateLiveVideo, eGSTStateStreaming}),
                                  scaledMs(5000));
        const GstPointer<GstElement> server = m_camera->pipeline().child("tcpserver");
        QVERIFY(server);
        g_autofree gchar* host = nullptr;
        int port = 0;
        g_object_get(server.get(), "host", &host, "port", &port, nullptr);
        QCOMPARE(QString::fromUtf8(host), m_unit.unit().hotspotAddress());
        QCOMPARE(port, 1234);
    }

    // A start while a recording runs changes nothing: the recording keeps its
    // file and is reported under that name when it ends.
    void aSecondStartKeepsTheRecordingsFile()
    {
        QVERIFY(startLive());
        const QString first = nextFile();
        const QString second = nextFile();
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        m_camera->startRecording(first);
        QVERIFY(caught(started));
        // Follows directly on the first start, and the stop comes right after it, so one recording
        // is running when the second name is given.
        m_camera->startRecording(second);
        m_camera->stopRecording(true);
        QVERIFY(caught(finished, 1, 20000));
        QCOMPARE(finished.first().first().toString(), first);
        QCOMPARE(started.count(), 1);
        // The first file has content and the second was not even created.
        QVERIFY(QFileInfo(first).size() > 0);
        QVERIFY(!QFileInfo::exists(second));
    }

    void errorWhileRecordingFinishesTheFileWithOneEndOfStream()
    {
        m_camera->setSoundRecorded(true);
        QVERIFY(startLive());
        const QString file = nextFile();
        RecordingTally tally;
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        QSignalSpy failed(m_camera.get(), &CameraPipeline::recordingFailed);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        QSignalSpy cameraFailed(m_camera.get(), &CameraPipeline::failed);
        m_camera->startRecording(file);
        QVERIFY(caught(started));
        QCOMPARE(m_camera->mode(), eGSTStateRecordingWithAudio);
        // A second of pictures on their way into the file.
        QTRY_VERIFY_WITH_TIMEOUT(tally.pictures() >= 15, scaledMs(10000));

        const GstPointer<GstElement> fileSink = m_camera->pipeline().child("avifilename");
        const GstPointer<GstPad> fileInput(gst_element_get_static_pad(fileSink.get(), "sink"));
        // Counts at the input of the file sink, the last place the end of stream reaches, so a
        // second one sent into the pipeline for the second fault would be noticed.
        const EndOfStreamCount endsOfStream(fileInput.get());
        auto finalized = std::make_shared<bool>(false);
        watchFinalized(m_camera->pipeline().element(), finalized);
        // Two faults in a row still finish the file once.
        postError(m_camera->pipeline().child("meterCount").get());
        // Posted before the event loop runs again, so both errors are waiting on the bus when the
        // camera handles the first. The reported reason must name the first element, and one
        // failure is all that may be reported.
        postError(m_camera->pipeline().child("damageCatelog").get());
        QVERIFY(caught(failed, 1, 5000));
        const QString reason = failed.first().first().toString();
        QVERIFY2(reason.contains("meterCount") && reason.contains("injected fault"), qPrintable(reason));
        // Finished without being asked to: nothing else could be saved.
        QVERIFY(caught(finished, 1, 20000));
        QCOMPARE(finished.first().first().toString(), file);
        // With the pipeline gone no more events can reach the file, so the count read next is
        // final, as is the tally compared with the file below.
        QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(10000));
        QCOMPARE(endsOfStream.count(), 1);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!m_camera->isRunning());
        QFile avi(file);
        QVERIFY(avi.open(QIODevice::ReadOnly));
        QVERIFY(avi.readAll().contains("idx1"));
        // Finished, not cut off: every picture given before the fault is in the file.
        const QJsonObject video = streamOfType(probe(file), "video");
        QCOMPARE(video.value("codec_name").toString(), QString("mjpeg"));
        QCOMPARE(video.value("nb_frames").toString().toInt(), tally.pictures());

        // The main window's answer to the error brings the live view back.
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        // The recording's end has been reported already, so this call just brings the view back;
        // the count of ends must stay at one.
        m_camera->stopRecording(true);
        QVERIFY(caught(playing));
        QCOMPARE(m_camera->mode(), eGSTStateLiveVideo);
        QCOMPARE(finished.count(), 1);
        QVERIFY(cameraFailed.isEmpty());
    }

    // A fault while a stopped recording's end of stream is on its way: the
    // file is still finished, and the view asked for still follows.
    void errorWhileTheRecordingEndsStillShowsTheView()
    {
        m_camera->setSoundRecorded(false);
        QVERIFY(startLive());
        const QString file = nextFile();
        RecordingTally tally;
        QSignalSpy started(m_camera.get(), &CameraPipeline::recordingStarted);
        m_camera->startRecording(file);
        QVERIFY(caught(started));
        QTRY_VERIFY_WITH_TIMEOUT(tally.pictures() >= 10, scaledMs(10000));
        // The fault is posted as the end of stream reaches the file, so it is
        // on the bus before the end is.
        const GstPointer<GstElement> fileSink = m_camera->pipeline().child("avifilename");
        const GstPointer<GstPad> fileInput(gst_element_get_static_pad(fileSink.get(), "sink"));
        // Runs on the streaming thread that delivers the end of stream and posts the error from
        // there. The overlay pointer is borrowed from the pipeline, which owns both that element
        // and the sink the probe sits on.
        gst_pad_add_probe(
            fileInput.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer overlay) {
                if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS)
                    return GST_PAD_PROBE_OK;
                postError(static_cast<GstElement*>(overlay));
                // Removes the probe after its first hit, so one fault is posted, while the end of
                // stream itself goes on to the file.
                return GST_PAD_PROBE_REMOVE;
            },
            m_camera->pipeline().child("meterCount").get(), nullptr);
        QSignalSpy failed(m_camera.get(), &CameraPipeline::recordingFailed);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        m_camera->stopRecording(true);
        QVERIFY(caught(finished, 1, 20000));
        // The fault is reported although the stop had been asked for before it, and it neither
        // replaces the report of the end nor adds a second one.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(finished.first().first().toString(), file);
        QCOMPARE(streamOfType(probe(file), "video").value("nb_frames").toString().toInt(), tally.pictures());
        QVERIFY(caught(playing));
        QCOMPARE(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo});
    }

    // A recording that cannot run has no stream to finish: it fails without a
    // pipeline left, its end is reported once it is stopped, and then the
    // view comes back.
    void recordingThatCannotRunFailsWithoutAPipeline_data()
    {
        QTest::addColumn<bool>("cameraGone");
        QTest::newRow("file cannot be written") << false;
        QTest::newRow("camera cannot be opened") << true;
    }

    void recordingThatCannotRunFailsWithoutAPipeline()
    {
        QFETCH(bool, cameraGone);
        QVERIFY(startLive());
        QString file = nextFile();
        if (cameraGone) {
            // The live view keeps the device it has open; the missing one is met when the
            // recording builds its own source.
            QVERIFY(loseTheCamera());
        } else {
            // A plain file stands where the path needs a folder, so opening anything below it
            // fails whatever the user's permissions are.
            const QString notAFolder = m_recordings.filePath("not-a-folder");
            QFile blocker(notAFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            file = notAFolder + "/KOLV9999.avi";
        }
        QSignalSpy failed(m_camera.get(), &CameraPipeline::recordingFailed);
        QSignalSpy finished(m_camera.get(), &CameraPipeline::recordingFinished);
        QSignalSpy cameraFailed(m_camera.get(), &CameraPipeline::failed);
        m_camera->startRecording(file);
        QVERIFY(caught(failed));
        QVERIFY(!m_camera->isRunning());
        // The failure alone does not count as the end: that is reported after stopRecording() has
        // been called.
        QCOMPARE(finished.count(), 0);

        // The camera has to be back before the view is asked for, or that would fail as well. In
        // the other case there is no such file and nothing happens.
        QFile::remove(m_unit.root() + "/sim/video/device");
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        QSignalSpy playing(&m_camera->pipeline(), &Pipeline::started);
        m_camera->stopRecording(true);
        QVERIFY(caught(finished));
        QCOMPARE(finished.first().first().toString(), file);
        QVERIFY(caught(playing));
        QCOMPARE(builtModes(built), QList<eGstreamerState>{eGSTStateLiveVideo});
        QCOMPARE(failed.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(cameraFailed.isEmpty());
    }

    // Outside a recording an error releases the pipeline for good: nothing
    // of it is left to end its stream and rebuild until the view is asked for.
    void cameraErrorReleasesThePipeline_data()
    {
        QTest::addColumn<bool>("cameraGone");
        QTest::newRow("error in live view") << false;
        QTest::newRow("camera cannot be opened") << true;
    }

    void cameraErrorReleasesThePipeline()
    {
        QFETCH(bool, cameraGone);
        QSignalSpy failed(m_camera.get(), &CameraPipeline::failed);
        auto finalized = std::make_shared<bool>(false);
        // With the camera gone no pipeline gets as far as playing, so there is none to watch being
        // finalized; that part is checked in the other case.
        if (cameraGone) {
            QVERIFY(loseTheCamera());
            m_camera->showView();
        } else {
            QVERIFY(startLive());
            watchFinalized(m_camera->pipeline().element(), finalized);
            postError(m_camera->pipeline().child("appsink").get());
        }
        QVERIFY(caught(failed, 1, 5000));
        QVERIFY(!m_camera->isRunning());
        QCOMPARE(m_camera->mode(), eGSTStateNull);
        // Created after the failure, so it shows any pipeline built afterwards without being asked
        // for.
        QSignalSpy built(m_camera.get(), &CameraPipeline::built);
        if (!cameraGone) {
            QVERIFY2(failed.first().first().toString().contains("injected fault"),
                     qPrintable(failed.first().first().toString()));
            QTRY_VERIFY_WITH_TIMEOUT(*finalized, scaledMs(10000));
        }
        QCoreApplication::processEvents();
        QVERIFY(!m_camera->isRunning());
        QVERIFY(built.isEmpty());
        QCOMPARE(failed.count(), 1);

        QFile::remove(m_unit.root() + "/sim/video/device");
        // The error must not leave the camera unusable: asked again, it shows the view.
        QVERIFY(startLive());
    }

    // The child process, without the platform's elements, parses nothing.
    void unparsableDescriptionFailsAndTheProcessGoesOn()
    {
        // The same function runs in both processes, and the variable picks the part. Without this
        // branch the child would start a child of its own, and so on.
        if (qEnvironmentVariableIsSet(kUnregisteredChild)) {
            QSignalSpy failed(m_camera.get(), &CameraPipeline::failed);
            QSignalSpy built(m_camera.get(), &CameraPipeline::built);
            m_camera->showView();
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, scaledMs(5000));
            QVERIFY2(failed.first().first().toString().startsWith("Parse error: "),
                     qPrintable(failed.first().first().toString()));
            QVERIFY(!m_camera->isRunning());
            QVERIFY(built.isEmpty());
            // A second attempt must fail in the same way, which shows that the first failure did
            // not leave the camera stuck.
            m_camera->showView();
            QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, scaledMs(5000));
            QVERIFY(!m_camera->isRunning());
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kUnregisteredChild, "1");
        child.setProcessEnvironment(environment);
        // Starts this test program again with the function's name as its argument, so Qt Test runs
        // just this one along with the set-up and clean-up functions.
        child.start(QCoreApplication::applicationFilePath(), {"unparsableDescriptionFailsAndTheProcessGoesOn"});
        QVERIFY(child.waitForFinished(scaledMs(30000)));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
        // The exit code alone would not show that the test was run, so its line is looked for in
        // the output.
        QVERIFY2(output.contains("PASS   : TestVideoInput::unparsableDescriptionFailsAndTheProcessGoesOn()"),
                 output.constData());
        // The last function of the run must pass too: the process then lived on to its regular end
        // after the failed parsing.
        QVERIFY2(output.contains("PASS   : TestVideoInput::cleanupTestCase()"), output.constData());
    }
};

// Supplies main() with the application object that the event loop and the dialog need. The class
// is declared in a source file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestVideoInput)
#include "tst_videoinput.moc"
