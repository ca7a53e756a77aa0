// The live picture's zoom element: the window its margins leave is scaled
// onto the whole frame, and new margins while frames flow take effect at a
// frame boundary without renegotiation or a frame read out of bounds.

#include "platform/gstplatform.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QtTest>

#include <algorithm>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;

struct Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* zoom = nullptr;
    GstElement* sink = nullptr;

    explicit Pipeline(const char* description)
    {
        GError* error = nullptr;
        pipeline = gst_parse_launch(description, &error);
        if (error) {
            qWarning("%s", error->message);
            g_clear_error(&error);
        }
        if (pipeline) {
            zoom = gst_bin_get_by_name(GST_BIN(pipeline), "zoom");
            sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        }
    }
    ~Pipeline()
    {
        if (pipeline)
            gst_element_set_state(pipeline, GST_STATE_NULL);
        for (GstElement* element : {zoom, sink, pipeline}) {
            if (element)
                gst_object_unref(element);
        }
    }
    bool valid() const { return pipeline && zoom && sink; }

    // The next frame as an image; null after `ms` without one.
    QImage frame(int ms = 5000) const
    {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GstClockTime(ms) * GST_MSECOND);
        if (!sample)
            return {};
        GstVideoInfo info;
        GstVideoFrame mapped;
        QImage image;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&mapped, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            image = QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0)), info.width, info.height,
                           GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0), QImage::Format_RGBX8888)
                        .copy();
            gst_video_frame_unmap(&mapped);
        }
        gst_sample_unref(sample);
        return image;
    }
    bool error() const
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!message)
            return false;
        gst_message_unref(message);
        return true;
    }
};

// Colour bars: every part of the frame tells where it came from.
const char* const kBarsPipeline
    = "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=RGBx,width=720,height=576,framerate=25/1 ! "
      "kolvazoom name=zoom ! appsink name=sink max-buffers=2 drop=true sync=false";

}  // namespace

class TestZoom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        platform::registerMediaElements();
    }

    // Unzoomed, every pixel passes unchanged; zoomed, the centre stays the
    // centre and the frame's corner shows the window's corner.
    void windowIsScaledOntoTheWholeFrame()
    {
        Pipeline source(kBarsPipeline);
        QVERIFY(source.valid());
        QVERIFY(gst_element_set_state(source.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        const QImage whole = source.frame();
        QVERIFY(!whole.isNull());
        QCOMPARE(whole.size(), QSize(kWidth, kHeight));

        platform::setZoomMargins(source.zoom, 180, 144, 180, 144);
        // Frames already on their way may be unzoomed; a zoomed one follows.
        QImage zoomed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                zoomed = source.frame();
                return !zoomed.isNull() && zoomed != whole;
            },
            10000));
        QCOMPARE(zoomed.size(), QSize(kWidth, kHeight));
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
        };
        // The window (180,144)-(540,432) of the source fills the frame: its
        // corners land at the frame's corners, its centre at the centre.
        const QList<QPair<QPoint, QPoint>> sameColour{
            {{10, 10}, {185, 149}},
            {{kWidth - 10, 10}, {535, 149}},
            {{10, kHeight - 10}, {185, 427}},
            {{kWidth / 2, kHeight / 2}, {kWidth / 2, kHeight / 2}},
        };
        for (const auto& [shown, source] : sameColour)
            QVERIFY2(near(zoomed.pixelColor(shown), whole.pixelColor(source)),
                     qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));

        platform::setZoomMargins(source.zoom, 0, 0, 0, 0);
        const QList<QPoint> probes{{10, 10}, {kWidth - 10, 10}, {10, kHeight - 10}, {kWidth / 2, kHeight / 2}};
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage back = source.frame();
                return std::all_of(probes.cbegin(), probes.cend(),
                                   [&](QPoint at) { return back.pixel(at) == whole.pixel(at); });
            },
            10000));
        QVERIFY(!source.error());
    }

    // New margins on every frame for a few hundred frames: the picture keeps
    // flowing at its size and the pipeline reports no error.
    void marginsChangeWhileFramesFlow()
    {
        Pipeline source(kBarsPipeline);
        QVERIFY(source.valid());
        QVERIFY(gst_element_set_state(source.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        for (int change = 0; change < 200; ++change) {
            const int step = change % 11;
            platform::setZoomMargins(source.zoom, step * 18, step * 14, step * 18, step * 14);
            if (change % 4 == 0) {
                const QImage frame = source.frame();
                QVERIFY(!frame.isNull());
                QCOMPARE(frame.size(), QSize(kWidth, kHeight));
            }
        }
        QVERIFY(!source.error());
        int left = -1;
        g_object_get(source.zoom, "left", &left, nullptr);
        QCOMPARE(left, (199 % 11) * 18);
    }
};

QTEST_GUILESS_MAIN(TestZoom)
#include "tst_zoom.moc"
