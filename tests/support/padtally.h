#pragma once
// What passes a pad, counted by a buffer probe on it, so that a test compares
// a file with what its pipeline fed it. The probe runs on the pad's streaming
// thread; the counts are atomics that outlive the tally, so a pipeline still
// running after a failed check never writes to freed memory. The probe goes
// when the tally goes.

#include "media/gstpointer.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace padtally {

// Adds `count` to `pad` as a buffer probe owning a share of it.
template <typename Count>
gulong addCounter(GstPad* pad, const std::shared_ptr<Count>& count)
{
    return gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
            (*static_cast<std::shared_ptr<Count>*>(data))->add(pad, GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<Count>(count), [](gpointer data) { delete static_cast<std::shared_ptr<Count>*>(data); });
}

}  // namespace padtally

// Buffers, the time their durations add up to, and the latest time stamp.
class BufferTally {
public:
    BufferTally() = default;
    explicit BufferTally(GstPad* pad) { watch(pad); }
    ~BufferTally()
    {
        if (m_pad)
            gst_pad_remove_probe(m_pad.get(), m_probe);
    }
    BufferTally(const BufferTally&) = delete;
    BufferTally& operator=(const BufferTally&) = delete;

    // Counts what passes `pad` from now on; one pad per tally.
    void watch(GstPad* pad)
    {
        m_pad.reset(GST_PAD(gst_object_ref(pad)));
        m_probe = padtally::addCounter(pad, m_count);
    }

    int buffers() const { return m_count->buffers; }
    GstClockTime time() const { return m_count->time; }
    // GST_CLOCK_TIME_NONE while no stamped buffer has passed.
    GstClockTime latestStamp() const { return m_count->latestStamp; }

private:
    struct Count {
        std::atomic<int> buffers{0};
        std::atomic<GstClockTime> time{0};
        std::atomic<GstClockTime> latestStamp{GST_CLOCK_TIME_NONE};
        void add(GstPad*, GstBuffer* buffer)
        {
            ++buffers;
            time += GST_BUFFER_DURATION(buffer);
            const GstClockTime stamp = GST_BUFFER_PTS(buffer);
            if (GST_CLOCK_TIME_IS_VALID(stamp)
                && (!GST_CLOCK_TIME_IS_VALID(latestStamp) || stamp > latestStamp))
                latestStamp = stamp;
        }
    };

    std::shared_ptr<Count> m_count = std::make_shared<Count>();
    GstPointer<GstPad> m_pad;
    gulong m_probe = 0;
};

// Raw sound in frames of the format it comes in, and how far it ever ran ahead
// of the time passed since the tally was made (on g_get_monotonic_time()).
class SoundTally {
public:
    explicit SoundTally(GstPad* pad)
        : m_pad(GST_PAD(gst_object_ref(pad)))
    {
        m_count->since = g_get_monotonic_time();
        m_probe = padtally::addCounter(pad, m_count);
    }
    ~SoundTally() { gst_pad_remove_probe(m_pad.get(), m_probe); }
    SoundTally(const SoundTally&) = delete;
    SoundTally& operator=(const SoundTally&) = delete;

    quint64 frames() const { return m_count->frames; }
    int rate() const { return m_count->rate; }
    double seconds() const { return m_count->rate > 0 ? double(m_count->frames) / m_count->rate : 0.0; }
    gint64 mostAheadUs() const { return m_count->mostAheadUs; }

private:
    struct Count {
        gint64 since = 0;
        std::atomic<quint64> frames{0};
        std::atomic<int> rate{0};
        std::atomic<gint64> mostAheadUs{G_MININT64};
        void add(GstPad* pad, GstBuffer* buffer)
        {
            const GstPointer<GstCaps> caps(gst_pad_get_current_caps(pad));
            GstAudioInfo format;
            if (!caps || !gst_audio_info_from_caps(&format, caps.get()))
                return;
            rate = GST_AUDIO_INFO_RATE(&format);
            frames += gst_buffer_get_size(buffer) / GST_AUDIO_INFO_BPF(&format);
            const gint64 heardUs = gint64(frames * G_USEC_PER_SEC / quint64(rate));
            const gint64 aheadUs = heardUs - (g_get_monotonic_time() - since);
            if (aheadUs > mostAheadUs)
                mostAheadUs = aheadUs;
        }
    };

    std::shared_ptr<Count> m_count = std::make_shared<Count>();
    GstPointer<GstPad> m_pad;
    gulong m_probe = 0;
};
