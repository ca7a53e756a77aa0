#pragma once
// The camera pipeline: live view, AVI recording with or without microphone
// sound and the network stream, one at a time, each built from a textual
// description chosen by g_gst_VideoPipelineMode. Every description ends one
// branch in an appsink whose frames go into the frame slots (frameslot.h).
// Recording and streaming burn three text overlays into the picture.
//
// Threads: everything here runs on the GUI thread (the bus watch sits on the
// default GLib main context, which the Qt event loop services), except
// new_buffer and overrunCB, which run on GStreamer's streaming threads and
// touch none of the globals below.

#include "media/gst_includes.h"
#include "media/gstpointer.h"

#include <gst/gst.h>

// Handles to the current pipeline and its named elements; each holds a
// reference, and is null when the current description has no such element.
// Written and read by the GUI thread.
struct _VideoInputPipelineData {
    GstPointer<GstElement> pipeline;         // "pipeline"
    GstPointer<GstElement> videocrop;        // the zoom (kolvazoom), live view only
    GstPointer<GstElement> scale;            // live view only
    GstPointer<GstElement> videosink;        // the element named "appsink"
    GstPointer<GstElement> damageCatelog;    // overlays: recording and streaming
    GstPointer<GstElement> meterCount;
    GstPointer<GstElement> timeDateStamp;
    GstPointer<GstElement> videosavesink;    // "avifilename"
    GstPointer<GstElement> videoStreamSink;  // "tcpserver"
    GstPointer<GstElement> cscQueue;         // "ipucsc_queue"
    GstPointer<GstElement> videorateQueue;   // "videorate_queue"
    GstPointer<GstElement> videomuxQueue;    // "videomux_queue"
    GstPointer<GstElement> audiomuxQueue;    // "audiomux_queue"
};
using struct_VideoInputPipeline = _VideoInputPipelineData;

// Selects the description at the next build; the bus watch sets the two error
// values, which the main window's frame tick polls. GUI thread only.
extern eGstreamerState g_gst_VideoPipelineMode;
extern struct_VideoInputPipeline g_gst_Pipeline;
// When set, the end-of-stream handler tears down without rebuilding. GUI thread.
extern bool g_terminate;
// AVI file of the next recording build, UTF-8. GUI thread.
extern char g_gst_VideoFileName[1024];

// Overlay state kept across pipelines, applied at every build. GUI thread.
extern char g_gst_currDamageCatelogText[1024];  // UTF-8, empty: no description
extern char g_gst_currMeterCount[16];
extern gboolean g_gst_bTimeDateState;
extern char g_gst_currNetworkStreamingIPAddress[16];
extern char g_gst_MicrophoneActive;

// The description of `mode` as the platform's elements name things, before the
// running profile adapts it; null for a mode that has no pipeline.
const char* videoInputDescription(eGstreamerState mode);

// Builds and starts the pipeline of the current mode (winID is not used). A
// description that cannot be parsed ends the process with status 1.
void gst_VideoInputPipeline(unsigned long winID);
// Stores `terminate` in g_terminate and sends end of stream; returns at once.
void gst_SendVideoInputPipelineEOS(bool terminate);
// Live view only: crops for zoom step 0 (none) to 10 (2x).
void gst_SetZoomLevel(char zoomStep);
// Stops the current pipeline at once and releases it (the application's end).
void gst_ReleaseVideoInputPipeline();
void gst_PauseVideoInputPipeline();
void gst_ResumeVideoInputPipeline();

gboolean VideoInput_bus_call(GstBus* bus, GstMessage* message, gpointer data);
// The appsink's "new-sample" handler (streaming thread).
GstFlowReturn new_buffer(GstElement* sink, gpointer data);

// Looks up the overlay elements of the current pipeline and configures them.
void setTextOverlays();
void gst_UpdateVideoDamageCatelog(const gchar* text, int len);
void gst_UpdateVideoMeterCount(const gchar* text, int len);
void gst_EnableAudioRecording(gboolean on);
// Takes effect at the next pipeline build.
void gst_EnableDateTimeOverlay(gboolean on);
void gst_SetNetworkStreamingIPAddress(const gchar* addr);
// Switches to recording into `filenameandpath` (UTF-8, `len` bytes): the live
// pipeline ends and its end of stream builds the recording one.
void gst_StartRecordingAVIFile(const char* filenameandpath, gint len);
// "overrun" handler of the named queues (streaming thread of that queue).
void overrunCB(GstElement* object, gpointer data);
