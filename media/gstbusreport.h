#pragma once
// How the note pipelines' bus handlers print what went wrong: an error with the
// element's default error text, a warning as an error naming its element.

#include <gst/gst.h>

inline void reportBusError(GstMessage* message)
{
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    gst_object_default_error(GST_MESSAGE_SRC(message), error, debug);
}

inline void reportBusWarningAsError(GstMessage* message)
{
    g_autoptr(GError) warning = nullptr;
    g_autofree gchar* debug = nullptr;
    gst_message_parse_warning(message, &warning, &debug);
    g_autofree gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    g_printerr("ERROR: from element %s: %s\n", path, warning->message);
    if (debug)
        g_printerr("Additional debug info:\n%s\n", debug);
}
