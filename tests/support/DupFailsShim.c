/* Preloaded into a program under test (LD_PRELOAD) to make a copy of its
 * standard error fail as it does when the process has no descriptor left:
 * with VELMORA_DUP_FAILS set, dup(2) fails with EMFILE; every other call
 * goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*dup_fn)(int);

int dup(int fd)
{
    static dup_fn real = NULL;
    if (fd == STDERR_FILENO && getenv("VELMORA_DUP_FAILS")) {
        errno = EMFILE;
        return -1;
    }
    if (!real)
        real = (dup_fn)dlsym(RTLD_NEXT, "dup");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}
