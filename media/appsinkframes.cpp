/*
 * Registers a callback on the appsink that pulls each new sample, passes its bytes to
 * publishFrame() and then runs the caller's optional hook, all on the streaming thread.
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
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // publishFrame() copies the bytes, so the buffer can be unmapped right after it.
        publishFrame(map.data, qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    const auto* to = static_cast<const Receiver*>(receiver);
    if (to->afterFrame)
        to->afterFrame(to->data);
    return GST_FLOW_OK;
}

void dropReceiver(gpointer receiver)
{
    delete static_cast<Receiver*>(receiver);
}

}  // namespace

// A callback rather than the new-sample signal: no signal is emitted per frame.
void handFramesToSlot(GstElement* appsink, AfterFrame afterFrame, gpointer data)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The appsink copies the callback table, so a local one will do; it owns the Receiver and
    // frees it through dropReceiver().
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new Receiver{afterFrame, data}, dropReceiver);
}
