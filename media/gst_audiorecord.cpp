// Spoken-note recording:
//
//   "AudioRecordPipeline":
//     alsasrc "audioSrc" -> audioconvert "audioConverter" -> wavenc "audioEncoder"
//       -> filesink "audioFileSink"   (linked only while a note is recorded)
//
// The format is the capture device's default; wavenc completes the header when
// end of stream passes, then the bus watch returns the pipeline to NULL.

#include "media/gst_audiorecord.h"

#include "media/gstbusreport.h"
#include "media/gstpointer.h"
#include "platform/gstplatform.h"

struct_AudioRecordPipeline g_gst_AudioRecordPipeline;
eGstreamerState g_GstreamerAudioRecordPipelineState = eGSTStateLiveVideo;
GMainLoop* g_AudioRecordPipeline_loop = nullptr;
GstBus* g_AudioRecordPipeline_bus = nullptr;

namespace {

GstPointer<GstElement> makeElement(const QString& factory, const char* name)
{
    GstElement* element = gst_element_factory_make(qPrintable(factory), name);
    if (!element) {
        g_printerr("Audio Record Pipeline: the element \"%s\" could not be created\n",
                   qPrintable(factory));
        return nullptr;
    }
    return adoptFloating(element);
}

void quitLoop()
{
    if (g_AudioRecordPipeline_loop)
        g_main_loop_quit(g_AudioRecordPipeline_loop);
}

}  // namespace

void gst_AudioRecordPipeline()
{
    if (g_gst_AudioRecordPipeline.pipeline)
        return;
    GstPointer<GstElement> pipeline = adoptFloating(gst_pipeline_new("AudioRecordPipeline"));
    GstPointer<GstElement> source =
        makeElement(platform::mediaElementName(QStringLiteral("alsasrc")), "audioSrc");
    GstPointer<GstElement> converter = makeElement(QStringLiteral("audioconvert"), "audioConverter");
    GstPointer<GstElement> encoder = makeElement(QStringLiteral("wavenc"), "audioEncoder");
    GstPointer<GstElement> fileSink = makeElement(QStringLiteral("filesink"), "audioFileSink");
    if (!source || !converter || !encoder || !fileSink) {
        g_printerr("One element could not be created. Exiting.\n");
        return;
    }

    GstPointer<GstBus> bus(gst_element_get_bus(pipeline.get()));
    g_AudioRecordPipeline_bus = bus.get();
    gst_bus_add_watch(bus.get(), AudioRecordPipeline_bus_call, g_AudioRecordPipeline_loop);

    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), converter.get(), encoder.get(),
                     fileSink.get(), nullptr);
    if (!gst_element_link_many(source.get(), converter.get(), encoder.get(), nullptr)) {
        g_printerr("Audio Record Pipeline: [NOT LINKED]: notes cannot be recorded\n");
        gst_bus_remove_watch(bus.get());
        g_AudioRecordPipeline_bus = nullptr;
        return;
    }

    g_gst_AudioRecordPipeline.audioSrc = source.get();
    g_gst_AudioRecordPipeline.audioConverter = converter.get();
    g_gst_AudioRecordPipeline.audioEncoder = encoder.get();
    g_gst_AudioRecordPipeline.audioFileSink = fileSink.get();
    g_gst_AudioRecordPipeline.pipeline = pipeline.release();

    g_print("Audio Record Pipeline: [CREATED][NULL]\n");
    gst_element_set_state(g_gst_AudioRecordPipeline.pipeline, GST_STATE_NULL);
    g_GstreamerAudioRecordPipelineState = eGSTStateNull;
}

void StartAudioRecording(const char* filenameandpath)
{
    if (g_GstreamerAudioRecordPipelineState != eGSTStateNull) {
        g_printerr("Audio Record Pipeline: not idle, \"%s\" is not recorded\n", filenameandpath);
        return;
    }
    g_object_set(g_gst_AudioRecordPipeline.audioFileSink, "location", filenameandpath, nullptr);
    gst_element_link(g_gst_AudioRecordPipeline.audioEncoder,
                     g_gst_AudioRecordPipeline.audioFileSink);
    g_print("Audio Record Pipeline: [CREATED][PLAYING]\n");
    gst_element_set_state(g_gst_AudioRecordPipeline.pipeline, GST_STATE_PLAYING);
    g_GstreamerAudioRecordPipelineState = eGSTStateRecordingAudio;
}

void gst_StopAudioRecording()
{
    // A second stop before the end of stream has been handled sends another.
    // After an error or a warning the microphone may still be recording into
    // the file, so the end of stream goes out then too; only an idle or an
    // unbuilt recorder has nothing to finish.
    if (!g_gst_AudioRecordPipeline.pipeline || g_GstreamerAudioRecordPipelineState == eGSTStateNull)
        return;
    g_print("Audio Record Pipeline: [SENDING EOS]\n");
    gst_element_send_event(g_gst_AudioRecordPipeline.pipeline, gst_event_new_eos());
}

gboolean AudioRecordPipeline_bus_call(GstBus*, GstMessage* msg, gpointer)
{
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_EOS:
        g_print("Audio Record Pipeline: [EOS DETECTED]\n");
        gst_element_set_state(g_gst_AudioRecordPipeline.pipeline, GST_STATE_NULL);
        gst_element_unlink(g_gst_AudioRecordPipeline.audioEncoder,
                           g_gst_AudioRecordPipeline.audioFileSink);
        g_print("Audio Record Pipeline: [UNLINKED]\n");
        g_GstreamerAudioRecordPipelineState = eGSTStateNull;
        break;
    case GST_MESSAGE_ERROR: {
        reportBusError(msg);
        quitLoop();
        g_GstreamerAudioRecordPipelineState = eGSTStateError;
        break;
    }
    case GST_MESSAGE_WARNING: {
        reportBusWarningAsError(msg);
        quitLoop();
        g_GstreamerAudioRecordPipelineState = eGSTStateError;
        break;
    }
    case GST_MESSAGE_STATE_CHANGED: {
        GstState oldState;
        GstState newState;
        gst_message_parse_state_changed(msg, &oldState, &newState, nullptr);
        g_print("Audio Record: [%s]: %s -> %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)),
                gst_element_state_get_name(oldState), gst_element_state_get_name(newState));
        break;
    }
    default:
        break;
    }
    return TRUE;
}
