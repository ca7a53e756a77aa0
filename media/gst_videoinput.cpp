// The camera pipeline in its four forms. Only one exists at a time; sending it
// end of stream tears it down and (unless terminated) the bus watch builds the
// form of the current mode.
//
// Live view (eGSTStateLiveVideo):
//   mfw_v4lsrc - queue - videoscale - 720x576 - kolvazoom - tee -+- queue - mfw_v4lsink
//                                                                +- queue - mfw_ipucsc - RGB16 - appsink
// Recording with microphone (eGSTStateRecordingWithAudio):
//   mfw_v4lsrc - tee -+- ipucsc_queue - mfw_ipucsc - RGB16 - appsink
//                     +- videorate_queue - videorate - 15 fps - textoverlay damageCatelog
//                        - textoverlay meterCount - clockoverlay timeDateStamp - vpuenc
//                        - videomux_queue ------------------------------------+
//   alsasrc - audioconvert - audioresample - mfw_mp3encoder - audiomux_queue -+- avimux - filesink
// Recording without microphone (eGSTStateRecordingWithoutAudio):
//   mfw_v4lsrc - tee -+- queue - mfw_ipucsc - RGB16 - appsink
//                     +- queue - videorate - 25 fps - overlays - queue leaky - vpuenc - queue
//                        - avimux - filesink
// Network stream (eGSTStateStreaming):
//   mfw_v4lsrc - tee -+- queue - mfw_ipucsc - RGB16 - appsink
//                     +- queue - mfw_v4lsink
//                     +- queue - overlays - vpuenc - queue - tcpserversink (port 1234)

#include "media/gst_videoinput.h"

#include "media/frameslot.h"
#include "platform/gstplatform.h"

#include <gst/app/gstappsink.h>

#include <QByteArray>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

eGstreamerState g_gst_VideoPipelineMode = eGSTStateLiveVideo;
struct_VideoInputPipeline g_gst_Pipeline;
bool g_terminate = false;
char g_gst_VideoFileName[1024] = "";

char g_gst_currDamageCatelogText[1024] = "";
char g_gst_currMeterCount[16] = "";
gboolean g_gst_bTimeDateState = TRUE;
char g_gst_currNetworkStreamingIPAddress[16] = "";
char g_gst_MicrophoneActive = 1;

namespace {

constexpr int kStreamingPort = 1234;

const char* const kLiveDescription =
    "mfw_v4lsrc do-timestamp=true ! queue ! videoscale name=videoscale ! video/x-raw, width=720, height=576 ! "
    "kolvazoom name=videocrop ! tee name=videooutTee ! queue ! mfw_v4lsink name=videosink "
    "deinterlace=true disp-width=720 disp-height=576 axis-top=24 axis-left=80 videooutTee. ! queue ! "
    "mfw_ipucsc ! video/x-raw,format=RGB16 ! appsink name=appsink";

const char* const kRecordingWithAudioDescription =
    "mfw_v4lsrc do-timestamp=true queue-size=10 ! tee name=maintee ! queue name=ipucsc_queue ! "
    "mfw_ipucsc ! video/x-raw,format=RGB16 ! appsink name=appsink maintee. ! queue name=videorate_queue ! "
    "videorate ! video/x-raw,framerate=15/1 ! textoverlay name=damageCatelog ! textoverlay name=meterCount ! "
    "clockoverlay name=timeDateStamp ! vpuenc codec=12 name=jpegencode ! queue name=videomux_queue "
    "max-size-buffers=600 max-size-bytes=0 max-size-time=0 ! mux. alsasrc do-timestamp=true ! audioconvert ! "
    "audioresample ! mfw_mp3encoder ! queue name=audiomux_queue max-size-buffers=600 max-size-bytes=0 "
    "max-size-time=0 ! mux. avimux name=mux ! filesink sync=true name=avifilename ";

const char* const kRecordingWithoutAudioDescription =
    "mfw_v4lsrc ! tee name=maintee ! queue ! mfw_ipucsc ! video/x-raw,format=RGB16 ! appsink name=appsink "
    "maintee. ! queue ! videorate ! video/x-raw,framerate=25/1 ! textoverlay name=damageCatelog ! "
    "textoverlay name=meterCount ! clockoverlay name=timeDateStamp ! queue leaky=2 ! vpuenc codec=12 "
    "name=jpegencode ! queue ! avimux name=mux ! filesink name=avifilename ";

const char* const kStreamingDescription =
    "mfw_v4lsrc do-timestamp=true ! tee name=maintee ! queue ! mfw_ipucsc ! video/x-raw,format=RGB16 ! "
    "appsink name=appsink maintee. ! queue ! mfw_v4lsink name=videosink deinterlace=true disp-width=720 "
    "disp-height=576 axis-top=24 axis-left=80 maintee. ! queue ! textoverlay name=damageCatelog ! "
    "textoverlay name=meterCount ! clockoverlay name=timeDateStamp ! vpuenc codec=12 name=jpegencode ! "
    "queue ! tcpserversink name=tcpserver";

// The bus watch of the current pipeline; 0 while none exists. GUI thread.
guint s_busWatch = 0;
// The mode the current pipeline was built for. GUI thread.
eGstreamerState s_builtMode = eGSTStateNull;
// A recording error has sent the one end of stream that finishes the file.
// GUI thread.
bool s_finishingAfterError = false;
// A recording ended by an error leaves no pipeline behind; the main window's
// follow-up request (mode live, end of stream) then builds directly. GUI thread.
bool s_rebuildOnNextRequest = false;

bool isRecording(eGstreamerState mode)
{
    return mode == eGSTStateRecordingWithAudio || mode == eGSTStateRecordingWithoutAudio;
}

// Copies at most capacity - 1 bytes of `text` and terminates; a cut never
// splits a UTF-8 character.
void storeText(char* store, size_t capacity, const char* text, int len)
{
    size_t bytes = text && len > 0 ? std::min(size_t(len), capacity - 1) : 0;
    if (bytes < size_t(std::max(len, 0))) {
        while (bytes > 0 && (uchar(text[bytes]) & 0xC0) == 0x80)
            --bytes;
    }
    std::memcpy(store, text, bytes);
    store[bytes] = '\0';
}

GstPointer<GstElement> elementNamed(const char* name)
{
    return GstPointer<GstElement>(gst_bin_get_by_name(GST_BIN(g_gst_Pipeline.pipeline.get()), name));
}

// Fetches an element the description must have; names it when missing.
bool fetchRequired(GstPointer<GstElement>& handle, const char* name)
{
    handle = elementNamed(name);
    if (!handle)
        g_printerr("Video Input Pipeline: no element named \"%s\"\n", name);
    return bool(handle);
}

void setStateAndWait(GstElement* pipeline, GstState state, const char* failure)
{
    GstStateChangeReturn result = gst_element_set_state(pipeline, state);
    if (result == GST_STATE_CHANGE_ASYNC)
        result = gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
    if (result == GST_STATE_CHANGE_FAILURE)
        g_print("%s", failure);
}

void tearDownPipeline()
{
    GstElement* pipeline = g_gst_Pipeline.pipeline.get();
    if (!pipeline)
        return;
    // Messages still queued from this pipeline must not reach the next one's handler.
    if (s_busWatch) {
        g_source_remove(s_busWatch);
        s_busWatch = 0;
    }
    setStateAndWait(pipeline, GST_STATE_PAUSED, "\ndid not set to state PAUSED");
    setStateAndWait(pipeline, GST_STATE_READY, "\ndid not set to state READY");
    setStateAndWait(pipeline, GST_STATE_NULL, "\ndid not set to state NULL");
    g_gst_Pipeline = struct_VideoInputPipeline{};
    s_builtMode = eGSTStateNull;
    s_finishingAfterError = false;
}

void handleError(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    gchar* path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    g_printerr("ERROR: from element %s: %s\n", path, error->message);
    if (debug)
        g_printerr("Additional debug info:\n%s\n", debug);
    g_free(path);
    g_free(debug);
    g_clear_error(&error);

    if (s_finishingAfterError)
        return;
    if (!isRecording(s_builtMode)) {
        g_gst_VideoPipelineMode = eGSTStateError;
        tearDownPipeline();
        return;
    }
    g_gst_VideoPipelineMode = eGSTStateVideoRecordError;
    GstState current = GST_STATE_NULL;
    gst_element_get_state(g_gst_Pipeline.pipeline.get(), &current, nullptr, 0);
    if (GST_MESSAGE_SRC(message) == GST_OBJECT(g_gst_Pipeline.videosavesink.get()) || current < GST_STATE_PAUSED) {
        // The file cannot be written, or the pipeline never started streaming:
        // no end of stream can finish the file.
        tearDownPipeline();
        s_rebuildOnNextRequest = true;
        return;
    }
    s_finishingAfterError = true;
    gst_element_send_event(g_gst_Pipeline.pipeline.get(), gst_event_new_eos());
}

}  // namespace

const char* videoInputDescription(eGstreamerState mode)
{
    switch (mode) {
    case eGSTStateLiveVideo:
        return kLiveDescription;
    case eGSTStateRecordingWithAudio:
        return kRecordingWithAudioDescription;
    case eGSTStateRecordingWithoutAudio:
        return kRecordingWithoutAudioDescription;
    case eGSTStateStreaming:
        return kStreamingDescription;
    default:
        return nullptr;
    }
}

void gst_VideoInputPipeline(unsigned long)
{
    eGstreamerState mode = g_gst_VideoPipelineMode;
    // A stream needs an address to be offered on. Without one (Wi-Fi has not
    // joined a network) the server could not start and the camera would stay
    // down: the camera shows live view, and the next build with an address streams.
    if (mode == eGSTStateStreaming && g_gst_currNetworkStreamingIPAddress[0] == '\0') {
        g_print("Video Input Pipeline: no address to stream on, live view\n");
        mode = eGSTStateLiveVideo;
    }
    const char* description = videoInputDescription(mode);
    if (!description)
        return;
    if (g_gst_Pipeline.pipeline) {
        g_print("Video Input Pipeline: replacing the running pipeline\n");
        tearDownPipeline();
    }
    s_rebuildOnNextRequest = false;

    const QByteArray adapted = platform::adaptPipelineDescription(QString::fromUtf8(description)).toUtf8();
    GError* error = nullptr;
    GstPointer<GstElement> pipeline = adoptFloating(
        gst_parse_launch_full(adapted.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error));
    if (!pipeline) {
        g_print("Parse error: %s\n", error ? error->message : "no pipeline");
        g_clear_error(&error);
        std::exit(1);
    }
    g_clear_error(&error);
    gst_object_set_name(GST_OBJECT(pipeline.get()), "pipeline");
    g_gst_Pipeline.pipeline = std::move(pipeline);
    s_builtMode = mode;

    bool complete = fetchRequired(g_gst_Pipeline.videosink, "appsink");
    if (mode == eGSTStateLiveVideo) {
        complete = fetchRequired(g_gst_Pipeline.videocrop, "videocrop") && complete;
        complete = fetchRequired(g_gst_Pipeline.scale, "videoscale") && complete;
        if (g_gst_Pipeline.scale)
            g_object_set(g_gst_Pipeline.scale.get(), "add-borders", FALSE, nullptr);
    } else if (isRecording(mode)) {
        complete = fetchRequired(g_gst_Pipeline.videosavesink, "avifilename") && complete;
        if (g_gst_Pipeline.videosavesink)
            g_object_set(g_gst_Pipeline.videosavesink.get(), "location", g_gst_VideoFileName, nullptr);
    } else {
        complete = fetchRequired(g_gst_Pipeline.videoStreamSink, "tcpserver") && complete;
        if (g_gst_Pipeline.videoStreamSink)
            g_object_set(g_gst_Pipeline.videoStreamSink.get(), "host", g_gst_currNetworkStreamingIPAddress,
                         "port", kStreamingPort, nullptr);
    }
    if (!complete) {
        g_gst_VideoPipelineMode = eGSTStateError;
        tearDownPipeline();
        return;
    }

    g_object_set(g_gst_Pipeline.videosink.get(), "emit-signals", TRUE, nullptr);
    g_signal_connect(g_gst_Pipeline.videosink.get(), "new-sample", G_CALLBACK(new_buffer), &g_gst_Pipeline);

    setTextOverlays();

    g_gst_Pipeline.cscQueue = elementNamed("ipucsc_queue");
    g_gst_Pipeline.videorateQueue = elementNamed("videorate_queue");
    g_gst_Pipeline.videomuxQueue = elementNamed("videomux_queue");
    g_gst_Pipeline.audiomuxQueue = elementNamed("audiomux_queue");
    for (const GstPointer<GstElement>* queue : {&g_gst_Pipeline.cscQueue, &g_gst_Pipeline.videorateQueue,
                                                &g_gst_Pipeline.videomuxQueue, &g_gst_Pipeline.audiomuxQueue}) {
        if (*queue)
            g_signal_connect(queue->get(), "overrun", G_CALLBACK(overrunCB), &g_gst_Pipeline);
    }

    const GstPointer<GstBus> bus(gst_element_get_bus(g_gst_Pipeline.pipeline.get()));
    s_busWatch = gst_bus_add_watch(bus.get(), VideoInput_bus_call, &g_gst_Pipeline);
    gst_element_set_state(g_gst_Pipeline.pipeline.get(), GST_STATE_PLAYING);
    g_print("Video Input Pipeline: [CREATED][PLAYING] mode %d\n", int(mode));
}

void gst_SendVideoInputPipelineEOS(bool terminate)
{
    g_terminate = terminate;
    if (!g_gst_Pipeline.pipeline) {
        if (!terminate && s_rebuildOnNextRequest)
            gst_VideoInputPipeline(0);
        return;
    }
    gst_element_send_event(g_gst_Pipeline.pipeline.get(), gst_event_new_eos());
}

void gst_SetZoomLevel(char zoomStep)
{
    GstElement* crop = g_gst_Pipeline.videocrop.get();
    if (!crop)
        return;
    // The zoom takes the window at the next frame and scales it back to the
    // whole 720 x 576 frame; the caps never change, so this holds at any time.
    const QRect window = zoomWindow(zoomStep);
    platform::setZoomMargins(crop, window.left(), window.top(), window.left(), window.top());
    g_print("[VideoCrop]\n\tTop:%d\n\tLeft:%d\n\tBottom:%d\n\tRight:%d\n", window.top(), window.left(), window.top(),
            window.left());
}

void gst_ReleaseVideoInputPipeline()
{
    tearDownPipeline();
}

void gst_PauseVideoInputPipeline()
{
    if (g_gst_Pipeline.pipeline)
        gst_element_set_state(g_gst_Pipeline.pipeline.get(), GST_STATE_PAUSED);
}

void gst_ResumeVideoInputPipeline()
{
    if (g_gst_Pipeline.pipeline)
        gst_element_set_state(g_gst_Pipeline.pipeline.get(), GST_STATE_PLAYING);
}

gboolean VideoInput_bus_call(GstBus*, GstMessage* message, gpointer)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        g_print("\n\n********************************************\n");
        g_print("*** Video Input Pipeline: [EOS DETECTED] ***");
        g_print("\n********************************************\n\n");
        const bool endedByError = s_finishingAfterError;
        tearDownPipeline();
        if (!g_terminate)
            gst_VideoInputPipeline(0);
        s_rebuildOnNextRequest = endedByError && !g_gst_Pipeline.pipeline;
        break;
    }
    case GST_MESSAGE_ERROR:
        handleError(message);
        break;
    case GST_MESSAGE_WARNING: {
        GError* warning = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_warning(message, &warning, &debug);
        gst_object_default_error(GST_MESSAGE_SRC(message), warning, debug);
        g_clear_error(&warning);
        g_free(debug);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

GstFlowReturn new_buffer(GstElement* sink, gpointer)
{
    const GstPointer<GstSample> sample(gst_app_sink_pull_sample(GST_APP_SINK(sink)));
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        publishFrame(map.data, qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_FLOW_OK;
}

void setTextOverlays()
{
    if (!g_gst_Pipeline.pipeline)
        return;
    g_gst_Pipeline.damageCatelog = elementNamed("damageCatelog");
    g_gst_Pipeline.meterCount = elementNamed("meterCount");
    g_gst_Pipeline.timeDateStamp = elementNamed("timeDateStamp");
    // halignment 4 and valignment 3 are "position": with xpos = ypos = 0 each
    // text sits at its delta in pixels from the frame's top-left corner.
    if (GstElement* description = g_gst_Pipeline.damageCatelog.get())
        g_object_set(description, "font-desc", "Sans 12", "halignment", 4, "valignment", 3, "xpos", 0.0, "ypos",
                     0.0, "deltax", 2, "deltay", 554, "text", g_gst_currDamageCatelogText, nullptr);
    if (GstElement* cable = g_gst_Pipeline.meterCount.get())
        g_object_set(cable, "font-desc", "Sans 14", "halignment", 4, "valignment", 3, "xpos", 0.0, "ypos", 0.0,
                     "deltax", 2, "deltay", 2, "text", g_gst_currMeterCount, nullptr);
    if (GstElement* clock = g_gst_Pipeline.timeDateStamp.get())
        g_object_set(clock, "font-desc", "Sans 12", "halignment", 4, "valignment", 3, "xpos", 0.0, "ypos", 0.0,
                     "deltax", 568, "deltay", 4, "time-format", "%H:%M %d.%m.%Y", "silent",
                     !g_gst_bTimeDateState, nullptr);
}

void gst_UpdateVideoDamageCatelog(const gchar* text, int len)
{
    storeText(g_gst_currDamageCatelogText, sizeof g_gst_currDamageCatelogText, text, len);
    GstElement* overlay = g_gst_Pipeline.damageCatelog.get();
    if (!overlay)
        return;
    if (g_gst_currDamageCatelogText[0] == '\0')
        g_object_set(overlay, "silent", TRUE, nullptr);
    else
        g_object_set(overlay, "text", g_gst_currDamageCatelogText, "silent", FALSE, nullptr);
}

void gst_UpdateVideoMeterCount(const gchar* text, int len)
{
    storeText(g_gst_currMeterCount, sizeof g_gst_currMeterCount, text, len);
    if (GstElement* overlay = g_gst_Pipeline.meterCount.get())
        g_object_set(overlay, "text", g_gst_currMeterCount, nullptr);
}

void gst_EnableAudioRecording(gboolean on)
{
    g_gst_MicrophoneActive = on ? 1 : 0;
}

void gst_EnableDateTimeOverlay(gboolean on)
{
    g_gst_bTimeDateState = on;
}

void gst_SetNetworkStreamingIPAddress(const gchar* addr)
{
    storeText(g_gst_currNetworkStreamingIPAddress, sizeof g_gst_currNetworkStreamingIPAddress, addr,
              addr ? int(std::strlen(addr)) : 0);
}

void gst_StartRecordingAVIFile(const char* filenameandpath, gint len)
{
    if (g_gst_MicrophoneActive) {
        g_print("******************************\n");
        g_print("**** RECORDING WITH AUDIO ****\n");
        g_print("******************************\n");
        g_gst_VideoPipelineMode = eGSTStateRecordingWithAudio;
    } else {
        g_print("*******************************\n");
        g_print("*** RECORDING WITHOUT AUDIO ***\n");
        g_print("*******************************\n");
        g_gst_VideoPipelineMode = eGSTStateRecordingWithoutAudio;
    }
    storeText(g_gst_VideoFileName, sizeof g_gst_VideoFileName, filenameandpath, len);
    gst_SendVideoInputPipelineEOS(false);
}

void overrunCB(GstElement* object, gpointer)
{
    gchar* name = nullptr;
    g_object_get(object, "name", &name, nullptr);
    g_print("Element name: \"%s\" OVERRUN\n", name);
    g_free(name);
}
