#pragma once
// The spoken-note recorder: microphone to a WAV file. The pipeline is built
// once at start-up and reused for every note; only the file sink is linked
// anew with each note's file. The main window polls the state word.

#include "media/gst_includes.h"

#include <gst/gst.h>

// Built once and kept for the whole run; the elements belong to the pipeline.
typedef struct _AudioRecordPipelineData {
    GstElement* pipeline = nullptr;        // "AudioRecordPipeline"
    GstElement* audioSrc = nullptr;        // the microphone "audioSrc"
    GstElement* audioConverter = nullptr;  // "audioConverter"
    GstElement* audioEncoder = nullptr;    // wavenc "audioEncoder"
    GstElement* audioFileSink = nullptr;   // "audioFileSink", linked while recording
} struct_AudioRecordPipeline;

// GUI thread only.
extern struct_AudioRecordPipeline g_gst_AudioRecordPipeline;
// GUI thread only: eGSTStateLiveVideo (0) until the pipeline is built, then
// eGSTStateNull (idle), eGSTStateRecordingAudio (until the end of stream has
// been handled) or eGSTStateError.
extern eGstreamerState g_GstreamerAudioRecordPipelineState;
// Created by the start-up sequence and never run; quit on errors. GUI thread.
extern GMainLoop* g_AudioRecordPipeline_loop;
// The pipeline's bus (borrowed) once the watch is added. GUI thread only.
extern GstBus* g_AudioRecordPipeline_bus;

void gst_AudioRecordPipeline();
// Records into the file (local 8-bit encoding) when the recorder is idle.
void StartAudioRecording(const char* filenameandpath);
// While recording (also after an error or a warning): sends end of stream;
// the state returns to idle once it has been handled.
void gst_StopAudioRecording();

// The recorder's bus watch; keeps the watch (returns TRUE).
gboolean AudioRecordPipeline_bus_call(GstBus* g_bus, GstMessage* msg, gpointer data);
