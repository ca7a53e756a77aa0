// Spoken-note playback, one pipeline per note:
//
//   "AudioPlaybackPipeline":
//     filesrc "wavfile" -> wavparse -> audioconvert -> alsasink
//
// In simulation the platform puts its headphones stand-in in place of alsasink.

#include "media/gst_audioplayback.h"

#include "media/gstbusreport.h"
#include "media/gstpointer.h"
#include "platform/gstplatform.h"

#include <cstdlib>
#include <limits>

struct_AudioPlaybackPipeline g_gst_AudioPlaybackPipeline;
eGstreamerState g_GstreamerAudioPlaybackPipelineState = eGSTStateLiveVideo;
gint64 g_AudioLen = 0;
GMainLoop* g_AudioPlaybackPipeline_loop = nullptr;
GstBus* g_AudioPlaybackPipeline_bus = nullptr;

namespace {

constexpr char kPlaybackDescription[] = "filesrc name=wavfile ! wavparse ! audioconvert ! alsasink";

void releasePlayback()
{
    GstElement* pipeline = g_gst_AudioPlaybackPipeline.pipeline;
    if (!pipeline)
        return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_bus_remove_watch(g_AudioPlaybackPipeline_bus);
    g_AudioPlaybackPipeline_bus = nullptr;
    g_gst_AudioPlaybackPipeline.pipeline = nullptr;
    gst_object_unref(pipeline);
}

void quitLoop()
{
    if (g_AudioPlaybackPipeline_loop)
        g_main_loop_quit(g_AudioPlaybackPipeline_loop);
}

qint32 saturatedPercent(double percent)
{
    if (percent != percent)
        return 0;
    if (percent <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (percent >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(percent);
}

}  // namespace

void gst_AudioPlaybackPipeline(const char* filenameandpath)
{
    releasePlayback();
    g_AudioLen = 0;

    const QByteArray description =
        platform::adaptPipelineDescription(QLatin1String(kPlaybackDescription)).toUtf8();
    g_autoptr(GError) error = nullptr;
    GstElement* parsed = gst_parse_launch_full(description.constData(), nullptr,
                                               GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!parsed) {
        g_printerr("Parse error: %s\n", error ? error->message : "no pipeline");
        std::exit(1);
    }
    GstElement* pipeline = adoptFloating(parsed).release();
    gst_object_set_name(GST_OBJECT(pipeline), "AudioPlaybackPipeline");
    GstPointer<GstElement> wavfile(gst_bin_get_by_name(GST_BIN(pipeline), "wavfile"));
    g_object_set(wavfile.get(), "location", filenameandpath, nullptr);
    g_gst_AudioPlaybackPipeline.pipeline = pipeline;

    GstPointer<GstBus> bus(gst_element_get_bus(pipeline));
    g_AudioPlaybackPipeline_bus = bus.get();
    gst_bus_add_watch(bus.get(), AudioPlaybackPipeline_bus_call, g_AudioPlaybackPipeline_loop);

    g_print("Audio Playback Pipeline: [CREATED][PLAYING]\n");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePlaying;
}

void gst_PauseAudioPlayback()
{
    if (!g_gst_AudioPlaybackPipeline.pipeline)
        return;
    gst_element_set_state(g_gst_AudioPlaybackPipeline.pipeline, GST_STATE_PAUSED);
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePaused;
}

void gst_ResumeAudioPlayback()
{
    if (!g_gst_AudioPlaybackPipeline.pipeline)
        return;
    gst_element_set_state(g_gst_AudioPlaybackPipeline.pipeline, GST_STATE_PLAYING);
    g_GstreamerAudioPlaybackPipelineState = eGSTStatePlaying;
}

void gst_StopAudioPlaybacking()
{
    if (g_GstreamerAudioPlaybackPipelineState != eGSTStatePaused
        && g_GstreamerAudioPlaybackPipelineState != eGSTStatePlaying)
        return;
    if (g_gst_AudioPlaybackPipeline.pipeline)
        gst_element_set_state(g_gst_AudioPlaybackPipeline.pipeline, GST_STATE_NULL);
    g_GstreamerAudioPlaybackPipelineState = eGSTStateNull;
}

qint8 gst_getCurrentAudioPercentPlayed()
{
    if (g_AudioLen < 1)
        return 0;
    if (g_GstreamerAudioPlaybackPipelineState == eGSTStateReady)
        return 100;
    gint64 position = 0;
    if (!g_gst_AudioPlaybackPipeline.pipeline
        || !gst_element_query_position(g_gst_AudioPlaybackPipeline.pipeline, GST_FORMAT_TIME,
                                       &position))
        return 0;
    return qint8(saturatedPercent(double(position) / double(g_AudioLen) * 100.0));
}

gboolean AudioPlaybackPipeline_bus_call(GstBus*, GstMessage* msg, gpointer)
{
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_EOS:
        g_print("Audio Playback Pipeline: [EOS DETECTED]\n");
        releasePlayback();
        g_GstreamerAudioPlaybackPipelineState = eGSTStateReady;
        break;
    case GST_MESSAGE_ERROR: {
        reportBusError(msg);
        quitLoop();
        g_GstreamerAudioPlaybackPipelineState = eGSTStateError;
        break;
    }
    case GST_MESSAGE_WARNING: {
        reportBusWarningAsError(msg);
        quitLoop();
        g_GstreamerAudioPlaybackPipelineState = eGSTStateError;
        break;
    }
    case GST_MESSAGE_STATE_CHANGED: {
        GstState oldState;
        GstState newState;
        gst_message_parse_state_changed(msg, &oldState, &newState, nullptr);
        g_print("Audio Playback: [%s]: %s -> %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)),
                gst_element_state_get_name(oldState), gst_element_state_get_name(newState));
        if (newState == GST_STATE_PLAYING
            && g_strcmp0(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)), "AudioPlaybackPipeline") == 0)
            gst_element_query_duration(g_gst_AudioPlaybackPipeline.pipeline, GST_FORMAT_TIME,
                                       &g_AudioLen);
        break;
    }
    default:
        break;
    }
    return TRUE;
}
