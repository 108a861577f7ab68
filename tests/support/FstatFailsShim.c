/* Preloaded into a program under test (LD_PRELOAD) to make the status of
 * one open file unreadable, as on a failing disk or network file system:
 * fstat on a descriptor of the file named by VELMORA_FSTAT_FAILS fails
 * with EIO; every other call goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*fstat_fn)(int, struct stat *);

static int names_failing_file(int fd)
{
    const char *failing = getenv("VELMORA_FSTAT_FAILS");
    if (!failing || !*failing)
        return 0;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, failing) == 0;
}

int fstat(int fd, struct stat *st)
{
    static fstat_fn real = NULL;
    const int saved = errno;
    if (names_failing_file(fd)) {
        errno = EIO;
        return -1;
    }
    errno = saved;
    if (!real)
        real = (fstat_fn)dlsym(RTLD_NEXT, "fstat");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, st);
}
