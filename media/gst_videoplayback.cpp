// Video file playback:
//
//   playbin "playbin" (uri=file://...)
//     audio -> playbin's default audio output (in simulation the headphones stand-in)
//     video -> video_sink_bin:
//              [ghost "sink"] -> videoscale "scale" -> mfw_ipucsc "csc"
//                -> capsfilter "caps" (video/x-raw,format=BGRx,width=720,height=576)
//                -> appsink "video_sink" -> the frame slot (appsinkframes.h)
//
// The scaler makes every file one whole slot, whatever size it was recorded at.

#include "media/gst_videoplayback.h"

#include "media/appsinkframes.h"
#include "media/frameslot.h"
#include "media/gstpointer.h"
#include "media/pipeline.h"
#include "platform/gstplatform.h"

#include <QPointer>

#include <limits>

// Written by the functions below and, through the pointer given to newPlayerPipeline, by the
// handlers for end of file, error and warning.
eGstreamerState g_GstreamerVideoPlaybackPipelineState = eGSTStateLiveVideo;
std::atomic<quint64> g_VideoLen{0};
std::atomic<quint8> g_PercentPlayback{0};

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

// Used where an element is missing or the chain does not link; the caller returns right after it,
// so nothing has been adopted or played yet.
void failBuild(const char* why)
{
    g_printerr("Video Playback Pipeline: %s\n", why);
    g_GstreamerVideoPlaybackPipelineState = eGSTStateError;
}

// Converting a double outside the target's range is undefined, so the range is checked first. With
// a length of 0 the share is 0/0 or x/0: the negated test sends NaN to 0, and infinity becomes
// 4294967295, which the caller's quint8 turns into 255. A file 30 s into 120 s gives 25.
quint32 saturatedPercent(double percent)
{
    if (!(percent > 0.0))
        return 0;
    if (percent >= double(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return quint32(percent);
}

// After each frame, on the streaming thread: the share of the file played so far.
// `playbin` outlives every frame, as releasing stops the streaming first.
void updatePlayedShare(gpointer playbin)
{
    gint64 position = 0;
    // When the position cannot be queried, the share of the previous frame stays.
    if (gst_element_query_position(GST_ELEMENT(playbin), GST_FORMAT_TIME, &position))
        g_PercentPlayback = quint8(saturatedPercent(double(position) / double(g_VideoLen.load()) * 100.0));
}

}  // namespace

Pipeline* videoPlaybackPipeline()
{
    // The application object owns the pipeline, so the QPointer turns null when that goes, instead
    // of dangling.
    static QPointer<Pipeline> playback;
    if (!playback)
        playback = newPlayerPipeline("Video Playback Pipeline", &g_GstreamerVideoPlaybackPipelineState);
    return playback;
}

void gst_VideoPlayback(const char* filenameandpath, long double duration)
{
    Pipeline* playback = videoPlaybackPipeline();
    playback->release();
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
                                                      "BGRx", "width", G_TYPE_INT, kFrameWidth,
                                                      "height", G_TYPE_INT, kFrameHeight, nullptr));
    g_object_set(caps.get(), "caps", frameCaps.get(), nullptr);
    g_object_set(playbin.get(), "uri", uri, "video-sink", bin.get(), nullptr);
    if (GstElement* sound = platform::makeSoundOutput())
        g_object_set(playbin.get(), "audio-sink", sound, nullptr);
    handFramesToSlot(sink.get(), updatePlayedShare, playbin.get());
    playback->adopt(playbin.get());

    g_print("Video Playback Pipeline: [CREATED][NULL]\n");
    playback->play();
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePlaying;
}

void gst_PauseVideoFilePipeline()
{
    Pipeline* playback = videoPlaybackPipeline();
    // Nothing is built after a stop or the end of the file; the word then keeps eGSTStateNull or
    // eGSTStateReady.
    if (!playback->isBuilt())
        return;
    playback->pause();
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePaused;
}

void gst_PlayVideoFilePipeline()
{
    Pipeline* playback = videoPlaybackPipeline();
    if (!playback->isBuilt())
        return;
    playback->play();
    g_GstreamerVideoPlaybackPipelineState = eGSTStatePlaying;
}

void gst_SeekVideoFilePipeline(quint64 position)
{
    Pipeline* playback = videoPlaybackPipeline();
    if (!playback->isBuilt())
        return;
    // Every frame of the unit's Motion-JPEG files is a key frame: a key-unit
    // seek lands on the frame asked for.
    if (!gst_element_seek_simple(playback->element(), GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), gint64(position)))
        g_printerr("Video Playback Pipeline: the seek to %llu ns was refused\n", static_cast<unsigned long long>(position));
}

void gst_StopVideoFilePipeline()
{
    // The word decides here, not isBuilt(): after an error the word stays eGSTStateError for its
    // reader, and the pipeline is kept until the next gst_VideoPlayback releases it.
    switch (g_GstreamerVideoPlaybackPipelineState) {
    case eGSTStateQueued:
    case eGSTStatePaused:
    case eGSTStatePlaying:
        break;
    default:
        return;
    }
    videoPlaybackPipeline()->release();
    g_GstreamerVideoPlaybackPipelineState = eGSTStateNull;
}
