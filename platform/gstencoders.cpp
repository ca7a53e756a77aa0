// The unit's colour converter and encoders where its own elements are missing:
//
//   mfw_ipucsc:      [sink] ! videoconvert ! videoscale ! capsfilter (BGRx, 720 x 576) ! [src]
//   vpuenc:          [sink] ! jpegenc ! [src]                  one JPEG per frame
//   mfw_mp3encoder:  [sink] ! lamemp3enc ! mpegaudioparse ! [src]
//
// The converter's output is one frame slot: 720 x 576 BGRx, rows of 2,880
// bytes without padding (1,658,880 bytes).

#include "gstelements.h"

#include <cstdio>

namespace {

// Sits at the end of the converter's chain, where it forces videoconvert to this format and
// videoscale to this size whatever comes in.
constexpr auto kSlotCaps = "video/x-raw, format=BGRx, width=720, height=576";
// The codec number of Motion-JPEG on the unit's video processing unit.
constexpr gint kMotionJpegCodec = 12;

// GObject reserves property number 0, so real properties start at 1.
enum { PROP_0, PROP_CODEC };

}  // namespace

struct KolvaColourConverter {
    GstBin parent;
};
struct KolvaColourConverterClass {
    GstBinClass parent_class;
};
// Generates the get_type function declared in the header and ties in the two init functions below
// by their names.
G_DEFINE_TYPE(KolvaColourConverter, kolva_colour_converter, GST_TYPE_BIN)

static void kolva_colour_converter_init(KolvaColourConverter* self)
{
    GstElement* filter = platform::gst::makeElement("capsfilter");
    // Without the factory there is nothing to set caps on; the null then goes into the chain,
    // where addChain reports failure.
    if (filter) {
        GstCaps* caps = gst_caps_from_string(kSlotCaps);
        g_object_set(filter, "caps", caps, nullptr);
        // The filter took its own reference to the caps, so the one from parsing is dropped here.
        gst_caps_unref(caps);
    }
    platform::gst::addChain(GST_BIN(self), {platform::gst::makeElement("videoconvert"),
                                            platform::gst::makeElement("videoscale"), filter});
}

static void kolva_colour_converter_class_init(KolvaColourConverterClass* klass)
{
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Colour converter",
                                          "Filter/Converter/Video",
                                          "Raw video to 720 x 576 BGRx frames", "kolva4");
}

struct KolvaJpegEncoder {
    GstBin parent;
    // Only remembered for the property; the chain contains jpegenc whatever the number says.
    gint codec;
};
struct KolvaJpegEncoderClass {
    GstBinClass parent_class;
};
G_DEFINE_TYPE(KolvaJpegEncoder, kolva_jpeg_encoder, GST_TYPE_BIN)

static void kolva_jpeg_encoder_init(KolvaJpegEncoder* self)
{
    // Instance memory starts zeroed, so the default announced in the property's spec has to be set
    // here as well.
    self->codec = kMotionJpegCodec;
    // With a single element in the chain, both pads of the bin come from jpegenc.
    platform::gst::addChain(GST_BIN(self), {platform::gst::makeElement("jpegenc")});
}

namespace {

KolvaJpegEncoder* jpegEncoder(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, kolva_jpeg_encoder_get_type(), KolvaJpegEncoder);
}

// Accepts any number the property's range allows. Setting 13 stores 13 and prints the message,
// while the output stays one JPEG per frame.
void setCodec(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    if (id != PROP_CODEC) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    jpegEncoder(object)->codec = g_value_get_int(value);
    if (jpegEncoder(object)->codec != kMotionJpegCodec)
        std::fprintf(stderr, "vpuenc: codec %d is not available, encoding Motion-JPEG\n",
                     jpegEncoder(object)->codec);
}

// Reports the number last set, even one that setCodec called not available.
void getCodec(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    if (id == PROP_CODEC)
        g_value_set_int(value, jpegEncoder(object)->codec);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

}  // namespace

static void kolva_jpeg_encoder_class_init(KolvaJpegEncoderClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    // Both accessors must be in place before the property is installed, because GObject refuses a
    // readable or writable property without them.
    objectClass->set_property = setCodec;
    objectClass->get_property = getCodec;
    g_object_class_install_property(
        objectClass, PROP_CODEC,
        g_param_spec_int("codec", "Codec", "Codec of the video processing unit (12: Motion-JPEG)", 0,
                         G_MAXINT, kMotionJpegCodec,
                         static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Motion-JPEG encoder",
                                          "Codec/Encoder/Video", "One JPEG picture per frame",
                                          "kolva4");
}

// Has neither properties nor state of its own: the inner elements keep their default settings, and
// the bin only passes data through them.
struct KolvaMp3Encoder {
    GstBin parent;
};
struct KolvaMp3EncoderClass {
    GstBinClass parent_class;
};
G_DEFINE_TYPE(KolvaMp3Encoder, kolva_mp3_encoder, GST_TYPE_BIN)

static void kolva_mp3_encoder_init(KolvaMp3Encoder* self)
{
    // The parser gives avimux whole frames with exact durations.
    platform::gst::addChain(GST_BIN(self), {platform::gst::makeElement("lamemp3enc"),
                                            platform::gst::makeElement("mpegaudioparse")});
}

static void kolva_mp3_encoder_class_init(KolvaMp3EncoderClass* klass)
{
    // GStreamer keeps these pointers instead of copying the text, so the strings must live as long
    // as the class, as literals do.
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "MP3 encoder",
                                          "Codec/Encoder/Audio", "Raw audio to MPEG-1 Layer III",
                                          "kolva4");
}
