// A pipeline of its own per call, pulled on the calling thread and torn down
// before returning: no decoder, thread or buffer of it stays behind.
//
//   filesrc "file" -> avidemux (video_0) -> capssetter image/jpeg -> jpegdec
//     -> videoconvert -> RGB -> appsink "frame"
//
// The caps setter drops the sizes the file's headers claim, which the decoder
// would refuse when they are absurd; it reads the size from the picture. The
// appsink prerolls on the first decoded frame; the pipeline never plays.

#include "media/firstframe.h"

#include "media/gstpointer.h"

#include <QFile>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

namespace {

constexpr char kDescription[] =
    "filesrc name=file ! avidemux name=demux demux.video_0 ! capssetter caps=image/jpeg replace=true ! jpegdec ! "
    "videoconvert ! video/x-raw,format=RGB ! appsink name=frame sync=false max-buffers=1";
// A damaged file ends in an error, an end of stream or a warning (a stream
// that is no Motion-JPEG does not link) long before this; the limit holds for
// one that does none of these.
constexpr GstClockTime kReadLimit = 3 * GST_SECOND;

// The picture of a prerolled sample, copied out of the buffer.
QImage pictureOf(GstSample* sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return {};
    const QImage picture(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                         GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB888);
    QImage copy = picture.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

}  // namespace

QImage firstVideoFrame(const QString& devicePath)
{
    const GstPointer<GstElement> pipeline = adoptFloating(gst_parse_launch(kDescription, nullptr));
    if (!pipeline)
        return {};
    const GstPointer<GstElement> file(gst_bin_get_by_name(GST_BIN(pipeline.get()), "file"));
    const GstPointer<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "frame"));
    g_object_set(file.get(), "location", QFile::encodeName(devicePath).constData(), nullptr);

    QImage picture;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
        const GstPointer<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const auto ends = GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING
                                         | GST_MESSAGE_EOS);
        const GstPointer<GstMessage> outcome(gst_bus_timed_pop_filtered(bus.get(), kReadLimit, ends));
        if (outcome && GST_MESSAGE_TYPE(outcome.get()) == GST_MESSAGE_ASYNC_DONE) {
            const GstPointer<GstSample> sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), 0));
            if (sample)
                picture = pictureOf(sample.get());
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return picture;
}
