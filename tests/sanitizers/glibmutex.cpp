// Built into every test of a thread-sanitizer build. GLib's GMutex and GCond
// are bare futexes that the sanitizer cannot follow, so it would report every
// object handed between threads under a GStreamer object lock as a race. Calls
// to them from outside GLib (our code, GStreamer, GObject) resolve to these,
// which tell the sanitizer what each call acquires and releases.

#include <glib.h>
#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

namespace {

// GLib's own definition of `name`.
template <typename Function>
Function glibs(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void g_mutex_lock(GMutex* mutex)
{
    static const auto lock = glibs<void (*)(GMutex*)>("g_mutex_lock");
    lock(mutex);
    __tsan_acquire(mutex);
}

gboolean g_mutex_trylock(GMutex* mutex)
{
    static const auto trylock = glibs<gboolean (*)(GMutex*)>("g_mutex_trylock");
    if (!trylock(mutex))
        return FALSE;
    __tsan_acquire(mutex);
    return TRUE;
}

void g_mutex_unlock(GMutex* mutex)
{
    static const auto unlock = glibs<void (*)(GMutex*)>("g_mutex_unlock");
    __tsan_release(mutex);
    unlock(mutex);
}

// A wait gives the mutex up and takes it back inside GLib.
void g_cond_wait(GCond* cond, GMutex* mutex)
{
    static const auto wait = glibs<void (*)(GCond*, GMutex*)>("g_cond_wait");
    __tsan_release(mutex);
    wait(cond, mutex);
    __tsan_acquire(mutex);
}

gboolean g_cond_wait_until(GCond* cond, GMutex* mutex, gint64 endTime)
{
    static const auto waitUntil = glibs<gboolean (*)(GCond*, GMutex*, gint64)>("g_cond_wait_until");
    __tsan_release(mutex);
    const gboolean signalled = waitUntil(cond, mutex, endTime);
    __tsan_acquire(mutex);
    return signalled;
}

}  // extern "C"
