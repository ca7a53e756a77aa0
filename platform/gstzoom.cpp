// kolvazoom: the live picture's zoom. A window of the frame, given by the
// margins cut off each edge, is scaled back to the whole frame; caps in and
// out are the same, so a new window never renegotiates. The window is read
// once per frame, so a change takes effect at a frame boundary and a frame is
// never scaled from a window it was not mapped for.

#include "gstelements.h"

#include <gst/video/video.h>
#include <gst/video/gstvideofilter.h>

#include <algorithm>

namespace {

enum { PROP_0, PROP_LEFT, PROP_TOP, PROP_RIGHT, PROP_BOTTOM };

// Both pads use this list, and the converter is given one frame description for input and output,
// so neither format nor size changes on the way through.
constexpr auto kZoomCaps = "video/x-raw, format={ I420, YV12, NV12, UYVY, YUY2, RGB16, RGBx, BGRx }";

struct Margins {
    gint left = 0;
    gint top = 0;
    gint right = 0;
    gint bottom = 0;

    bool operator==(const Margins&) const = default;
    // True for the untouched picture; the per-frame choice between passing a frame on and scaling
    // it rests on this.
    bool none() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

}  // namespace

struct KolvaZoom {
    GstVideoFilter parent;
    // Written by the application through the properties or kolva_zoom_set_margins, and copied out
    // by the streaming thread.
    Margins margins;            // under the object lock
    // The window that the present converter was built for; it says nothing while converter is
    // null.
    Margins converterMargins;   // streaming thread only
    GstVideoConverter* converter;
};
struct KolvaZoomClass {
    GstVideoFilterClass parent_class;
};
G_DEFINE_TYPE(KolvaZoom, kolva_zoom, GST_TYPE_VIDEO_FILTER)

static void dropConverter(KolvaZoom* self)
{
    if (self->converter)
        gst_video_converter_free(self->converter);
    // Cleared after freeing, because a null converter is the sign for transform_frame to build a
    // new one.
    self->converter = nullptr;
}

// A converter that scales the window inside `margins` of a frame of `info`
// onto the whole frame; null when the margins leave no picture.
static GstVideoConverter* makeConverter(const GstVideoInfo* info, const Margins& margins)
{
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint height = GST_VIDEO_INFO_HEIGHT(info);
    // Margins are stored unchecked against the frame and fitted to it here: on a frame 720 wide, a
    // left margin of 800 becomes 719 and a negative one becomes 0.
    const gint left = std::clamp(margins.left, 0, width - 1);
    const gint top = std::clamp(margins.top, 0, height - 1);
    // On a 720 x 576 frame, margins of 90 left and right and 72 top and bottom leave a window of
    // 540 x 432, enlarged by 4/3 in both directions.
    const gint windowWidth = width - left - std::clamp(margins.right, 0, width - 1);
    const gint windowHeight = height - top - std::clamp(margins.bottom, 0, height - 1);
    // Opposite margins can each fit and still meet: 400 left and 400 right of 720 give -80.
    if (windowWidth <= 0 || windowHeight <= 0)
        return nullptr;
    GstStructure* config = gst_structure_new(
        "kolvazoom", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, left, GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, top,
        GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, windowWidth, GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT,
        windowHeight, GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    // The converter takes ownership of config, so it is not freed here.
    return gst_video_converter_new(const_cast<GstVideoInfo*>(info), const_cast<GstVideoInfo*>(info), config);
}

// Unzoomed, frames pass untouched; the choice is made per frame, so the zoom
// costs nothing until a window is set.
static void kolva_zoom_before_transform(GstBaseTransform* transform, GstBuffer*)
{
    auto* self = reinterpret_cast<KolvaZoom*>(transform);
    GST_OBJECT_LOCK(self);
    const bool none = self->margins.none();
    GST_OBJECT_UNLOCK(self);
    // In passthrough the base class forwards the input buffer without calling transform_frame, so
    // no output frame is allocated or copied.
    gst_base_transform_set_passthrough(transform, none);
}

static GstFlowReturn kolva_zoom_transform_frame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out)
{
    auto* self = reinterpret_cast<KolvaZoom*>(filter);
    GST_OBJECT_LOCK(self);
    // All four values are copied under one lock, and the rest of the function uses the copy; a
    // change made meanwhile waits for the next frame.
    const Margins margins = self->margins;
    GST_OBJECT_UNLOCK(self);
    // Reached when the margins were cleared after before_transform had already chosen to scale.
    // The output buffer exists by then and has to be filled.
    if (margins.none())
        return gst_video_frame_copy(out, in) ? GST_FLOW_OK : GST_FLOW_ERROR;
    // Building a converter costs far more than comparing margins, so it is kept while the window
    // stays the same. After set_info has dropped it, the null test alone forces a new one.
    if (!self->converter || !(margins == self->converterMargins)) {
        dropConverter(self);
        self->converter = makeConverter(&in->info, margins);
        self->converterMargins = margins;
    }
    // Margins that leave no picture show the whole frame instead of stopping the stream. The null
    // converter also means that the next frame tries again.
    if (!self->converter)
        return gst_video_frame_copy(out, in) ? GST_FLOW_OK : GST_FLOW_ERROR;
    gst_video_converter_frame(self->converter, in, out);
    return GST_FLOW_OK;
}

static gboolean kolva_zoom_set_info(GstVideoFilter* filter, GstCaps*, GstVideoInfo*, GstCaps*, GstVideoInfo*)
{
    // A converter belongs to the frame format it was made for.
    dropConverter(reinterpret_cast<KolvaZoom*>(filter));
    return TRUE;
}

// Gives the address alone, without reading the value, so callers can look it up first and take the
// lock just around the access.
static gint* marginOf(KolvaZoom* self, guint property)
{
    switch (property) {
    case PROP_LEFT:
        return &self->margins.left;
    case PROP_TOP:
        return &self->margins.top;
    case PROP_RIGHT:
        return &self->margins.right;
    case PROP_BOTTOM:
        return &self->margins.bottom;
    default:
        return nullptr;
    }
}

static void kolva_zoom_set_property(GObject* object, guint property, const GValue* value, GParamSpec* spec)
{
    auto* self = reinterpret_cast<KolvaZoom*>(object);
    gint* margin = marginOf(self, property);
    if (!margin) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, property, spec);
        // An unknown id returns before the lock is taken, so no unlock is owed.
        return;
    }
    GST_OBJECT_LOCK(self);
    *margin = g_value_get_int(value);
    GST_OBJECT_UNLOCK(self);
}

static void kolva_zoom_get_property(GObject* object, guint property, GValue* value, GParamSpec* spec)
{
    auto* self = reinterpret_cast<KolvaZoom*>(object);
    gint* margin = marginOf(self, property);
    if (!margin) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, property, spec);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_value_set_int(value, *margin);
    GST_OBJECT_UNLOCK(self);
}

static void kolva_zoom_finalize(GObject* object)
{
    dropConverter(reinterpret_cast<KolvaZoom*>(object));
    G_OBJECT_CLASS(kolva_zoom_parent_class)->finalize(object);
}

static void kolva_zoom_init(KolvaZoom* self)
{
    // GObject memory is zero-filled and not constructed, so the starting values are assigned
    // explicitly.
    self->margins = Margins();
    self->converterMargins = Margins();
    self->converter = nullptr;
}

static void kolva_zoom_class_init(KolvaZoomClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = kolva_zoom_set_property;
    objectClass->get_property = kolva_zoom_get_property;
    objectClass->finalize = kolva_zoom_finalize;
    // The last flag declares that the margins may be changed while the pipeline is playing, which
    // the lock and the per-frame copy make possible.
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
    g_object_class_install_property(objectClass, PROP_LEFT,
                                    g_param_spec_int("left", "Left", "Pixels cut off the left edge", 0,
                                                     G_MAXINT, 0, flags));
    g_object_class_install_property(objectClass, PROP_TOP,
                                    g_param_spec_int("top", "Top", "Pixels cut off the top edge", 0, G_MAXINT,
                                                     0, flags));
    g_object_class_install_property(objectClass, PROP_RIGHT,
                                    g_param_spec_int("right", "Right", "Pixels cut off the right edge", 0,
                                                     G_MAXINT, 0, flags));
    g_object_class_install_property(objectClass, PROP_BOTTOM,
                                    g_param_spec_int("bottom", "Bottom", "Pixels cut off the bottom edge", 0,
                                                     G_MAXINT, 0, flags));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstCaps* caps = gst_caps_from_string(kZoomCaps);
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    // Each template holds its own reference to the caps, so the creator's is released after both
    // are made.
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(elementClass, "Zoom", "Filter/Effect/Video",
                                          "Scales a window of the frame onto the whole frame", "kolva4");

    GstVideoFilterClass* filterClass = GST_VIDEO_FILTER_CLASS(klass);
    filterClass->transform_frame = kolva_zoom_transform_frame;
    filterClass->set_info = kolva_zoom_set_info;
    // Input and output caps are equal here, so with TRUE the base class would switch to
    // passthrough at negotiation; before_transform is to decide instead.
    GST_BASE_TRANSFORM_CLASS(klass)->passthrough_on_same_caps = FALSE;
    GST_BASE_TRANSFORM_CLASS(klass)->before_transform = kolva_zoom_before_transform;
}

void kolva_zoom_set_margins(GstElement* zoom, gint left, gint top, gint right, gint bottom)
{
    auto* self = reinterpret_cast<KolvaZoom*>(zoom);
    GST_OBJECT_LOCK(self);
    // One assignment under one lock, where four separate property writes could let a frame in
    // between. Going from left 100, right 0 to left 0, right 100 one property at a time could show
    // a frame with no zoom at all.
    self->margins = Margins{left, top, right, bottom};
    GST_OBJECT_UNLOCK(self);
}
