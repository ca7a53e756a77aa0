/*
 * Keeps two buffers whose roles are swapped by index: publishFrame fills one and makes it the
 * front, copyNewestFrame copies from the front. allocateFrameSlots has to run first, as frames
 * that arrive earlier are dropped. zoomWindow is separate arithmetic on the frame size.
 */
#include "frameslot.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

uchar* g_pcFrameBuffer[2] = {nullptr, nullptr};
std::atomic<quint8> g_fbInIdx{0};
std::atomic<quint8> g_fbOutIdx{0};
std::atomic<bool> g_InputFrameReady{false};

namespace {
QMutex g_slotLock;
}

void allocateFrameSlots()
{
    QMutexLocker lock(&g_slotLock);
    for (uchar*& slot : g_pcFrameBuffer) {
        if (!slot)
            slot = new uchar[kFrameBytes]();
    }
    g_fbOutIdx = 0;
    g_fbInIdx = 1;
}

void publishFrame(const uchar* data, qsizetype bytes)
{
    const quint8 in = g_fbInIdx;
    uchar* back = g_pcFrameBuffer[in];
    if (!back)
        return;
    const qsizetype copied = qMin<qsizetype>(bytes, kFrameBytes);
    std::memcpy(back, data, size_t(copied));
    if (copied < kFrameBytes)
        std::memset(back + copied, 0, size_t(kFrameBytes - copied));
    {
        // Waits for a reader still copying the old front buffer, which becomes the next one to be
        // overwritten.
        QMutexLocker lock(&g_slotLock);
        g_fbOutIdx = in;
    }
    g_fbInIdx = quint8(in ^ 1);
    g_InputFrameReady = true;
}

QImage copyNewestFrame()
{
    QMutexLocker lock(&g_slotLock);
    const uchar* front = g_pcFrameBuffer[g_fbOutIdx];
    if (!front)
        return QImage();
    // The inner QImage only borrows the slot's memory; copy() takes the pixels while the lock is
    // still held.
    return QImage(front, kFrameWidth, kFrameHeight, kFrameWidth * 2, QImage::Format_RGB16).copy();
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
