#pragma once
// Playback of a recorded video file into the frame slot: every decoded frame
// becomes one 720 x 576 32-bit RGB frame for the frame tick, and the share
// played so far drives the progress bar. The main window polls the state word.

#include "media/gst_includes.h"

#include <atomic>

class Pipeline;

// GUI thread only: eGSTStateLiveVideo before the first playback, then
// eGSTStatePlaying, eGSTStatePaused, eGSTStateNull (stopped), eGSTStateReady
// (played to the end) or eGSTStateError (also on a warning).
extern eGstreamerState g_GstreamerVideoPlaybackPipelineState;
// The file's duration in nanoseconds. Writer: the GUI thread (build).
// Reader: the streaming thread.
extern std::atomic<quint64> g_VideoLen;
// Played share in percent. Writer: the streaming thread, with every frame.
// Reader: the GUI thread (frame tick).
extern std::atomic<quint8> g_PercentPlayback;

// The playback's pipeline "playbin", built for each file and released when it
// is stopped, has played to the end or the next one starts. Created on first
// use, on the GUI thread once the application object exists, and destroyed
// with the application object.
Pipeline* videoPlaybackPipeline();

// Releases the previous playback, builds one for the file and starts playing.
// `duration` is the file's length in nanoseconds.
void gst_VideoPlayback(const char* filenameandpath, long double duration);
void gst_PauseVideoFilePipeline();
void gst_PlayVideoFilePipeline();
// Moves a playing or paused playback to `position` nanoseconds into the file.
void gst_SeekVideoFilePipeline(quint64 position);
// Stops and releases a queued, paused or playing playback; in any other state
// nothing.
void gst_StopVideoFilePipeline();
