// Cost of handing one camera frame from the appsink's streaming thread to the
// frame slot (signal, pull, map, one copy), against a plain memcpy of the same
// 829,440 bytes. Each frame is pushed through a real appsink and timed alone;
// the medians are printed.

#include "media/appsinkframes.h"
#include "media/frameslot.h"
#include "media/gstpointer.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Times two operations with one median helper and prints the second as a multiple of the first.
// The test slots run in declaration order, so plainMemcpy leaves its median in
// m_memcpyMicroseconds before appsinkHandOff divides by it; run alone, the hand-off prints a ratio
// of 0. initTestCase comes first because GStreamer and the frame slots must exist before a frame
// is pushed.
constexpr int kWarmUpFrames = 50;
constexpr int kTimedFrames = 2000;

// Runs the step 50 times unmeasured, then 2000 times between two clock readings, so each sample
// also holds the small cost of reading the clock.
template <typename Step>
double medianMicroseconds(Step step)
{
    for (int n = 0; n < kWarmUpFrames; ++n)
        step();
    std::vector<double> times;
    times.reserve(kTimedFrames);
    for (int n = 0; n < kTimedFrames; ++n) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // nth_element puts just the middle value in place, which is cheaper than a full sort. With
    // 2000 samples that is index 1000, the upper of the two middle ones; a few interrupted runs
    // hardly move it.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

}  // namespace

class BenchFrameHandoff : public QObject {
    Q_OBJECT

    double m_memcpyMicroseconds = 0;

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        allocateFrameSlots();
    }

    void plainMemcpy()
    {
        std::vector<uchar> source(kFrameBytes, 0x5a);
        std::vector<uchar> target(kFrameBytes);
        // Reading a copied byte into a volatile keeps the compiler from dropping a copy whose
        // result nobody uses.
        volatile uchar seen = 0;
        m_memcpyMicroseconds = medianMicroseconds([&] {
            std::memcpy(target.data(), source.data(), source.size());
            seen = target[kFrameBytes - 1];
        });
        QCOMPARE(int(seen), 0x5a);
        qInfo("memcpy of %d bytes: median %.1f us", kFrameBytes, m_memcpyMicroseconds);
    }

    void appsinkHandOff()
    {
        GstPointer<GstElement> sink = adoptFloating(gst_element_factory_make("appsink", "appsink"));
        QVERIFY2(sink, "no element appsink");
        // With sync off the sink takes a buffer at once instead of waiting for its clock time, so
        // no waiting enters the samples.
        g_object_set(sink.get(), "sync", FALSE, nullptr);
        handFramesToSlot(sink.get());

        GstPointer<GstPad> source = adoptFloating(gst_pad_new("src", GST_PAD_SRC));
        const GstPointer<GstPad> sinkPad(gst_element_get_static_pad(sink.get(), "sink"));
        QCOMPARE(gst_pad_link(source.get(), sinkPad.get()), GST_PAD_LINK_OK);
        // An inactive pad refuses data, so the pad is activated before the first event and buffer.
        gst_pad_set_active(source.get(), TRUE);
        gst_element_set_state(sink.get(), GST_STATE_PLAYING);

        // GStreamer expects stream-start, caps and segment in this order before the first buffer.
        gst_pad_push_event(source.get(), gst_event_new_stream_start("handoff"));
        // RGB16 takes two bytes per pixel: 720 x 576 x 2 = 829,440 bytes, the size the buffer
        // below must have.
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB16,width=720,height=576,framerate=25/1");
        gst_pad_push_event(source.get(), gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(source.get(), gst_event_new_segment(&segment));

        GstBuffer* frame = gst_buffer_new_allocate(nullptr, kFrameBytes, nullptr);
        gst_buffer_memset(frame, 0, 0x3c, kFrameBytes);
        GstFlowReturn result = GST_FLOW_OK;
        const double handOff = medianMicroseconds([&] {
            // gst_pad_push takes over one reference, so an extra one is added to keep the buffer
            // for the next round. After a failure the remaining rounds do nothing, which keeps the
            // first error for the check below.
            if (result == GST_FLOW_OK)
                result = gst_pad_push(source.get(), gst_buffer_ref(frame));
        });
        gst_buffer_unref(frame);
        QCOMPARE(result, GST_FLOW_OK);
        QVERIFY(g_InputFrameReady);
        // The last byte carries the fill value 0x3c just when the copy reached the end of the
        // frame.
        QCOMPARE(copyNewestFrame().constBits()[kFrameBytes - 1], uchar(0x3c));
        // An element has to be back in the NULL state before its last reference is dropped.
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        qInfo("appsink hand-off per frame: median %.1f us (%.2f x memcpy)", handOff,
              m_memcpyMicroseconds > 0 ? handOff / m_memcpyMicroseconds : 0.0);
    }
};

QTEST_GUILESS_MAIN(BenchFrameHandoff)
#include "bench_framehandoff.moc"
