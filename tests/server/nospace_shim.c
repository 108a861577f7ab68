/* Loaded into the filter application by a test (LD_PRELOAD), it stands in
 * for a mailbox folder with little room left: every reservation of file
 * storage, and every positioned write, that reaches beyond
 * VELMORA_NOSPACE_ABOVE bytes of its file fails with ENOSPC, as it does on
 * a full file system; smaller ones are made. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int beyond(long long offset, long long len)
{
    const char *above = getenv("VELMORA_NOSPACE_ABOVE");
    return above && offset + len > atoll(above);
}

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    if (beyond(offset, len)) {
        errno = ENOSPC;
        return -1;
    }
    return (int)syscall(SYS_fallocate, fd, mode, offset, len);
}

int fallocate64(int fd, int mode, off_t offset, off_t len)
{
    return fallocate(fd, mode, offset, len);
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    long long len = 0;
    for (int i = 0; i < count; ++i)
        len += (long long)iov[i].iov_len;
    if (beyond(offset, len)) {
        errno = ENOSPC;
        return -1;
    }
    return syscall(SYS_pwritev, fd, iov, count, (long)offset, 0L);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off_t offset)
{
    return pwritev(fd, iov, count, offset);
}
