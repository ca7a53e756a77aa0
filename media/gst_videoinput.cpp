// The camera pipeline in its four forms. Only one exists at a time; the end of
// one form's stream leads to the next form.
//
// Live view (eGSTStateLiveVideo):
//   mfw_v4lsrc - queue - videoscale - 720x576 - kolvazoom - tee -+- queue - mfw_v4lsink
//                                                                +- queue - mfw_ipucsc - BGRx - appsink
// Recording with microphone (eGSTStateRecordingWithAudio):
//   mfw_v4lsrc - tee -+- ipucsc_queue - mfw_ipucsc - BGRx - appsink
//                     +- videorate_queue - videorate - 15 fps - textoverlay damageCatelog
//                        - textoverlay meterCount - clockoverlay timeDateStamp - vpuenc
//                        - videomux_queue ------------------------------------+
//   alsasrc - audioconvert - audioresample - mfw_mp3encoder - audiomux_queue -+- avimux - filesink
// Recording without microphone (eGSTStateRecordingWithoutAudio):
//   mfw_v4lsrc - tee -+- queue - mfw_ipucsc - BGRx - appsink
//                     +- queue - videorate - 25 fps - overlays - queue leaky - vpuenc - queue
//                        - avimux - filesink
// Network stream (eGSTStateStreaming):
//   mfw_v4lsrc - tee -+- queue - mfw_ipucsc - BGRx - appsink
//                     +- queue - mfw_v4lsink
//                     +- queue - overlays - vpuenc - queue - tcpserversink (port 1234)
//
// While streaming, the web view (webstream.h) takes its pictures from the
// output of the running form's vpuenc through a pad probe: the stream's
// encoder, or in a recording the recording's own. Nothing is encoded twice
// and no branch is added, so the file and the screen are as without it.

#include "media/gst_videoinput.h"

#include "media/appsinkframes.h"
#include "media/cardsync.h"
#include "media/frameslot.h"
#include "platform/gstplatform.h"

#include <QByteArray>
#include <QRect>

namespace {

constexpr int kStreamingPort = 1234;
// How long a form's end of stream may take to pass every sink.
constexpr int kEndOfStreamLimitMs = 2 * Pipeline::kStateChangeLimitMs;
// The burnt-in texts' band takes this much off the picture's brightness (of 255).
constexpr guint kBandShading = 160;
// The clock's text ends this far short of the frame's right edge, which leaves
// room for its band's padding.
constexpr int kClockRightMargin = 12;

const char* const kLiveDescription =
    "mfw_v4lsrc do-timestamp=true ! queue ! videoscale name=videoscale ! video/x-raw, width=720, height=576 ! "
    "kolvazoom name=videocrop ! tee name=videooutTee ! queue ! mfw_v4lsink name=videosink "
    "deinterlace=true disp-width=720 disp-height=576 axis-top=24 axis-left=80 videooutTee. ! queue ! "
    "mfw_ipucsc ! video/x-raw,format=BGRx ! appsink name=appsink";

const char* const kRecordingWithAudioDescription =
    "mfw_v4lsrc do-timestamp=true queue-size=10 ! tee name=maintee ! queue name=ipucsc_queue ! "
    "mfw_ipucsc ! video/x-raw,format=BGRx ! appsink name=appsink maintee. ! queue name=videorate_queue ! "
    "videorate ! video/x-raw,framerate=15/1 ! textoverlay name=damageCatelog ! textoverlay name=meterCount ! "
    "clockoverlay name=timeDateStamp ! vpuenc codec=12 name=jpegencode ! queue name=videomux_queue "
    "max-size-buffers=600 max-size-bytes=0 max-size-time=0 ! mux. alsasrc do-timestamp=true ! audioconvert ! "
    "audioresample ! mfw_mp3encoder ! queue name=audiomux_queue max-size-buffers=600 max-size-bytes=0 "
    "max-size-time=0 ! mux. avimux name=mux ! filesink sync=true name=avifilename ";

const char* const kRecordingWithoutAudioDescription =
    "mfw_v4lsrc ! tee name=maintee ! queue ! mfw_ipucsc ! video/x-raw,format=BGRx ! appsink name=appsink "
    "maintee. ! queue ! videorate ! video/x-raw,framerate=25/1 ! textoverlay name=damageCatelog ! "
    "textoverlay name=meterCount ! clockoverlay name=timeDateStamp ! queue leaky=2 ! vpuenc codec=12 "
    "name=jpegencode ! queue ! avimux name=mux ! filesink name=avifilename ";

const char* const kStreamingDescription =
    "mfw_v4lsrc do-timestamp=true ! tee name=maintee ! queue ! mfw_ipucsc ! video/x-raw,format=BGRx ! "
    "appsink name=appsink maintee. ! queue ! mfw_v4lsink name=videosink deinterlace=true disp-width=720 "
    "disp-height=576 axis-top=24 axis-left=80 maintee. ! queue ! textoverlay name=damageCatelog ! "
    "textoverlay name=meterCount ! clockoverlay name=timeDateStamp ! vpuenc codec=12 name=jpegencode ! "
    "queue ! tcpserversink name=tcpserver";

bool isRecordingMode(eGstreamerState mode)
{
    return mode == eGSTStateRecordingWithAudio || mode == eGSTStateRecordingWithoutAudio;
}

// "overrun" handler of the named queues (streaming thread of that queue).
void onOverrun(GstElement* queue, gpointer)
{
    g_print("Element name: \"%s\" OVERRUN\n", GST_OBJECT_NAME(queue));
}

}  // namespace

CameraPipeline::CameraPipeline(QObject* parent)
    : QObject(parent)
{
    m_endOverdue.setSingleShot(true);
    connect(&m_endOverdue, &QTimer::timeout, this, &CameraPipeline::onEndOverdue);
    connect(&m_pipeline, &Pipeline::started, this, &CameraPipeline::onStarted);
    connect(&m_pipeline, &Pipeline::finished, this, &CameraPipeline::onFinished);
    connect(&m_pipeline, &Pipeline::failed, this, &CameraPipeline::onFailed);
    connect(&m_web, &WebStream::clientsChanged, this, &CameraPipeline::countStreamClients);
}

CameraPipeline::~CameraPipeline()
{
    release();
}

QString CameraPipeline::description(eGstreamerState mode)
{
    switch (mode) {
    case eGSTStateLiveVideo:
        return QString::fromLatin1(kLiveDescription);
    case eGSTStateRecordingWithAudio:
        return QString::fromLatin1(kRecordingWithAudioDescription);
    case eGSTStateRecordingWithoutAudio:
        return QString::fromLatin1(kRecordingWithoutAudioDescription);
    case eGSTStateStreaming:
        return QString::fromLatin1(kStreamingDescription);
    default:
        return {};
    }
}

void CameraPipeline::setDamageDescription(const QString& text)
{
    m_damageDescription = text;
    m_web.setDamageDescription(text);
    const GstPointer<GstElement> overlay = m_pipeline.child("damageCatelog");
    if (!overlay)
        return;
    if (text.isEmpty())
        g_object_set(overlay.get(), "silent", TRUE, nullptr);
    else
        g_object_set(overlay.get(), "text", text.toUtf8().constData(), "silent", FALSE, nullptr);
}

// The system check gives the length five times a second, mostly unchanged: a
// text set on the overlay is laid out and rendered again, so only a change is set.
void CameraPipeline::setCableLength(const QString& text)
{
    if (text == m_cableLength)
        return;
    m_cableLength = text;
    m_web.setCableLength(text);
    if (const GstPointer<GstElement> overlay = m_pipeline.child("meterCount"))
        g_object_set(overlay.get(), "text", text.toUtf8().constData(), nullptr);
}

void CameraPipeline::setClockShown(bool shown)
{
    m_clockShown = shown;
}

void CameraPipeline::setSoundRecorded(bool on)
{
    m_soundRecorded = on;
}

void CameraPipeline::setStreamingAddress(const QString& address)
{
    m_streamingAddress = address;
    serveWebStream();
}

void CameraPipeline::setStreaming(bool on)
{
    m_streaming = on;
    serveWebStream();
}

void CameraPipeline::serveWebStream()
{
    if (m_streaming && !m_streamingAddress.isEmpty())
        m_web.serve(m_streamingAddress);
    else
        m_web.close();
}

GstPadProbeReturn CameraPipeline::onEncodedPicture(GstPad*, GstPadProbeInfo* info, gpointer camera)
{
    static_cast<CameraPipeline*>(camera)->m_web.offer(GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
}

void CameraPipeline::setZoomStep(int step)
{
    m_zoomStep = step;
    applyZoom();
}

void CameraPipeline::showView()
{
    m_recordingOpen = false;
    m_afterEnd = AfterEnd::Nothing;
    build(m_streaming ? eGSTStateStreaming : eGSTStateLiveVideo);
}

void CameraPipeline::stop()
{
    if (isRecordingForm()) {
        endRunningForm(AfterEnd::Nothing);
        return;
    }
    // A recording asked for and not started yet ends too, with its report.
    const bool recordingAskedFor = m_recordingOpen;
    release();
    if (recordingAskedFor) {
        m_recordingOpen = true;
        QMetaObject::invokeMethod(this, &CameraPipeline::reportRecordingFinished, Qt::QueuedConnection);
    }
}

void CameraPipeline::release()
{
    dropPipeline();
    m_afterEnd = AfterEnd::Nothing;
    m_recordingOpen = false;
}

void CameraPipeline::dropPipeline()
{
    m_endOverdue.stop();
    m_pipeline.release();
    m_web.setRecording(false);
    // The stream's clients went with it.
    QMetaObject::invokeMethod(this, &CameraPipeline::countStreamClients, Qt::QueuedConnection);
    m_playedOnce = false;
    m_endWhenStarted = false;
    m_endSent = false;
    m_finishingAfterError = false;
}

void CameraPipeline::startRecording(const QString& path)
{
    // A recording keeps its file until it ends: a second start would give the
    // running recording the new file's name, and its own would never be told.
    if (m_recordingOpen) {
        g_printerr("Video Input Pipeline: a recording is running; %s is not started\n", qPrintable(path));
        return;
    }
    if (m_soundRecorded) {
        g_print("******************************\n");
        g_print("**** RECORDING WITH AUDIO ****\n");
        g_print("******************************\n");
    } else {
        g_print("*******************************\n");
        g_print("*** RECORDING WITHOUT AUDIO ***\n");
        g_print("*******************************\n");
    }
    m_recordingPath = path;
    m_recordingOpen = true;
    if (m_pipeline.isBuilt())
        endRunningForm(AfterEnd::Record);
    else
        build(m_soundRecorded ? eGSTStateRecordingWithAudio : eGSTStateRecordingWithoutAudio);
}

void CameraPipeline::stopRecording(bool thenView)
{
    const AfterEnd next = thenView ? AfterEnd::View : AfterEnd::Nothing;
    if (!m_recordingOpen) {
        if (thenView)
            showView();
        return;
    }
    if (isRecordingForm()) {
        endRunningForm(next);
        return;
    }
    if (m_pipeline.isBuilt() && m_afterEnd == AfterEnd::Record) {
        // The view is still ending for a recording that now never starts.
        m_afterEnd = next;
        QMetaObject::invokeMethod(this, &CameraPipeline::reportRecordingFinished, Qt::QueuedConnection);
        return;
    }
    // An error has taken the recording's pipeline down already.
    QMetaObject::invokeMethod(
        this,
        [this, thenView] {
            reportRecordingFinished();
            if (thenView && !m_pipeline.isBuilt())
                showView();
        },
        Qt::QueuedConnection);
}

void CameraPipeline::onStreamClientsChanged(GstElement*, GObject*, gpointer camera)
{
    auto* self = static_cast<CameraPipeline*>(camera);
    QMetaObject::invokeMethod(self, &CameraPipeline::countStreamClients, Qt::QueuedConnection);
}

void CameraPipeline::countStreamClients()
{
    guint clients = 0;
    if (const GstPointer<GstElement> server = m_pipeline.child("tcpserver"))
        g_object_get(server.get(), "num-handles", &clients, nullptr);
    clients += guint(m_web.clients());
    if (int(clients) == m_streamClients)
        return;
    m_streamClients = int(clients);
    Q_EMIT streamClientsChanged(m_streamClients);
}

bool CameraPipeline::isRecordingForm() const
{
    return m_pipeline.isBuilt() && isRecordingMode(m_builtMode);
}

void CameraPipeline::build(eGstreamerState mode)
{
    // A stream needs an address to be offered on. Without one (Wi-Fi has not
    // joined a network) the server could not start and the camera would stay
    // down: the camera shows live view, and the next build with an address streams.
    if (mode == eGSTStateStreaming && m_streamingAddress.isEmpty()) {
        g_print("Video Input Pipeline: no address to stream on, live view\n");
        mode = eGSTStateLiveVideo;
    }
    const QString text = description(mode);
    if (text.isEmpty())
        return;
    if (m_pipeline.isBuilt())
        g_print("Video Input Pipeline: replacing the running pipeline\n");
    dropPipeline();

    QString why;
    if (!m_pipeline.build(text, "pipeline", &why)) {
        reportBuildFailure(mode, why);
        return;
    }
    m_builtMode = mode;

    // Elements the form must have; the first one missing is named.
    QList<const char*> required{"appsink"};
    if (mode == eGSTStateLiveVideo)
        required << "videocrop" << "videoscale";
    else if (isRecordingMode(mode))
        required << "avifilename";
    else
        required << "tcpserver";
    for (const char* name : required) {
        if (!m_pipeline.child(name)) {
            g_printerr("Video Input Pipeline: no element named \"%s\"\n", name);
            m_pipeline.release();
            reportBuildFailure(mode, QStringLiteral("no element named \"%1\"").arg(QLatin1String(name)));
            return;
        }
    }
    if (mode == eGSTStateLiveVideo)
        g_object_set(m_pipeline.child("videoscale").get(), "add-borders", FALSE, nullptr);
    else if (isRecordingMode(mode)) {
        const GstPointer<GstElement> file = m_pipeline.child("avifilename");
        g_object_set(file.get(), "location", m_recordingPath.toUtf8().constData(), nullptr);
        syncToCardWhileWriting(file.get(), m_recordingPath);
    }
    else {
        const GstPointer<GstElement> server = m_pipeline.child("tcpserver");
        g_object_set(server.get(), "host", m_streamingAddress.toUtf8().constData(), "port", kStreamingPort, nullptr);
        for (const char* change : {"client-added", "client-socket-removed"})
            g_signal_connect(server.get(), change, G_CALLBACK(onStreamClientsChanged), this);
    }

    handFramesToSlot(m_pipeline.child("appsink").get());
    if (const GstPointer<GstElement> encoder = m_pipeline.child("jpegencode")) {
        const GstPointer<GstPad> pictures(gst_element_get_static_pad(encoder.get(), "src"));
        gst_pad_add_probe(pictures.get(), GST_PAD_PROBE_TYPE_BUFFER, &CameraPipeline::onEncodedPicture, this, nullptr);
    }
    m_web.setRecording(isRecordingMode(mode));
    applyOverlays();
    for (const char* queue : {"ipucsc_queue", "videorate_queue", "videomux_queue", "audiomux_queue"}) {
        if (const GstPointer<GstElement> element = m_pipeline.child(queue))
            g_signal_connect(element.get(), "overrun", G_CALLBACK(onOverrun), nullptr);
    }

    m_pipeline.play();
    g_print("Video Input Pipeline: [CREATED][PLAYING] mode %d\n", int(mode));
    Q_EMIT built(mode);
    if (mode == eGSTStateLiveVideo)
        applyZoom();
}

// End of stream reaches a pipeline only once it plays; one that never gets
// there, or never lets the end through, is stopped when the limit passes.
void CameraPipeline::endRunningForm(AfterEnd next)
{
    m_afterEnd = next;
    if (m_endSent || m_endWhenStarted)
        return;
    if (m_playedOnce) {
        m_endSent = true;
        m_pipeline.endStream();
    } else {
        m_endWhenStarted = true;
    }
    m_endOverdue.start(kEndOfStreamLimitMs);
}

void CameraPipeline::onStarted()
{
    const bool first = !m_playedOnce;
    m_playedOnce = true;
    if (m_endWhenStarted) {
        m_endWhenStarted = false;
        m_endSent = true;
        m_pipeline.endStream();
        return;
    }
    if (first && isRecordingForm() && !m_endSent)
        Q_EMIT recordingStarted(m_recordingPath);
}

void CameraPipeline::onFinished()
{
    const bool wasRecording = isRecordingForm();
    // A stream that ended by itself is started again.
    if (!m_endSent && m_afterEnd == AfterEnd::Nothing)
        m_afterEnd = AfterEnd::View;
    dropPipeline();
    if (wasRecording)
        reportRecordingFinished();
    afterEnd();
}

void CameraPipeline::onEndOverdue()
{
    g_printerr("Video Input Pipeline: end of stream overdue, stopping\n");
    onFinished();
}

void CameraPipeline::afterEnd()
{
    const AfterEnd next = m_afterEnd;
    m_afterEnd = AfterEnd::Nothing;
    switch (next) {
    case AfterEnd::Record:
        build(m_soundRecorded ? eGSTStateRecordingWithAudio : eGSTStateRecordingWithoutAudio);
        break;
    case AfterEnd::View:
        build(m_streaming ? eGSTStateStreaming : eGSTStateLiveVideo);
        break;
    case AfterEnd::Nothing:
        break;
    }
}

void CameraPipeline::onFailed(const QString& reason, const QString& element)
{
    if (m_finishingAfterError)
        return;
    if (!isRecordingForm()) {
        release();
        Q_EMIT failed(reason);
        return;
    }
    // What follows is decided by the stop, whether asked for already or still to come.
    const bool stopAsked = m_endSent || m_endWhenStarted;
    if (!stopAsked)
        m_afterEnd = AfterEnd::Nothing;
    const bool cardRefused = element == QLatin1String("avifilename");
    if (cardRefused || m_pipeline.state() < GST_STATE_PAUSED) {
        // The file cannot be written, or the pipeline never streamed: no end
        // of stream can finish the file.
        dropPipeline();
        Q_EMIT recordingFailed(reason, cardRefused);
        // A stop already asked for ends here, as the end of stream would have.
        if (stopAsked)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    reportRecordingFinished();
                    afterEnd();
                },
                Qt::QueuedConnection);
        return;
    }
    m_finishingAfterError = true;
    if (!m_endSent) {
        m_endSent = true;
        m_endWhenStarted = false;
        m_pipeline.endStream();
        m_endOverdue.start(kEndOfStreamLimitMs);
    }
    Q_EMIT recordingFailed(reason, false);
}

// A recording that cannot be built is a failed recording, still to be
// stopped; any other form leaves the camera down.
void CameraPipeline::reportBuildFailure(eGstreamerState mode, const QString& reason)
{
    if (isRecordingMode(mode))
        Q_EMIT recordingFailed(reason, false);
    else
        Q_EMIT failed(reason);
}

void CameraPipeline::reportRecordingFinished()
{
    if (!m_recordingOpen)
        return;
    m_recordingOpen = false;
    Q_EMIT recordingFinished(m_recordingPath);
}

void CameraPipeline::applyOverlays()
{
    // halignment 4 and valignment 3 are "position": with xpos = ypos = 0 each
    // text sits at its delta in pixels from the frame's top-left corner; the
    // clock, with xpos = 1, ends its margin short of the right edge whatever
    // its width. Each text lies on a darkened band, so that it reads on a
    // white picture as on a black one.
    if (const GstPointer<GstElement> description = m_pipeline.child("damageCatelog"))
        g_object_set(description.get(), "font-desc", "Sans 12", "halignment", 4, "valignment", 3, "xpos", 0.0, "ypos",
                     0.0, "deltax", 2, "deltay", 554, "shaded-background", TRUE, "shading-value", kBandShading, "text",
                     m_damageDescription.toUtf8().constData(), nullptr);
    if (const GstPointer<GstElement> cable = m_pipeline.child("meterCount"))
        g_object_set(cable.get(), "font-desc", "Sans 14", "halignment", 4, "valignment", 3, "xpos", 0.0, "ypos", 0.0,
                     "deltax", 2, "deltay", 2, "shaded-background", TRUE, "shading-value", kBandShading, "text",
                     m_cableLength.toUtf8().constData(), nullptr);
    if (const GstPointer<GstElement> clock = m_pipeline.child("timeDateStamp"))
        g_object_set(clock.get(), "font-desc", "Sans 12", "halignment", 4, "valignment", 3, "xpos", 1.0, "ypos", 0.0,
                     "deltax", -kClockRightMargin, "deltay", 4, "shaded-background", TRUE, "shading-value",
                     kBandShading, "time-format", "%H:%M %d.%m.%Y", "silent", !m_clockShown, nullptr);
}

void CameraPipeline::applyZoom()
{
    if (m_builtMode != eGSTStateLiveVideo)
        return;
    const GstPointer<GstElement> crop = m_pipeline.child("videocrop");
    if (!crop)
        return;
    // The zoom takes the window at the next frame and scales it back to the
    // whole 720 x 576 frame; the caps never change, so this holds at any time.
    const QRect window = zoomWindow(m_zoomStep);
    platform::setZoomMargins(crop.get(), window.left(), window.top(), window.left(), window.top());
    g_print("[VideoCrop]\n\tTop:%d\n\tLeft:%d\n\tBottom:%d\n\tRight:%d\n", window.top(), window.left(), window.top(),
            window.left());
}
