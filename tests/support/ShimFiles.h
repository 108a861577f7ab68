/* Shared by the shims preloaded into programs under test: which file a
 * descriptor is open on. */
#pragma once

#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

/* The path of the file open at `fd` into `target` (`size` bytes, ended
 * with a zero); its length, or -1 when it cannot be read. errno may
 * change. */
static inline ssize_t shim_path_of(int fd, char *target, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, size - 1);
    if (n < 0)
        return -1;
    target[n] = '\0';
    return n;
}
