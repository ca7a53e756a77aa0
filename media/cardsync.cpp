#include "media/cardsync.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct CardSync {
    QByteArray path;
    int fd = -1;
    GstClockTime last = GST_CLOCK_TIME_NONE;

    ~CardSync()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Each buffer on its way into the sink (its streaming thread): once the interval
// has passed since the last sync, what the sink has written goes to the card
// (fdatasync() on a descriptor of our own). The sink's own buffer, which holds
// back at most its 64 kB (a tenth of a second of a recording), is written out
// as it fills.
GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* sync = static_cast<CardSync*>(data);
    const GstClockTime now = gst_util_get_timestamp();
    if (sync->last == GST_CLOCK_TIME_NONE) {
        sync->last = now;
        return GST_PAD_PROBE_OK;
    }
    if (now - sync->last < GstClockTime(kCardSyncIntervalMs) * GST_MSECOND)
        return GST_PAD_PROBE_OK;
    sync->last = now;
    if (sync->fd < 0)
        sync->fd = ::open(sync->path.constData(), O_RDONLY | O_CLOEXEC);
    if (sync->fd >= 0)
        ::fdatasync(sync->fd);
    return GST_PAD_PROBE_OK;
}

void release(gpointer data)
{
    delete static_cast<CardSync*>(data);
}

}  // namespace

void syncToCardWhileWriting(GstElement* fileSink, const QString& path)
{
    GstPad* sink = gst_element_get_static_pad(fileSink, "sink");
    if (!sink)
        return;
    auto* sync = new CardSync;
    sync->path = path.toUtf8();
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), onBuffer, sync, release);
    gst_object_unref(sink);
}
