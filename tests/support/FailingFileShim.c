/* Preloaded into a program under test (LD_PRELOAD) to make calls on one
 * file fail with EIO, as on a failing disk or a network file system that
 * reports a lost write only at the flush or the close:
 *   VELMORA_FAILING_FILE   the file's path, or, ending in '*', every file
 *                          whose path begins with what precedes the '*'
 *                          (a temporary file with a random end)
 *   VELMORA_FAILING_CALLS  which calls fail on it, separated by commas:
 *                          fstat, fsync, close, pwritev
 *   VELMORA_FAILING_FROM_BYTES  a pwritev of fewer bytes goes through (a
 *                          disk that fails under a large write); unset or
 *                          0: every one fails
 * A close that fails has still released the descriptor, as the system's
 * does. Every other call, and every call on any other file, goes through. */
#define _GNU_SOURCE
#include "ShimFiles.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

typedef int (*fstat_fn)(int, struct stat *);
typedef int (*fd_fn)(int);
typedef ssize_t (*pwritev_fn)(int, const struct iovec *, int, off_t);

/* The next definition of `name` (the system's), looked up once into
 * `*cache`; NULL with errno ENOSYS when there is none. */
static void *next_definition(const char *name, void **cache)
{
    if (!*cache)
        *cache = dlsym(RTLD_NEXT, name);
    if (!*cache)
        errno = ENOSYS;
    return *cache;
}

/* Whether `call` is among the failing calls. */
static int call_fails(const char *call)
{
    const char *calls = getenv("VELMORA_FAILING_CALLS");
    const size_t n = strlen(call);
    while (calls && *calls) {
        const char *end = strchr(calls, ',');
        const size_t len = end ? (size_t)(end - calls) : strlen(calls);
        if (len == n && strncmp(calls, call, n) == 0)
            return 1;
        calls = end ? end + 1 : NULL;
    }
    return 0;
}

/* Whether `fd` is open on the failing file. */
static int names_failing_file(int fd)
{
    const char *failing = getenv("VELMORA_FAILING_FILE");
    if (!failing || !*failing)
        return 0;
    char target[4096];
    if (shim_path_of(fd, target, sizeof target) < 0)
        return 0;
    const size_t len = strlen(failing);
    if (failing[len - 1] == '*')
        return strncmp(target, failing, len - 1) == 0;
    return strcmp(target, failing) == 0;
}

/* Whether `call` on `fd` is to fail; errno is left as it was. */
static int fails(const char *call, int fd)
{
    const int saved = errno;
    const int failing = call_fails(call) && names_failing_file(fd);
    errno = saved;
    return failing;
}

int fstat(int fd, struct stat *st)
{
    static void *real;
    if (fails("fstat", fd)) {
        errno = EIO;
        return -1;
    }
    const fstat_fn next = (fstat_fn)next_definition("fstat", &real);
    return next ? next(fd, st) : -1;
}

int fsync(int fd)
{
    static void *real;
    if (fails("fsync", fd)) {
        errno = EIO;
        return -1;
    }
    const fd_fn next = (fd_fn)next_definition("fsync", &real);
    return next ? next(fd) : -1;
}

int close(int fd)
{
    static void *real;
    const int failing = fails("close", fd);
    const fd_fn next = (fd_fn)next_definition("close", &real);
    const int result = next ? next(fd) : -1;
    if (failing && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

/* Whether a pwritev of `iov` on `fd` is to fail. */
static int write_fails(int fd, const struct iovec *iov, int count)
{
    if (!fails("pwritev", fd))
        return 0;
    const char *from = getenv("VELMORA_FAILING_FROM_BYTES");
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += iov[i].iov_len;
    return !from || bytes >= strtoull(from, NULL, 10);
}

/* A program built with _FILE_OFFSET_BITS=64 may call the second name; both
 * go to the same check. */
static ssize_t pass_write(const char *name, void **cache, int fd, const struct iovec *iov, int count, off_t offset)
{
    if (write_fails(fd, iov, count)) {
        errno = EIO;
        return -1;
    }
    const pwritev_fn next = (pwritev_fn)next_definition(name, cache);
    return next ? next(fd, iov, count, offset) : -1;
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    static void *real;
    return pass_write("pwritev", &real, fd, iov, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off_t offset)
{
    static void *real;
    return pass_write("pwritev64", &real, fd, iov, count, offset);
}
