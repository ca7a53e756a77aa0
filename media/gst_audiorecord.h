#pragma once
// The spoken-note recorder: microphone to a WAV file. The pipeline is built
// once at start-up and reused for every note; only the file sink is linked
// anew with each note's file. The main window polls the state word.

#include "media/gst_includes.h"

class Pipeline;

// GUI thread only: eGSTStateLiveVideo (0) until the pipeline is built, then
// eGSTStateNull (idle), eGSTStateRecordingAudio (until the end of stream has
// been handled) or eGSTStateError (on an error or a warning).
extern eGstreamerState g_GstreamerAudioRecordPipelineState;

// The recorder's pipeline "AudioRecordPipeline", with "audioSrc",
// "audioConverter", "audioEncoder" and "audioFileSink". Created on first use,
// on the GUI thread once the application object exists, and destroyed with the
// application object.
Pipeline* audioRecordPipeline();

// The note being recorded, or recorded last, could not be written: its file
// sink failed (the card did not take the file or stopped taking it).
bool noteRefusedByCard();

// Builds the recorder once; later calls leave it as it is.
void gst_AudioRecordPipeline();
// Records into the file (local 8-bit encoding) when the recorder is idle.
void StartAudioRecording(const char* filenameandpath);
// While recording (also after an error or a warning): sends end of stream;
// the state returns to idle once it has been handled.
void gst_StopAudioRecording();
