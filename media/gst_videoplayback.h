#pragma once
// Playback of a recorded video file into the frame slot: every decoded frame
// becomes one 720 x 576 RGB565 frame for the frame tick, and the share played
// so far drives the progress bar. The main window polls the state word.

#include "media/gst_includes.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>

// The elements of the playback. playbin is owned here from the build until the
// pipeline is released; the other elements belong to the bin.
typedef struct _VideoPlaybackPipelineData {
    GstElement* Bin = nullptr;             // "video_sink_bin", playbin's video sink
    GstElement* playbin = nullptr;         // the pipeline, whose bus is watched
    GstElement* videoScaler = nullptr;     // "scale": any file size to one slot
    GstElement* colorspaceconv = nullptr;  // the platform converter "csc"
    GstElement* video_sink = nullptr;      // the appsink "video_sink"
    GstElement* capsFilter = nullptr;      // "caps": 720 x 576 RGB16
} struct_VideoPlaybackPipeline;

// Written by the GUI thread while building and releasing; read by the
// streaming thread's frame handler while the pipeline runs.
extern struct_VideoPlaybackPipeline g_gst_PlaybackPipeline;
// GUI thread only: eGSTStateLiveVideo before the first playback, then
// eGSTStatePlaying, eGSTStatePaused, eGSTStateNull (stopped), eGSTStateReady
// (played to the end) or eGSTStateError.
extern eGstreamerState g_GstreamerVideoPlaybackPipelineState;
// The file's duration in nanoseconds. Writer: the GUI thread (build).
// Reader: the streaming thread.
extern std::atomic<quint64> g_VideoLen;
// Played share in percent. Writer: the streaming thread, with every frame.
// Reader: the GUI thread (frame tick).
extern std::atomic<quint8> g_PercentPlayback;
// Created by the start-up sequence and never run; quit on end of stream and
// on errors. GUI thread only.
extern GMainLoop* g_VideoPlayback_loop;
// playbin's bus while its watch is added (a borrowed pointer). GUI thread only.
extern GstBus* g_VideoPlayback_bus;

// Releases the previous playback, builds one for the file and starts playing.
// `duration` is the file's length in nanoseconds.
void gst_VideoPlayback(const char* filenameandpath, long double duration);
void gst_PauseVideoFilePipeline();
void gst_PlayVideoFilePipeline();
// Stops a queued, paused or playing playback; in any other state nothing.
void gst_StopVideoFilePipeline();

// playbin's bus watch; keeps the watch (returns TRUE).
gboolean VideoPlayback_bus_call(GstBus* g_bus, GstMessage* msg, gpointer data);
// The appsink's "new-sample" handler, on the streaming thread: publishes the
// frame and updates the played share.
GstFlowReturn fileplayback_new_buffer(GstAppSink* sink, struct_VideoPlaybackPipeline* data);
