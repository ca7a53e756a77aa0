#include "heapinuse.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOLVA_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVA_SANITIZER_HEAP 1
#endif
#endif

#ifdef KOLVA_SANITIZER_HEAP
#include <cstddef>
// The sanitizer runtime's own count; declared here because not every
// compiler installs the sanitizers' headers.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

quint64 heapInUse()
{
#ifdef KOLVA_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    // Chunks in use in the arenas plus the blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
