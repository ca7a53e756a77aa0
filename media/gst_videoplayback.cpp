// Video file playback:
//
//   playbin "playbin" (uri=file://...)
//     audio -> playbin's default audio output (in simulation the headphones stand-in)
//     video -> video_sink_bin:
//              [ghost "sink"] -> videoscale "scale" -> mfw_ipucsc "csc"
//                -> capsfilter "caps" (video/x-raw,format=RGB16,width=720,height=576)
//                -> appsink "video_sink" --new-sample--> publishFrame()
//
// The scaler makes every file one whole slot, whatever size it was recorded at.

#include "media/gst_videoplayback.h"

#include "media/frameslot.h"
#include "media/gstpointer.h"
#include "platform/gstplatform.h"

#include <limits>

struct_VideoPlaybackPipeline g_gst_PlaybackPipeline;
eGstreamerState g_GstreamerVideoPlaybackPipelineState = eGSTStateLiveVideo;
std::atomic<quint64> g_VideoLen{0};
std::atomic<quint8> g_PercentPlayback{0};
GMainLoop* g_VideoPlayback_loop = nullptr;
GstBus* g_VideoPlayback_bus = nullptr;

namespace {

// A new element with our own reference (sunk), or null with the missing
// factory named on the error output.
GstPointer<GstElement> makeElement(const char* factory, const char* name)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element) {
        g_printerr("Video Playback Pipeline: the element \"%s\" could not be created\n", factory);
        return nullptr;
    }
    return adoptFloating(element);
}

// Ends the current playback, whatever state it is in, and drops the pipeline.
void releasePlayback()
{
    GstElement* playbin = g_gst_PlaybackPipeline.playbin;
    if (!playbin)
        return;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_bus_remove_watch(g_VideoPlayback_bus);
    g_VideoPlayback_bus = nullptr;
    g_gst_PlaybackPipeline = {};
    gst_object_unref(playbin);
}

void failBuild(const char* why)
{
    g_printerr("Video Playback Pipeline: %s\n", why);
    g_GstreamerVideoPlaybackPipelineState = eGSTStateError;
}

void quitLoop()
{
    if (g_VideoPlayback_loop)
        g_main_loop_quit(g_VideoPlayback_loop);
}

quint32 saturatedPercent(double percent)
{
    if (!(percent > 0.0))
        return 0;
    if (percent >= double(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return quint32(percent);
}

}  // namespace

void gst_VideoPlayback(const char* filenameandpath, long double duration)
{
    releasePlayback();
    g_VideoLen = duration > 0 ? quint64(duration) : 0;
    g_PercentPlayback = 0;

    g_autoptr(GError) uriError = nullptr;
    g_autofree gchar* uri = gst_filename_to_uri(filenameandpath, &uriError);
    if (!uri) {
        g_printerr("Video Playback Pipeline: no URI for \"%s\": %s\n", filenameandpath,
                   uriError->message);
        g_GstreamerVideoPlaybackPipelineState = eGSTStateError;
        return;
    }

    GstPointer<GstElement> bin = adoptFloating(gst_bin_new("video_sink_bin"));
    GstPointer<GstElement> playbin = makeElement("playbin", "playbin");
    GstPointer<GstElement> scale = makeElement("videoscale", "scale");
    GstPointer<GstElement> csc = makeElement("mfw_ipucsc", "csc");
    GstPointer<GstElement> caps = makeElement("capsfilter", "caps");
    GstPointer<GstElement> sink = makeElement("appsink", "video_sink");
    if (!playbin || !scale || !csc || !caps || !sink) {
        failBuild("[NOT CREATED]: videos cannot be played");
        return;
    }

    gst_bin_add_many(GST_BIN(bin.get()), scale.get(), csc.get(), caps.get(), sink.get(), nullptr);
    if (!gst_element_link_many(scale.get(), csc.get(), caps.get(), sink.get(), nullptr)) {
        failBuild("[NOT LINKED]: videos cannot be played");
        return;
    }
    GstPointer<GstPad> scaleSink(gst_element_get_static_pad(scale.get(), "sink"));
    GstPad* ghost = gst_ghost_pad_new("sink", scaleSink.get());
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(bin.get(), ghost);

    GstPointer<GstCaps> frameCaps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                      "RGB16", "width", G_TYPE_INT, kFrameWidth,
                                                      "height", G_TYPE_INT, kFrameHeight, nullptr));
    g_object_set(caps.get(), "caps", frameCaps.get(), nullptr);
    g_object_set(playbin.get(), "uri", uri, "video-sink", bin.get(), nullptr);
    if (GstElement* sound = platform::makeSoundOutput())
        g_object_set(playbin.get(), "audio-sink", sound, nullptr);
    g_object_set(sink.get(), "emit-signals", TRUE, nullptr);
    g_signal_connect_data(sink.get(), "new-sample", G_CALLBACK(fileplayback_new_buffer),
                          &g_gst_PlaybackPipeline, nullptr, GConnectFlags(0));

    g_gst_PlaybackPipeline.Bin = bin.get();
    g_gst_PlaybackPipeline.videoScaler = scale.get();
    g_gst_PlaybackPipeline.colorspaceconv = csc.get();
    g_gst_PlaybackPipeline.capsFilter = caps.get();
    g_gst_PlaybackPipeline.video_sink = sink.get();
    g_gst_PlaybackPipeline.playbin = playbin.release();

    GstPointer<GstBus> bus(gst_element_get_bus(g_gst_PlaybackPipeline.playbin));
    g_VideoPlayback_bus = bus.get();
    gst_bus_add_watch(bus.get(), VideoPlayback_bus_call, g_VideoPlayback_loop);

    g_print("Video Playback Pipeline: [CREATED][NULL]\n");
    gst_element_set_state(g_gst_PlaybackPipeline.playbin, GST_STATE_PLAYING);
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePlaying;
}

void gst_PauseVideoFilePipeline()
{
    if (!g_gst_PlaybackPipeline.playbin)
        return;
    gst_element_set_state(g_gst_PlaybackPipeline.playbin, GST_STATE_PAUSED);
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePaused;
}

void gst_PlayVideoFilePipeline()
{
    if (!g_gst_PlaybackPipeline.playbin)
        return;
    gst_element_set_state(g_gst_PlaybackPipeline.playbin, GST_STATE_PLAYING);
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePlaying;
}

void gst_StopVideoFilePipeline()
{
    switch (g_GstreamerVideoPlaybackPipelineState) {
    case eGSTStateQueued:
    case eGSTStatePaused:
    case eGSTStatePlaying:
        break;
    default:
        return;
    }
    if (g_gst_PlaybackPipeline.playbin)
        gst_element_set_state(g_gst_PlaybackPipeline.playbin, GST_STATE_NULL);
    g_GstreamerVideoPlaybackPipelineState = eGSTStateNull;
}

gboolean VideoPlayback_bus_call(GstBus*, GstMessage* msg, gpointer)
{
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_EOS:
        g_print("Video Playback Pipeline: [EOS DETECTED]\n");
        releasePlayback();
        quitLoop();
        g_GstreamerVideoPlaybackPipelineState = eGSTStateReady;
        break;
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        g_autoptr(GError) error = nullptr;
        g_autofree gchar* debug = nullptr;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR)
            gst_message_parse_error(msg, &error, &debug);
        else
            gst_message_parse_warning(msg, &error, &debug);
        g_autofree gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(msg));
        g_printerr("ERROR: from element %s: %s\n", path, error->message);
        if (debug)
            g_printerr("Additional debug info:\n%s\n", debug);
        quitLoop();
        g_GstreamerVideoPlaybackPipelineState = eGSTStateError;
        break;
    }
    case GST_MESSAGE_STATE_CHANGED: {
        GstState oldState;
        GstState newState;
        gst_message_parse_state_changed(msg, &oldState, &newState, nullptr);
        g_print("VideoPlayback: [%s]: %s -> %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)),
                gst_element_state_get_name(oldState), gst_element_state_get_name(newState));
        break;
    }
    default:
        break;
    }
    return TRUE;
}

GstFlowReturn fileplayback_new_buffer(GstAppSink* sink, struct_VideoPlaybackPipeline* data)
{
    GstPointer<GstSample> sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        publishFrame(map.data, qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }

    gint64 position = 0;
    if (gst_element_query_position(data->playbin, GST_FORMAT_TIME, &position)) {
        const quint64 length = g_VideoLen;
        g_PercentPlayback = quint8(saturatedPercent(double(position) / double(length) * 100.0));
        g_print("Time: %" GST_TIME_FORMAT " / %" GST_TIME_FORMAT "\n", GST_TIME_ARGS(position),
                GST_TIME_ARGS(length));
    }
    return GST_FLOW_OK;
}
