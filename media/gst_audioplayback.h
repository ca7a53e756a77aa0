#pragma once
// Playback of a spoken note: a WAV file to the headphones. A pipeline is built
// for every note and released when the note is stopped, has ended or the next
// one starts. The main window polls the state word and the played percentage.

#include "media/gst_includes.h"

#include <gst/gst.h>

class Pipeline;

// GUI thread only: eGSTStateLiveVideo (0) before the first playback, then
// eGSTStatePlaying, eGSTStatePaused, eGSTStateNull (stopped), eGSTStateReady
// (played to the end) or eGSTStateError (also on a warning, or when the
// pipeline cannot be built).
extern eGstreamerState g_GstreamerAudioPlaybackPipelineState;
// The note's duration in nanoseconds, 0 until the pipeline has answered on
// reaching PLAYING. GUI thread only.
extern gint64 g_AudioLen;

// The note's pipeline "AudioPlaybackPipeline". Created on first use, on the
// GUI thread once the application object exists, and destroyed with the
// application object.
Pipeline* audioPlaybackPipeline();

// Releases the previous note's pipeline, builds one for the file (local 8-bit
// encoding) and starts playing.
void gst_AudioPlaybackPipeline(const char* filenameandpath);
void gst_PauseAudioPlayback();
void gst_ResumeAudioPlayback();
// Stops and releases a paused or playing note; in any other state nothing.
void gst_StopAudioPlaybacking();
// The played share in percent: 0 until the duration is known, 100 once the
// note has played to the end.
qint8 gst_getCurrentAudioPercentPlayed();
