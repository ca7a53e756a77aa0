/*
 * Supplies GStreamer memory whose large blocks go round in a cycle instead of returning to malloc
 * after each use. GStreamer calls the allocator through the functions set in the class and
 * instance initialisers: allocation asks the recycler for a block of exactly the needed size, and
 * freeing hands the block back. The recycler, one per allocator, is shared by all threads, and its
 * list and byte count change only under its lock. Shares and copies are built on the same memory
 * record, but only a record that owns a block returns one.
 */
#include "framememory.h"

#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

constexpr auto kMemoryType = "KolvaFrameMemory";

// The byte count is the full size asked of malloc, alignment slack included, because takeBlock
// compares it for equality.
struct IdleBlock {
    guint8* block;
    gsize bytes;
};

// Idle blocks, the oldest first.
struct Recycler {
    std::mutex lock;
    std::deque<IdleBlock> idle;
    // Equals the sum of the sizes in `idle`; whoever adds or removes a block must adjust both
    // under the lock.
    std::size_t idleBytes = 0;
};

// A block of its own, or a share of another memory's block (block null).
struct FrameMemory {
    // Must stay the first member: GStreamer only sees a GstMemory pointer, and frameMemory casts
    // it back to the whole record.
    GstMemory memory;
    guint8* data;  // the first of the memory's maxsize bytes
    guint8* block;
    gsize blockBytes;
};

FrameMemory* frameMemory(GstMemory* memory)
{
    return reinterpret_cast<FrameMemory*>(memory);
}

}  // namespace

struct KolvaFrameAllocator {
    GstAllocator parent;
    // Held by pointer because GObject hands out zeroed instance memory and runs no C++
    // constructors; init creates it and finalize deletes it.
    Recycler* recycler;
};
struct KolvaFrameAllocatorClass {
    GstAllocatorClass parent_class;
};

G_DEFINE_TYPE(KolvaFrameAllocator, kolva_frame_allocator, GST_TYPE_ALLOCATOR)

namespace {

Recycler& recyclerOf(GstAllocator* allocator)
{
    return *G_TYPE_CHECK_INSTANCE_CAST(allocator, kolva_frame_allocator_get_type(), KolvaFrameAllocator)->recycler;
}

// Returns null when malloc fails. A reused block still holds the bytes of its previous use.
guint8* takeBlock(Recycler& recycler, gsize bytes)
{
    if (bytes >= platform::kReusedBlockMinimum) {
        const std::lock_guard<std::mutex> locked(recycler.lock);
        // The newest block of the size: the likeliest to be still in cache.
        for (auto idle = recycler.idle.rbegin(); idle != recycler.idle.rend(); ++idle) {
            if (idle->bytes == bytes) {
                guint8* block = idle->block;
                recycler.idleBytes -= bytes;
                // A reverse iterator's base() lies one element further on, so the next iterator's
                // base() is the element just found.
                recycler.idle.erase(std::next(idle).base());
                return block;
            }
        }
    }
    return static_cast<guint8*>(g_try_malloc(bytes));
}

// Takes ownership of the block. Small blocks are never looked up by takeBlock, and one above the
// limit could not stay, so both go straight to free.
void giveBack(Recycler& recycler, guint8* block, gsize bytes)
{
    if (bytes < platform::kReusedBlockMinimum || bytes > platform::kIdleFrameMemoryLimit) {
        g_free(block);
        return;
    }
    // Evicted blocks are gathered here and freed after the lock is released, so that other threads
    // need not wait for free.
    std::vector<guint8*> evicted;
    {
        const std::lock_guard<std::mutex> locked(recycler.lock);
        recycler.idle.push_back({block, bytes});
        recycler.idleBytes += bytes;
        // Three blocks of 1,658,895 bytes make 4,976,685, above the limit of 4,194,304; dropping
        // the oldest leaves 3,317,790. The block just added fits the limit by itself, so it
        // survives and the list never runs empty here.
        while (recycler.idleBytes > platform::kIdleFrameMemoryLimit) {
            evicted.push_back(recycler.idle.front().block);
            recycler.idleBytes -= recycler.idle.front().bytes;
            recycler.idle.pop_front();
        }
    }
    for (guint8* old : evicted)
        g_free(old);
}

GstMemory* allocate(GstAllocator* allocator, gsize size, GstAllocationParams* params)
{
    // `align` is a mask: 7 asks for 8-byte alignment.
    const gsize align = params->align | gst_memory_alignment;
    const gsize maxsize = params->prefix + size + params->padding;
    // The extra `align` bytes leave room to move the start up to a boundary: 622,080 bytes with a
    // mask of 15 need a block of 622,095.
    const gsize blockBytes = maxsize + align;
    guint8* block = takeBlock(recyclerOf(allocator), blockBytes);
    if (!block)
        return nullptr;
    auto* memory = g_new0(FrameMemory, 1);
    memory->block = block;
    memory->blockBytes = blockBytes;
    // Rounds up to the boundary: with a mask of 15, a block at 0x1008 gives data at 0x1010. The
    // unrounded address stays in `block`, since that is the one to free.
    memory->data = reinterpret_cast<guint8*>((reinterpret_cast<guintptr>(block) + align) & ~guintptr(align));
    gst_memory_init(&memory->memory, GstMemoryFlags(params->flags), allocator, nullptr, maxsize, align,
                    params->prefix, size);
    // Zeroing has to be explicit, as neither malloc nor a reused block delivers cleared bytes.
    if (params->prefix && (params->flags & GST_MEMORY_FLAG_ZERO_PREFIXED))
        std::memset(memory->data, 0, params->prefix);
    if (params->padding && (params->flags & GST_MEMORY_FLAG_ZERO_PADDED))
        std::memset(memory->data + params->prefix + size, 0, params->padding);
    return &memory->memory;
}

void release(GstAllocator* allocator, GstMemory* memory)
{
    FrameMemory* frame = frameMemory(memory);
    // A share has no block; GStreamer drops its reference to the parent, whose own release returns
    // the bytes.
    if (frame->block)
        giveBack(recyclerOf(allocator), frame->block, frame->blockBytes);
    g_free(frame);
}

// Returns the start of the memory without its offset, which GStreamer adds itself.
gpointer map(GstMemory* memory, gsize, GstMapFlags)
{
    return frameMemory(memory)->data;
}

void unmap(GstMemory*) {}

GstMemory* copy(GstMemory* memory, gssize offset, gssize size)
{
    // A size of -1 means up to the end: 1,000 bytes from offset 200 copy 800, and an offset at or
    // past the end copies none.
    if (size == -1)
        size = memory->size > gsize(offset) ? gssize(memory->size - offset) : 0;
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.align = memory->align;
    GstMemory* copied = allocate(memory->allocator, gsize(size), &params);
    if (copied)
        std::memcpy(frameMemory(copied)->data, frameMemory(memory)->data + memory->offset + offset, gsize(size));
    return copied;
}

GstMemory* share(GstMemory* memory, gssize offset, gssize size)
{
    // A share of a share hangs on the original owner, so parents are never more than one level
    // deep. Offsets add up instead: sharing from 100 in a memory whose offset is 16 gives 116.
    GstMemory* parent = memory->parent ? memory->parent : memory;
    if (size == -1)
        size = gssize(memory->size) - offset;
    auto* shared = g_new0(FrameMemory, 1);
    shared->data = frameMemory(memory)->data;
    // A share is read-only: writing to it would change its parent's bytes.
    gst_memory_init(&shared->memory,
                    GstMemoryFlags(GST_MINI_OBJECT_FLAGS(parent) | GST_MINI_OBJECT_FLAG_LOCK_READONLY),
                    memory->allocator, parent, memory->maxsize, memory->align, memory->offset + offset, gsize(size));
    return &shared->memory;
}

// True when the second memory's bytes begin right where the first's end, so both can be merged
// without copying; `offset` receives the first's position within its parent.
gboolean isSpan(GstMemory* first, GstMemory* second, gsize* offset)
{
    if (offset)
        *offset = first->offset - (first->parent ? first->parent->offset : 0);
    return frameMemory(first)->data + first->offset + first->size == frameMemory(second)->data + second->offset;
}

// Needs no lock: each memory holds a reference to its allocator, so none is left in use by now.
// The list holds bare pointers, so its blocks are freed before it.
void finalize(GObject* object)
{
    Recycler* recycler = G_TYPE_CHECK_INSTANCE_CAST(object, kolva_frame_allocator_get_type(), KolvaFrameAllocator)->recycler;
    for (const IdleBlock& idle : recycler->idle)
        g_free(idle.block);
    delete recycler;
    G_OBJECT_CLASS(kolva_frame_allocator_parent_class)->finalize(object);
}

}  // namespace

static void kolva_frame_allocator_init(KolvaFrameAllocator* self)
{
    self->recycler = new Recycler;
    GstAllocator* allocator = GST_ALLOCATOR(self);
    allocator->mem_type = kMemoryType;
    allocator->mem_map = map;
    allocator->mem_unmap = unmap;
    allocator->mem_copy = copy;
    allocator->mem_share = share;
    allocator->mem_is_span = isSpan;
    // Held by GStreamer until the process ends.
    GST_OBJECT_FLAG_SET(self, GST_OBJECT_FLAG_MAY_BE_LEAKED);
}

static void kolva_frame_allocator_class_init(KolvaFrameAllocatorClass* klass)
{
    GST_ALLOCATOR_CLASS(klass)->alloc = allocate;
    GST_ALLOCATOR_CLASS(klass)->free = release;
    G_OBJECT_CLASS(klass)->finalize = finalize;
}

namespace platform {

GstAllocator* recyclingFrameAllocator()
{
    static GstAllocator* const allocator = [] {
        auto* created = GST_ALLOCATOR(g_object_new(kolva_frame_allocator_get_type(), nullptr));
        // Turns the floating reference of a new object into one the static pointer owns.
        gst_object_ref_sink(created);
        return created;
    }();
    return allocator;
}

void useRecyclingFrameMemory()
{
    static const bool installed = [] {
        GstAllocator* allocator = recyclingFrameAllocator();
        // Registering and setting the default each take over a reference, so each is given its
        // own.
        gst_allocator_register(kMemoryType, GST_ALLOCATOR(gst_object_ref(allocator)));
        gst_allocator_set_default(GST_ALLOCATOR(gst_object_ref(allocator)));
        return true;
    }();
    (void)installed;
}

std::size_t idleFrameMemoryBytes()
{
    Recycler& recycler = recyclerOf(recyclingFrameAllocator());
    const std::lock_guard<std::mutex> locked(recycler.lock);
    return recycler.idleBytes;
}

}  // namespace platform
