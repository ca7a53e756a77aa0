// Test set-up only, never part of the product. Under qemu-user, Qt's process
// launcher finds pidfds supported (its waitid(P_PIDFD) probe reaches the
// host's kernel) and then has its clone(CLONE_PIDFD) refused by qemu, so no
// command can start. Preloaded into the application under test, this makes
// the probe fail: Qt then forks as it does on a kernel without pidfds.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>

#define KOLVA_P_PIDFD 3

long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long argument[6];
    for (int i = 0; i < 6; ++i)
        argument[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && argument[0] == KOLVA_P_PIDFD) {
        errno = EINVAL;
        return -1;
    }
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
}

// The commands the application runs are host programs: they must not
// inherit a preload of the target's architecture.
__attribute__((constructor)) static void leaveChildrenAlone(void)
{
    unsetenv("LD_PRELOAD");
}
