// mfw_v4lsink where the unit's overlay sink is missing: the live picture on the
// host's display plane (a widget of the registered window).
//
//   [sink] ! deinterlace ! videoconvert ! capsfilter (32-bit RGB) ! appsink
//
// The appsink's streaming thread hands each frame to the plane as it arrives;
// the plane keeps only the newest one for the GUI thread. Frames are copied
// into pictures the sink reuses once the plane has let go of them, so showing
// a frame allocates nothing.

#include "gstelements.h"

#include "platform/displayplane.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QImage>
#include <QRect>

#include <cstring>
#include <vector>

namespace {

// QImage::Format_RGB32 in memory order.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
constexpr auto kPlaneCaps = "video/x-raw, format=BGRx";
#else
// Format_RGB32 is a 32-bit word with red above green above blue, so a big-endian host stores the
// unused byte first and a little-endian host stores it last.
constexpr auto kPlaneCaps = "video/x-raw, format=xRGB";
#endif

enum { PROP_0, PROP_DEINTERLACE, PROP_DISP_WIDTH, PROP_DISP_HEIGHT, PROP_AXIS_TOP, PROP_AXIS_LEFT };

}  // namespace

struct KolvaDisplaySink {
    GstBin parent;
    GstElement* deinterlacer;  // owned by the bin
    // Written by property setters (any thread), read by the appsink's streaming
    // thread, both under the object lock.
    gboolean deinterlace;
    QRect* geometry;
    // The appsink's streaming thread only: pictures handed to the plane, each
    // reused once the plane holds it no longer.
    std::vector<QImage>* pictures;
};

struct KolvaDisplaySinkClass {
    GstBinClass parent_class;
};

// Declares the init functions at global scope, which is why they are defined outside the anonymous
// namespaces, and provides the parent class pointer that finalize and changeState chain up
// through.
G_DEFINE_TYPE(KolvaDisplaySink, kolva_display_sink, GST_TYPE_BIN)

namespace {

KolvaDisplaySink* displaySink(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, kolva_display_sink_get_type(), KolvaDisplaySink);
}

// The plane shows one picture and holds the next, so three are enough. When
// the GUI thread has fallen behind and holds all three, the first is made anew
// and the plane keeps the one it holds.
QImage& freePicture(std::vector<QImage>& pictures, int width, int height)
{
    for (QImage& picture : pictures) {
        if (picture.width() == width && picture.height() == height && picture.isDetached())
            return picture;
    }
    constexpr std::size_t kKept = 3;
    if (pictures.size() < kKept)
        return pictures.emplace_back(width, height, QImage::Format_RGB32);
    pictures.front() = QImage(width, height, QImage::Format_RGB32);
    return pictures.front();
}

// Streaming thread of the appsink.
GstFlowReturn presentSample(GstAppSink* appsink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    if (!sample)
        return GST_FLOW_EOS;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (platform::displayplane::isAttached() && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        const auto* source = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        KolvaDisplaySink* self = displaySink(data);
        QImage& picture = freePicture(*self->pictures, width, height);
        const qsizetype rowBytes = qsizetype(width) * 4;
        for (int row = 0; row < height; ++row)
            std::memcpy(picture.scanLine(row), source + qsizetype(row) * sourceStride, rowBytes);
        GST_OBJECT_LOCK(self);
        const QRect geometry = *self->geometry;
        GST_OBJECT_UNLOCK(self);
        platform::displayplane::present(picture, geometry);
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

}  // namespace

static void kolva_display_sink_init(KolvaDisplaySink* self)
{
    self->geometry = new QRect(0, 0, 720, 576);
    self->pictures = new std::vector<QImage>;
    self->deinterlacer = platform::gst::makeElement("deinterlace");
    if (self->deinterlacer)
        gst_util_set_object_arg(G_OBJECT(self->deinterlacer), "mode", "disabled");
    GstElement* filter = platform::gst::makeElement("capsfilter");
    if (filter) {
        GstCaps* caps = gst_caps_from_string(kPlaneCaps);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    GstElement* appsink = platform::gst::makeElement("appsink");
    if (appsink) {
        // The camera paces the frames: each one is shown as it arrives, not
        // held back by the pipeline's latency (a frame time, 40 ms), which
        // also held the first picture back at start.
        g_object_set(appsink, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = presentSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, self, nullptr);
    }
    platform::gst::addChain(GST_BIN(self), {self->deinterlacer, platform::gst::makeElement("videoconvert"),
                                            filter, appsink});
}

namespace {

void finalize(GObject* object)
{
    delete displaySink(object)->geometry;
    delete displaySink(object)->pictures;
    G_OBJECT_CLASS(kolva_display_sink_parent_class)->finalize(object);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    KolvaDisplaySink* self = displaySink(object);
    GST_OBJECT_LOCK(self);
    QRect& geometry = *self->geometry;
    switch (id) {
    case PROP_DEINTERLACE:
        self->deinterlace = g_value_get_boolean(value);
        break;
    case PROP_DISP_WIDTH:
        // Resizing keeps the top left corner and moving keeps the size, so the properties can be
        // set in any order: axis-left 40 on the initial rectangle spans columns 40 to 759, and
        // disp-width 640 then makes it 40 to 679.
        geometry.setWidth(g_value_get_int(value));
        break;
    case PROP_DISP_HEIGHT:
        geometry.setHeight(g_value_get_int(value));
        break;
    case PROP_AXIS_TOP:
        geometry.moveTop(g_value_get_int(value));
        break;
    case PROP_AXIS_LEFT:
        geometry.moveLeft(g_value_get_int(value));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    // Copied under the lock and used after it, so the child element's property code does not run
    // while this bin's lock is held.
    const gboolean deinterlace = self->deinterlace;
    GST_OBJECT_UNLOCK(self);
    if (id == PROP_DEINTERLACE && self->deinterlacer)
        gst_util_set_object_arg(G_OBJECT(self->deinterlacer), "mode", deinterlace ? "auto" : "disabled");
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    KolvaDisplaySink* self = displaySink(object);
    GST_OBJECT_LOCK(self);
    const QRect& geometry = *self->geometry;
    switch (id) {
    case PROP_DEINTERLACE:
        g_value_set_boolean(value, self->deinterlace);
        break;
    case PROP_DISP_WIDTH:
        g_value_set_int(value, geometry.width());
        break;
    case PROP_DISP_HEIGHT:
        g_value_set_int(value, geometry.height());
        break;
    case PROP_AXIS_TOP:
        g_value_set_int(value, geometry.top());
        break;
    case PROP_AXIS_LEFT:
        g_value_set_int(value, geometry.left());
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    GST_OBJECT_UNLOCK(self);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    // The parent goes first: once it has taken the children down to READY the appsink's streaming
    // thread delivers no more, so no late frame can follow the withdrawal and bring the plane
    // back.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(kolva_display_sink_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        platform::displayplane::withdraw();
    return result;
}

// Takes any raw video format, because the converter inside the bin produces the plane's format.
// The name must match the pad that addChain exposes.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

}  // namespace

static void kolva_display_sink_class_init(KolvaDisplaySinkClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    GST_ELEMENT_CLASS(klass)->change_state = changeState;
    // The names and descriptions are literals, so GObject may keep the pointers without copying.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        objectClass, PROP_DEINTERLACE,
        g_param_spec_boolean("deinterlace", "Deinterlace", "Deinterlace interlaced frames", FALSE, flags));
    // GObject rejects values outside the range before the setter runs, so width and height stay at
    // least 1 and the rectangle is never empty.
    g_object_class_install_property(
        objectClass, PROP_DISP_WIDTH,
        g_param_spec_int("disp-width", "Display width", "Width of the picture on the screen", 1, 4096, 720, flags));
    g_object_class_install_property(
        objectClass, PROP_DISP_HEIGHT,
        g_param_spec_int("disp-height", "Display height", "Height of the picture on the screen", 1, 4096, 576,
                         flags));
    g_object_class_install_property(
        objectClass, PROP_AXIS_TOP,
        g_param_spec_int("axis-top", "Top", "Top edge of the picture on the screen", 0, 4096, 0, flags));
    g_object_class_install_property(
        objectClass, PROP_AXIS_LEFT,
        g_param_spec_int("axis-left", "Left", "Left edge of the picture on the screen", 0, 4096, 0, flags));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Display plane", "Sink/Video",
                                          "The live picture in a rectangle of the screen", "kolva4");
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sinkTemplate);
}
