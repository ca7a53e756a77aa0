#include "gstplatform.h"

#include "displayplane.h"
#include "gstelements.h"
#include "profile.h"

#include <QRegularExpression>

#include <cstdio>

namespace platform {
namespace {

// The unit's video elements and the standard elements each stand-in is built of.
struct VideoElement {
    const char* name;
    GType (*type)();
    // Places not filled in the table are null, so "vpuenc" holds one name and four nulls;
    // missingPart() skips those.
    const char* parts[5];
};

const VideoElement kVideoElements[] = {
    {"mfw_v4lsrc", kolva_camera_source_get_type, {"videotestsrc", "capsfilter"}},
    {"mfw_ipucsc", kolva_colour_converter_get_type, {"videoconvert", "videoscale", "capsfilter"}},
    {"mfw_v4lsink", kolva_display_sink_get_type, {"deinterlace", "videoconvert", "capsfilter", "appsink"}},
    {"vpuenc", kolva_jpeg_encoder_get_type, {"jpegenc"}},
    {"mfw_mp3encoder", kolva_mp3_encoder_get_type, {"lamemp3enc", "mpegaudioparse"}},
};

// The sound devices: the unit's ALSA elements and what replaces them in simulation.
struct SoundDevice {
    const char* unitElement;
    const char* simulatedElement;
    GType (*type)();
};

const SoundDevice kSoundDevices[] = {
    {"alsasrc", "simmicrophone", kolva_microphone_get_type},
    {"alsasink", "simheadphones", kolva_headphones_get_type},
};

bool factoryExists(const char* name)
{
    // A factory that is found comes with a reference, which has to be given back; only its
    // presence matters here.
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// Gives the first part that has no factory, as a pointer into the static table, or null when the
// element can be built.
const char* missingPart(const VideoElement& element)
{
    for (const char* part : element.parts) {
        if (part && !factoryExists(part))
            return part;
    }
    return nullptr;
}

gboolean registerElements(GstPlugin* plugin)
{
    for (const VideoElement& element : kVideoElements) {
        // The platform's own element, where there is one, is the one to use.
        if (factoryExists(element.name))
            continue;
        if (const char* part = missingPart(element)) {
            std::fprintf(stderr, "%s is not available: GStreamer element \"%s\" is missing\n", element.name,
                         part);
            continue;
        }
        // A skipped element does not stop the loop: without "lamemp3enc" only "mfw_mp3encoder" is
        // left out.
        gst_element_register(plugin, element.name, GST_RANK_NONE, element.type());
    }
    for (const SoundDevice& device : kSoundDevices)
        gst_element_register(plugin, device.simulatedElement, GST_RANK_NONE, device.type());
    gst_element_register(plugin, "kolvazoom", GST_RANK_NONE, kolva_zoom_get_type());
    // TRUE even when elements were skipped, since FALSE would make GStreamer treat the whole
    // plugin as failed.
    return TRUE;
}

}  // namespace

void registerMediaElements()
{
    // The static local runs the registration on the first call only; later calls just see its
    // stored result.
    static const bool registered = gst_plugin_register_static(
        GST_VERSION_MAJOR, GST_VERSION_MINOR, "kolvaplatform",
        "Stand-ins for the unit's video elements, the simulated sound devices and the zoom", registerElements, "1.0",
        "Proprietary", "kolva4", "kolva4", "kolva4");
    if (!registered)
        std::fprintf(stderr, "The platform's GStreamer elements could not be registered\n");
}

void setZoomMargins(GstElement* zoom, int left, int top, int right, int bottom)
{
    kolva_zoom_set_margins(zoom, left, top, right, bottom);
}

QString adaptPipelineDescription(const QString& description)
{
    if (simulationRoot().isEmpty())
        return description;
    QString adapted = description;
    for (const SoundDevice& device : kSoundDevices) {
        // Whole element names only: neither "alsasrc2" nor "myalsasrc".
        const QRegularExpression word(QStringLiteral("(?<![\\w-])%1(?![\\w-])")
                                          .arg(QRegularExpression::escape(QLatin1String(device.unitElement))));
        // In simulation "alsasrc ! queue" becomes "simmicrophone ! queue".
        adapted.replace(word, QLatin1String(device.simulatedElement));
    }
    return adapted;
}

QString mediaElementName(const QString& factoryName)
{
    if (!simulationRoot().isEmpty()) {
        for (const SoundDevice& device : kSoundDevices) {
            // Compares the whole name, so no pattern is needed; other names pass through
            // unchanged.
            if (factoryName == QLatin1String(device.unitElement))
                return QLatin1String(device.simulatedElement);
        }
    }
    return factoryName;
}

GstElement* makeSoundOutput()
{
    if (simulationRoot().isEmpty())
        return nullptr;
    return gst::makeElement(qPrintable(mediaElementName(QStringLiteral("alsasink"))));
}

void setDisplayPlane(QWidget* picture)
{
    displayplane::attach(picture);
}

void showDisplayPlane(bool shown)
{
    displayplane::setShown(shown);
}

}  // namespace platform
