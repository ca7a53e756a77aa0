// Spoken-note recording:
//
//   "AudioRecordPipeline":
//     alsasrc "audioSrc" -> audioconvert "audioConverter" -> wavenc "audioEncoder"
//       -> filesink "audioFileSink"   (linked only while a note is recorded)
//
// The format is the capture device's default; wavenc completes the header when
// end of stream passes, then the pipeline returns to NULL, kept for the next note.

#include "media/gst_audiorecord.h"

#include "media/gstpointer.h"
#include "media/pipeline.h"
#include "platform/gstplatform.h"

#include <QCoreApplication>
#include <QPointer>

eGstreamerState g_GstreamerAudioRecordPipelineState = eGSTStateLiveVideo;

namespace {

bool g_noteRefused = false;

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

// The note has been finished: the pipeline goes to NULL, which closes the file,
// and the file sink waits unlinked for the next note.
void finishNote(Pipeline* recorder)
{
    gst_element_set_state(recorder->element(), GST_STATE_NULL);
    gst_element_unlink(recorder->child("audioEncoder").get(), recorder->child("audioFileSink").get());
    g_print("Audio Record Pipeline: [UNLINKED]\n");
    g_GstreamerAudioRecordPipelineState = eGSTStateNull;
}

// A report that comes in after its note has been finished is of no note.
void enterError()
{
    if (g_GstreamerAudioRecordPipelineState != eGSTStateNull)
        g_GstreamerAudioRecordPipelineState = eGSTStateError;
}

void onFailed(const QString&, const QString& element)
{
    if (g_GstreamerAudioRecordPipelineState != eGSTStateNull && element == QLatin1String("audioFileSink"))
        g_noteRefused = true;
    enterError();
}

}  // namespace

Pipeline* audioRecordPipeline()
{
    static QPointer<Pipeline> recorder;
    if (!recorder) {
        recorder = new Pipeline("Audio Record Pipeline", QCoreApplication::instance());
        QObject::connect(recorder, &Pipeline::finished, recorder, [] { finishNote(recorder); });
        QObject::connect(recorder, &Pipeline::failed, recorder, onFailed);
        QObject::connect(recorder, &Pipeline::warned, recorder, enterError);
    }
    return recorder;
}

bool noteRefusedByCard()
{
    return g_noteRefused;
}

void gst_AudioRecordPipeline()
{
    Pipeline* recorder = audioRecordPipeline();
    if (recorder->isBuilt())
        return;
    GstPointer<GstElement> pipeline = adoptFloating(gst_pipeline_new("AudioRecordPipeline"));
    GstPointer<GstElement> source =
        makeElement(platform::mediaElementName(QStringLiteral("alsasrc")), "audioSrc");
    GstPointer<GstElement> converter = makeElement(QStringLiteral("audioconvert"), "audioConverter");
    GstPointer<GstElement> encoder = makeElement(QStringLiteral("wavenc"), "audioEncoder");
    GstPointer<GstElement> fileSink = makeElement(QStringLiteral("filesink"), "audioFileSink");
    if (!source || !converter || !encoder || !fileSink) {
        g_printerr("Audio Record Pipeline: [NOT CREATED]: notes cannot be recorded\n");
        return;
    }

    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), converter.get(), encoder.get(),
                     fileSink.get(), nullptr);
    if (!gst_element_link_many(source.get(), converter.get(), encoder.get(), nullptr)) {
        g_printerr("Audio Record Pipeline: [NOT LINKED]: notes cannot be recorded\n");
        return;
    }
    recorder->adopt(pipeline.get());

    g_print("Audio Record Pipeline: [CREATED][NULL]\n");
    g_GstreamerAudioRecordPipelineState = eGSTStateNull;
}

void StartAudioRecording(const char* filenameandpath)
{
    if (g_GstreamerAudioRecordPipelineState != eGSTStateNull) {
        g_printerr("Audio Record Pipeline: not idle, \"%s\" is not recorded\n", filenameandpath);
        return;
    }
    Pipeline* recorder = audioRecordPipeline();
    const GstPointer<GstElement> fileSink = recorder->child("audioFileSink");
    g_object_set(fileSink.get(), "location", filenameandpath, nullptr);
    gst_element_link(recorder->child("audioEncoder").get(), fileSink.get());
    g_print("Audio Record Pipeline: [CREATED][PLAYING]\n");
    g_noteRefused = false;
    recorder->play();
    g_GstreamerAudioRecordPipelineState = eGSTStateRecordingAudio;
}

void gst_StopAudioRecording()
{
    // A second stop before the end of stream has been handled sends another.
    // After an error or a warning the microphone may still be recording into
    // the file, so the end of stream goes out then too; only an idle or an
    // unbuilt recorder has nothing to finish.
    Pipeline* recorder = audioRecordPipeline();
    if (!recorder->isBuilt() || g_GstreamerAudioRecordPipelineState == eGSTStateNull)
        return;
    // A recorder that failed to play (the file could not be opened) neither
    // plays nor is on its way to: it has no stream to end and is made ready
    // for the next note at once.
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn change = gst_element_get_state(recorder->element(), &current, &pending, 0);
    if (change == GST_STATE_CHANGE_FAILURE || (current != GST_STATE_PLAYING && pending != GST_STATE_PLAYING)) {
        finishNote(recorder);
        return;
    }
    g_print("Audio Record Pipeline: [SENDING EOS]\n");
    recorder->endStream();
}
