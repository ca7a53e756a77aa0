// mfw_v4lsrc where the unit's capture element is missing: the camera input as
// a live source of 720 x 576 I420 frames at 25 fps.
//
//   with a capture device:  v4l2src ! videoconvert ! videoscale ! videorate ! capsfilter ! [src]
//   otherwise:              videotestsrc is-live=true ! capsfilter ! [src]
//
// The test source stands for a camera looking down a pipe (moving rings). In
// simulation it follows the video decoder's lock: with <root>/sim/video/signal
// holding "0" it shows plain blue, as the decoder does without a signal. With
// <root>/sim/video/motion holding "0" when it starts, the rings stand still.

#include "gstelements.h"

#include "platform/profile.h"

#include <QFile>

#include <string>

namespace {

constexpr auto kFrameCaps = "video/x-raw, format=I420, width=720, height=576, framerate=25/1";
// The test source looks at the signal file every this many frames (200 ms).
constexpr guint kSignalPollFrames = 5;

enum { PROP_0, PROP_DO_TIMESTAMP, PROP_QUEUE_SIZE };

}  // namespace

struct KolvaCameraSource {
    GstBin parent;
    GstElement* source;  // owned by the bin
    gboolean doTimestamp;
    gint queueSize;
    // Written at construction, read by the streaming thread of the test source.
    std::string* signalFile;
    // Streaming threads of the test source (a restarted source gets a new one):
    // read and written with GLib's atomics.
    gint framesSincePoll;
    gint signalShown;
};

struct KolvaCameraSourceClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(KolvaCameraSource, kolva_camera_source, GST_TYPE_BIN)

namespace {

KolvaCameraSource* cameraSource(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, kolva_camera_source_get_type(), KolvaCameraSource);
}

// "0" in the signal file means the decoder has no lock; no file means a signal.
bool videoSignalPresent(const std::string& signalFile)
{
    gchar* contents = nullptr;
    if (!g_file_get_contents(signalFile.c_str(), &contents, nullptr, nullptr))
        return true;
    const bool present = g_strstrip(contents)[0] != '0';
    g_free(contents);
    return present;
}

void showSignal(KolvaCameraSource* self, bool present)
{
    g_atomic_int_set(&self->signalShown, present ? 1 : 0);
    gst_util_set_object_arg(G_OBJECT(self->source), "pattern", present ? "zone-plate" : "blue");
}

GstPadProbeReturn followSignal(GstPad*, GstPadProbeInfo*, gpointer data)
{
    KolvaCameraSource* self = cameraSource(data);
    if (g_atomic_int_add(&self->framesSincePoll, 1) + 1 >= gint(kSignalPollFrames)) {
        g_atomic_int_set(&self->framesSincePoll, 0);
        const bool present = videoSignalPresent(*self->signalFile);
        if (present != (g_atomic_int_get(&self->signalShown) != 0))
            showSignal(self, present);
    }
    return GST_PAD_PROBE_OK;
}

// "0" in the motion file stills the test picture; no file means it moves.
bool pictureMoves(const QString& simulationRoot)
{
    QFile motion(simulationRoot + QStringLiteral("/sim/video/motion"));
    return !motion.open(QIODevice::ReadOnly) || motion.readAll().trimmed() != "0";
}

// The capture device configured for the simulated unit; on the unit the driver's default.
QString captureDevice(const QString& simulationRoot)
{
    QFile configured(simulationRoot + QStringLiteral("/sim/video/device"));
    if (!configured.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(configured.readAll()).trimmed();
}

GstElement* frameFilter()
{
    GstElement* filter = platform::gst::makeElement("capsfilter");
    if (filter) {
        GstCaps* caps = gst_caps_from_string(kFrameCaps);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    return filter;
}

void buildCapture(KolvaCameraSource* self, const QString& device)
{
    self->source = platform::gst::makeElement("v4l2src");
    if (self->source && !device.isEmpty())
        g_object_set(self->source, "device", device.toLocal8Bit().constData(), nullptr);
    platform::gst::addChain(GST_BIN(self),
                            {self->source, platform::gst::makeElement("videoconvert"),
                             platform::gst::makeElement("videoscale"),
                             platform::gst::makeElement("videorate"), frameFilter()});
}

void buildTestSource(KolvaCameraSource* self, const QString& simulationRoot)
{
    self->source = platform::gst::makeElement("videotestsrc");
    if (!self->source)
        return;
    // Rings around the middle that move outwards: a look down a pipe.
    g_object_set(self->source, "is-live", TRUE, "kx2", 5, "ky2", 6, "kt", pictureMoves(simulationRoot) ? 3 : 0,
                 nullptr);
    *self->signalFile = (simulationRoot + QStringLiteral("/sim/video/signal")).toStdString();
    showSignal(self, simulationRoot.isEmpty() || videoSignalPresent(*self->signalFile));
    if (!simulationRoot.isEmpty()) {
        GstPad* pad = gst_element_get_static_pad(self->source, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, followSignal, self, nullptr);
        gst_object_unref(pad);
    }
    platform::gst::addChain(GST_BIN(self), {self->source, frameFilter()});
}

}  // namespace

static void kolva_camera_source_init(KolvaCameraSource* self)
{
    self->signalFile = new std::string;
    self->queueSize = 4;
    const QString root = platform::simulationRoot();
    const QString device = root.isEmpty() ? QString() : captureDevice(root);
    if (root.isEmpty() || !device.isEmpty())
        buildCapture(self, device);
    else
        buildTestSource(self, root);
}

namespace {

void finalize(GObject* object)
{
    delete cameraSource(object)->signalFile;
    G_OBJECT_CLASS(kolva_camera_source_parent_class)->finalize(object);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    KolvaCameraSource* self = cameraSource(object);
    switch (id) {
    case PROP_DO_TIMESTAMP:
        self->doTimestamp = g_value_get_boolean(value);
        if (self->source)
            g_object_set(self->source, "do-timestamp", self->doTimestamp, nullptr);
        break;
    case PROP_QUEUE_SIZE:
        self->queueSize = g_value_get_int(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    KolvaCameraSource* self = cameraSource(object);
    switch (id) {
    case PROP_DO_TIMESTAMP:
        g_value_set_boolean(value, self->doTimestamp);
        break;
    case PROP_QUEUE_SIZE:
        g_value_set_int(value, self->queueSize);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

GstStaticPadTemplate sourceTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=I420, width=720, height=576, framerate=25/1"));

}  // namespace

static void kolva_camera_source_class_init(KolvaCameraSourceClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_DO_TIMESTAMP,
        g_param_spec_boolean("do-timestamp", "Do timestamp", "Time-stamp frames with the pipeline clock",
                             FALSE, flags));
    // The unit's driver queues this many capture buffers; the stand-in sources size their own.
    g_object_class_install_property(
        objectClass, PROP_QUEUE_SIZE,
        g_param_spec_int("queue-size", "Queue size", "Capture buffers queued in the driver", 1, 64, 4,
                         flags));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Camera input",
                                          "Source/Video", "The PAL camera input, 720 x 576 at 25 fps",
                                          "kolva4");
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sourceTemplate);
}
