#pragma once
// Playback of a spoken note: a WAV file to the headphones. A pipeline is built
// for every note and released when the note has ended or the next one starts.
// The main window polls the state word and the played percentage.

#include "media/gst_includes.h"

#include <gst/gst.h>

typedef struct _AudioPlaybackPipelineData {
    GstElement* pipeline = nullptr;  // "AudioPlaybackPipeline", owned until released
} struct_AudioPlaybackPipeline;

// GUI thread only.
extern struct_AudioPlaybackPipeline g_gst_AudioPlaybackPipeline;
// GUI thread only: eGSTStateLiveVideo (0) before the first playback, then
// eGSTStatePlaying, eGSTStatePaused, eGSTStateNull (stopped), eGSTStateReady
// (played to the end) or eGSTStateError.
extern eGstreamerState g_GstreamerAudioPlaybackPipelineState;
// The note's duration in nanoseconds, 0 until the pipeline has answered.
// GUI thread only.
extern gint64 g_AudioLen;
// Created by the start-up sequence and never run; quit on errors. GUI thread.
extern GMainLoop* g_AudioPlaybackPipeline_loop;
// The current pipeline's bus (borrowed) while its watch is added. GUI thread.
extern GstBus* g_AudioPlaybackPipeline_bus;

// Releases the previous note's pipeline, builds one for the file (local 8-bit
// encoding) and starts playing. A description that does not parse ends the
// process with status 1.
void gst_AudioPlaybackPipeline(const char* filenameandpath);
void gst_PauseAudioPlayback();
void gst_ResumeAudioPlayback();
// Stops a paused or playing note; in any other state nothing.
void gst_StopAudioPlaybacking();
// The played share in percent: 0 until the duration is known, 100 once the
// note has played to the end.
qint8 gst_getCurrentAudioPercentPlayed();

// The playback's bus watch; keeps the watch (returns TRUE).
gboolean AudioPlaybackPipeline_bus_call(GstBus* g_bus, GstMessage* msg, gpointer data);
