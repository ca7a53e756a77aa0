#pragma once
// The frame slots: the newest camera or playback frame, 720 x 576 32-bit RGB
// (GStreamer's BGRx, QImage::Format_RGB32: 2,880 bytes a row, no padding),
// which Qt copies into the window's backing store without a conversion,
// handed from a streaming thread to the GUI thread. Three buffers take turns:
// the writer fills its back buffer without a lock and then swaps it with the
// front one (the newest whole frame) under a short lock; the GUI thread takes
// the front one by swapping it with the buffer it took before, so the frame it
// shows is never copied and never written while it holds it, and a reader that
// copies copies the newest frame under the same lock.

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <atomic>
#include <bit>

constexpr int kFrameWidth = 720;
constexpr int kFrameHeight = 576;
constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 4;

// The appsinks ask for BGRx: bytes blue, green, red, unused.
static_assert(std::endian::native == std::endian::little, "BGRx is QImage::Format_RGB32 on a little-endian CPU only");

// Set when a frame has been published; the frame tick clears it.
extern std::atomic<bool> g_InputFrameReady;

// Allocated by the main window before the pipelines start, black.
void allocateFrameSlots();

// Streaming thread (one at a time): copies one frame into the back buffer and
// makes it the newest. `bytes` beyond kFrameBytes are ignored, fewer leave the
// rest black.
void publishFrame(const uchar* data, qsizetype bytes);

// GUI thread: a copy of the newest frame as a 720 x 576 RGB32 image (null
// before the slots are allocated).
QImage copyNewestFrame();

// GUI thread: the newest frame as a 720 x 576 RGB32 image over the slot's own
// buffer, not copied. It stays unchanged until the next call, which gives the
// buffer back to the writer: no image of an earlier call may be used after it.
// Null before the slots are allocated.
QImage takeNewestFrame();

// The section of a frame that digital zoom step `zoomStep` (0 to 10) shows:
// 1.0 - step x 0.0555 of each side, centred (step 10: 320 x 256 at 200, 160).
QRect zoomWindow(int zoomStep);
