// Cost of handing one camera frame from the appsink's streaming thread to the
// frame slot (the appsink's call, pull, map, one copy, publishing), against a
// plain memcpy of the same 1,658,880 bytes from one source into two targets in
// turn, as the slot's writer fills its buffers in turn. Each frame is pushed
// through a real appsink and timed alone; every round times both and takes
// the ratio of their medians, and the median and range of the rounds' ratios
// are printed.

#include "media/appsinkframes.h"
#include "media/frameslot.h"
#include "media/gstpointer.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr int kWarmUpFrames = 50;
constexpr int kTimedFrames = 500;

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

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
    return median(std::move(times));
}

}  // namespace

class BenchFrameHandoff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        allocateFrameSlots();
    }

    void appsinkHandOffAgainstMemcpy()
    {
        GstPointer<GstElement> sink = adoptFloating(gst_element_factory_make("appsink", "appsink"));
        QVERIFY2(sink, "no element appsink");
        g_object_set(sink.get(), "sync", FALSE, nullptr);
        handFramesToSlot(sink.get());

        GstPointer<GstPad> source = adoptFloating(gst_pad_new("src", GST_PAD_SRC));
        const GstPointer<GstPad> sinkPad(gst_element_get_static_pad(sink.get(), "sink"));
        QCOMPARE(gst_pad_link(source.get(), sinkPad.get()), GST_PAD_LINK_OK);
        gst_pad_set_active(source.get(), TRUE);
        gst_element_set_state(sink.get(), GST_STATE_PLAYING);

        gst_pad_push_event(source.get(), gst_event_new_stream_start("handoff"));
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,width=720,height=576,framerate=25/1");
        gst_pad_push_event(source.get(), gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(source.get(), gst_event_new_segment(&segment));

        GstBuffer* frame = gst_buffer_new_allocate(nullptr, kFrameBytes, nullptr);
        gst_buffer_memset(frame, 0, 0x3c, kFrameBytes);
        GstMapInfo frameBytes;
        QVERIFY(gst_buffer_map(frame, &frameBytes, GST_MAP_READ));

        // The reference copies the appsink's own frame into two slot-sized
        // buffers in turn.
        const std::array<std::unique_ptr<uchar[]>, 2> targets{std::make_unique<uchar[]>(kFrameBytes),
                                                              std::make_unique<uchar[]>(kFrameBytes)};
        int target = 0;
        volatile uchar seen = 0;
        GstFlowReturn result = GST_FLOW_OK;
        std::vector<double> memcpyTimes;
        std::vector<double> handOffTimes;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            const double copy = medianMicroseconds([&] {
                std::memcpy(targets[size_t(target)].get(), frameBytes.data, kFrameBytes);
                seen = targets[size_t(target)][kFrameBytes - 1];
                target ^= 1;
            });
            const double handOff = medianMicroseconds([&] {
                if (result == GST_FLOW_OK)
                    result = gst_pad_push(source.get(), gst_buffer_ref(frame));
            });
            memcpyTimes.push_back(copy);
            handOffTimes.push_back(handOff);
            ratios.push_back(handOff / copy);
        }
        gst_buffer_unmap(frame, &frameBytes);
        gst_buffer_unref(frame);
        QCOMPARE(int(seen), 0x3c);
        QCOMPARE(result, GST_FLOW_OK);
        QVERIFY(g_InputFrameReady);
        QCOMPARE(copyNewestFrame().constBits()[kFrameBytes - 1], uchar(0x3c));
        gst_element_set_state(sink.get(), GST_STATE_NULL);

        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        qInfo("memcpy of %d bytes into two targets in turn: median %.1f us", kFrameBytes, median(memcpyTimes));
        qInfo("appsink hand-off per frame: median %.1f us", median(handOffTimes));
        qInfo("hand-off / memcpy over %d rounds: median %.3f, range %.3f - %.3f", kRounds, median(ratios), *low,
              *high);
    }
};

QTEST_GUILESS_MAIN(BenchFrameHandoff)
#include "bench_framehandoff.moc"
