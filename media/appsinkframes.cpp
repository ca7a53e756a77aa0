/*
 * Switches on an appsink's signals and, for each new sample, maps its buffer and hands the bytes
 * to publishFrame, then runs the optional callback kept in a heap-allocated Receiver.
 */
#include "media/appsinkframes.h"

#include "media/frameslot.h"
#include "media/gstpointer.h"

#include <gst/app/gstappsink.h>

namespace {

struct Receiver {
    AfterFrame afterFrame;
    gpointer data;
};

GstFlowReturn onNewSample(GstAppSink* sink, gpointer receiver)
{
    const GstPointer<GstSample> sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    // The buffer is borrowed from the sample, so sample must stay alive until the unmap.
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        publishFrame(map.data, qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    const auto* to = static_cast<const Receiver*>(receiver);
    if (to->afterFrame)
        to->afterFrame(to->data);
    return GST_FLOW_OK;
}

void dropReceiver(gpointer receiver, GClosure*)
{
    delete static_cast<Receiver*>(receiver);
}

}  // namespace

void handFramesToSlot(GstElement* appsink, AfterFrame afterFrame, gpointer data)
{
    // An appsink emits no signals by default; without this onNewSample would not run.
    g_object_set(appsink, "emit-signals", TRUE, nullptr);
    // GLib calls dropReceiver when the handler is disconnected or the element goes away, which
    // frees the Receiver.
    g_signal_connect_data(appsink, "new-sample", G_CALLBACK(onNewSample), new Receiver{afterFrame, data},
                          dropReceiver, GConnectFlags(0));
}
