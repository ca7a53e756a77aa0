// The platform's stand-in elements as a loadable GStreamer plugin, so that
// gst-launch-1.0 can run the application's descriptions on the same simulated
// source. The profile comes from KOLVA_SIM_ROOT, as in the application.

#include "platform/gstelements.h"
#include "platform/profile.h"

#include <QStringList>

namespace {

gboolean registerStandIns(GstPlugin* plugin)
{
    platform::selectProfile(QStringList());
    return gst_element_register(plugin, "mfw_v4lsrc", GST_RANK_NONE, kolva_camera_source_get_type())
           && gst_element_register(plugin, "mfw_ipucsc", GST_RANK_NONE, kolva_colour_converter_get_type())
           && gst_element_register(plugin, "mfw_v4lsink", GST_RANK_NONE, kolva_display_sink_get_type())
           && gst_element_register(plugin, "kolvazoom", GST_RANK_NONE, kolva_zoom_get_type())
           && gst_element_register(plugin, "vpuenc", GST_RANK_NONE, kolva_jpeg_encoder_get_type())
           && gst_element_register(plugin, "mfw_mp3encoder", GST_RANK_NONE, kolva_mp3_encoder_get_type())
           && gst_element_register(plugin, "simmicrophone", GST_RANK_NONE, kolva_microphone_get_type());
}

}  // namespace

#define PACKAGE "kolva4-bench"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kolvabenchplatform,
                  "The platform's stand-in elements for benchmark runs of gst-launch-1.0", registerStandIns,
                  "1.0", "Proprietary", "kolva4", "local")
