#pragma once
// The one hand-off from a pipeline's appsink to the frame slots: every sample
// the appsink receives is published as the newest frame (frameslot.h).

#include <gst/gst.h>

// Called on the streaming thread after each published frame.
using AfterFrame = void (*)(gpointer data);

// Makes `appsink` publish each frame; `afterFrame` (optional) runs after each.
void handFramesToSlot(GstElement* appsink, AfterFrame afterFrame = nullptr, gpointer data = nullptr);
