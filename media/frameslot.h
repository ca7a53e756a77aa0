#pragma once
// The frame slots: the newest camera or playback frame, 720 x 576 RGB565
// (1,440 bytes a row, no padding), handed from a streaming thread to the GUI
// thread. Two buffers alternate: the writer fills the back one without a lock
// and then publishes it under a short lock; a reader copies the front one under
// the same lock, so it always gets the newest whole frame and the writer never
// touches a buffer a reader may be copying.

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <atomic>

constexpr int kFrameWidth = 720;
constexpr int kFrameHeight = 576;
constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 2;

// Allocated by the main window before the pipelines start (allocateFrameSlots).
// Writer: a pipeline's streaming thread. Readers: the GUI thread.
extern uchar* g_pcFrameBuffer[2];
// Back buffer; only the streaming thread that publishes moves it.
extern std::atomic<quint8> g_fbInIdx;
// Front buffer, the newest whole frame; changed under the slot lock.
extern std::atomic<quint8> g_fbOutIdx;
// Set when a frame has been published; the frame tick clears it.
extern std::atomic<bool> g_InputFrameReady;

void allocateFrameSlots();

// Streaming thread: copies one frame into the back buffer and makes it the
// newest. `bytes` beyond kFrameBytes are ignored, fewer leave the rest black.
void publishFrame(const uchar* data, qsizetype bytes);

// GUI thread: a copy of the newest frame as a 720 x 576 RGB16 image (null
// before the slots are allocated).
QImage copyNewestFrame();

// The section of a frame that digital zoom step `zoomStep` (0 to 10) shows:
// 1.0 - step x 0.0555 of each side, centred (step 10: 320 x 256 at 200, 160).
QRect zoomWindow(int zoomStep);
