#include "frameslot.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

std::atomic<bool> g_InputFrameReady{false};

namespace {

QMutex g_slotLock;
std::array<uchar*, 3> g_buffers{};
// Indices into g_buffers. The back one is the writer's; front and taken
// change under the slot lock.
std::atomic<quint8> g_back{0};
quint8 g_front = 1;
quint8 g_taken = 2;
// The front buffer holds a frame newer than the taken one.
bool g_frontIsNewest = false;

QImage frameOver(const uchar* buffer)
{
    return QImage(buffer, kFrameWidth, kFrameHeight, kFrameWidth * 4, QImage::Format_RGB32);
}

// Black from byte `from` on: RGB32 keeps 0xff in the unused byte, which a
// copy into the window's backing store carries along as opaque.
void fillBlack(uchar* buffer, qsizetype from)
{
    qsizetype at = from;
    for (; at < kFrameBytes && at % 4 != 0; ++at)
        buffer[at] = at % 4 == 3 ? 0xff : 0;
    std::fill(reinterpret_cast<quint32*>(buffer + at), reinterpret_cast<quint32*>(buffer + kFrameBytes), 0xff000000u);
}

}  // namespace

void allocateFrameSlots()
{
    QMutexLocker lock(&g_slotLock);
    for (uchar*& buffer : g_buffers) {
        if (!buffer) {
            buffer = new uchar[kFrameBytes];
            fillBlack(buffer, 0);
        }
    }
    g_back = 0;
    g_front = 1;
    g_taken = 2;
    g_frontIsNewest = false;
}

void publishFrame(const uchar* data, qsizetype bytes)
{
    const quint8 filled = g_back;
    uchar* back = g_buffers[filled];
    if (!back)
        return;
    const qsizetype copied = qMin<qsizetype>(bytes, kFrameBytes);
    std::memcpy(back, data, size_t(copied));
    fillBlack(back, copied);
    {
        QMutexLocker lock(&g_slotLock);
        g_back = g_front;
        g_front = filled;
        g_frontIsNewest = true;
    }
    g_InputFrameReady = true;
}

QImage copyNewestFrame()
{
    QMutexLocker lock(&g_slotLock);
    const uchar* newest = g_buffers[g_frontIsNewest ? g_front : g_taken];
    if (!newest)
        return QImage();
    return frameOver(newest).copy();
}

QImage takeNewestFrame()
{
    QMutexLocker lock(&g_slotLock);
    if (g_frontIsNewest) {
        std::swap(g_front, g_taken);
        g_frontIsNewest = false;
    }
    const uchar* taken = g_buffers[g_taken];
    return taken ? frameOver(taken) : QImage();
}

QRect zoomWindow(int zoomStep)
{
    // Single precision, as the crop of the live pipeline computes it.
    const float zoomFactor = 1.0f - float(zoomStep) * 0.0555f;
    const int width = int(zoomFactor * float(kFrameWidth));
    const int height = int(zoomFactor * float(kFrameHeight));
    // Both margins must stay below 256: step 5 gives 520 x 416 at 100, 80, but step 13 would give
    // a left margin of 260, which wraps to 4.
    const quint8 left = quint8((kFrameWidth - width) / 2);
    const quint8 top = quint8((kFrameHeight - height) / 2);
    return QRect(left, top, width, height);
}
