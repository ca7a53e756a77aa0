// Spoken-note playback, one pipeline per note:
//
//   "AudioPlaybackPipeline":
//     filesrc "wavfile" -> wavparse -> audioconvert -> alsasink
//
// In simulation the platform puts its headphones stand-in in place of alsasink.

#include "media/gst_audioplayback.h"

#include "media/pipeline.h"

#include <QPointer>

#include <limits>

eGstreamerState g_GstreamerAudioPlaybackPipelineState = eGSTStateLiveVideo;
gint64 g_AudioLen = 0;

namespace {

constexpr char kPlaybackDescription[] = "filesrc name=wavfile ! wavparse ! audioconvert ! alsasink";

// Truncates toward zero, so 99.9 gives 99, and clamps at the limits of qint32 because casting a
// double beyond them is undefined.
qint32 saturatedPercent(double percent)
{
    // Only NaN differs from itself; it would pass both range checks below and reach the cast.
    if (percent != percent)
        return 0;
    if (percent <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (percent >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(percent);
}

}  // namespace

Pipeline* audioPlaybackPipeline()
{
    // Becomes null when the pipeline object is destroyed, so a later call makes a new one instead
    // of using a dangling pointer.
    static QPointer<Pipeline> playback;
    if (!playback) {
        playback = newPlayerPipeline("Audio Playback Pipeline", &g_GstreamerAudioPlaybackPipelineState);
        // The length is asked for only once the pipeline has started, since before that the file's
        // header may not have been read.
        QObject::connect(playback, &Pipeline::started, playback,
                         [] { gst_element_query_duration(playback->element(), GST_FORMAT_TIME, &g_AudioLen); });
    }
    return playback;
}

void gst_AudioPlaybackPipeline(const char* filenameandpath)
{
    Pipeline* playback = audioPlaybackPipeline();
    // Cleared before the build, so the new note is not measured against the previous note's
    // length.
    g_AudioLen = 0;
    if (!playback->build(QLatin1String(kPlaybackDescription), "AudioPlaybackPipeline")) {
        g_GstreamerAudioPlaybackPipelineState = eGSTStateError;
        return;
    }
    // filesrc does not support a change of location while its file is open, so this comes before
    // play().
    g_object_set(playback->child("wavfile").get(), "location", filenameandpath, nullptr);

    g_print("Audio Playback Pipeline: [CREATED][PLAYING]\n");
    playback->play();
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePlaying;
}

void gst_PauseAudioPlayback()
{
    Pipeline* playback = audioPlaybackPipeline();
    // Leaves the state word alone, so Paused is never set without a pipeline behind it.
    if (!playback->isBuilt())
        return;
    playback->pause();
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePaused;
}

void gst_ResumeAudioPlayback()
{
    Pipeline* playback = audioPlaybackPipeline();
    if (!playback->isBuilt())
        return;
    playback->play();
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePlaying;
}

void gst_StopAudioPlaybacking()
{
    // A late stop does not turn Ready or Error into Null, so the main window can still read how
    // the note ended.
    if (g_GstreamerAudioPlaybackPipelineState != eGSTStatePaused
        && g_GstreamerAudioPlaybackPipelineState != eGSTStatePlaying)
        return;
    audioPlaybackPipeline()->release();
    g_GstreamerAudioPlaybackPipelineState = eGSTStateNull;
}

qint8 gst_getCurrentAudioPercentPlayed()
{
    // Also guards the division below, and covers the -1 by which GStreamer marks an unknown
    // duration.
    if (g_AudioLen < 1)
        return 0;
    // Answered from the state word, as a note that has ended no longer has a pipeline to ask for
    // its position.
    if (g_GstreamerAudioPlaybackPipelineState == eGSTStateReady)
        return 100;
    Pipeline* playback = audioPlaybackPipeline();
    gint64 position = 0;
    if (!playback->isBuilt()
        || !gst_element_query_position(playback->element(), GST_FORMAT_TIME, &position))
        return 0;
    // Dividing as doubles keeps the fraction: 1.5 s of a 4 s note is 37.5, returned as 37.
    return qint8(saturatedPercent(double(position) / double(g_AudioLen) * 100.0));
}
