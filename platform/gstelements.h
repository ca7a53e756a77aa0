#pragma once
// The elements of the platform's own GStreamer plugin: bins around standard
// elements that stand in for the unit's video elements, the simulated unit's
// sound devices, and the live picture's zoom.

#include <gst/gst.h>

#include <initializer_list>

G_BEGIN_DECLS

GType kolva_camera_source_get_type(void);     // mfw_v4lsrc
GType kolva_colour_converter_get_type(void);  // mfw_ipucsc
GType kolva_display_sink_get_type(void);      // mfw_v4lsink
GType kolva_jpeg_encoder_get_type(void);      // vpuenc
GType kolva_mp3_encoder_get_type(void);       // mfw_mp3encoder
GType kolva_microphone_get_type(void);        // the simulated unit's microphone
GType kolva_headphones_get_type(void);        // the simulated unit's headphones
GType kolva_zoom_get_type(void);              // kolvazoom, on the unit as in simulation

// Sets the four margins of a kolvazoom at once: the next frame scales the
// window they leave onto the whole frame.
void kolva_zoom_set_margins(GstElement* zoom, gint left, gint top, gint right, gint bottom);

G_END_DECLS

namespace platform::gst {

// A new element of `factory`, or null after naming the missing factory on stderr.
GstElement* makeElement(const char* factory);

// Adds `chain` to `bin` and links it in order; the first element's "sink" pad
// and the last one's "src" pad, where they exist, become the bin's own pads
// of the same names. False (and the reason on stderr) when any step fails.
bool addChain(GstBin* bin, std::initializer_list<GstElement*> chain);

}  // namespace platform::gst
