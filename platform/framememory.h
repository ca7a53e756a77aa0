#pragma once
// Memory for the pipelines' buffers that keeps frame-sized blocks for reuse.
//
// Frames are allocated and freed 40 times a second while recording (the
// camera's buffers and the writable copy each burnt-in text needs). The
// application maps every block that big afresh (see main), so each new frame
// would fault in its pages again; this allocator hands a freed frame's block
// to the next frame of the same size instead. It keeps a few idle blocks only,
// so a pipeline that stops gives its memory back up to that bound.

#include <gst/gst.h>

#include <cstddef>

namespace platform {

// Blocks at least this big are kept for reuse; smaller ones are left to malloc.
inline constexpr std::size_t kReusedBlockMinimum = 64 * 1024;
// Idle blocks kept for reuse, at most this many bytes in all.
inline constexpr std::size_t kIdleFrameMemoryLimit = 4 * 1024 * 1024;

// Makes the recycling allocator GStreamer's default, once after gst_init().
void useRecyclingFrameMemory();

// The recycling allocator (created on first use); owned by GStreamer's registry.
GstAllocator* recyclingFrameAllocator();

// Bytes of idle blocks the allocator keeps at the moment.
std::size_t idleFrameMemoryBytes();

}  // namespace platform
