/* Loaded into the filter application by a test (LD_PRELOAD), it stands in
 * for a mailbox folder with little room left: every reservation of file
 * storage that reaches beyond VELMORA_NOSPACE_ABOVE bytes of its file fails
 * with ENOSPC, as it does on a full file system; smaller ones are made. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    const char *above = getenv("VELMORA_NOSPACE_ABOVE");
    if (above && (long long)offset + (long long)len > atoll(above)) {
        errno = ENOSPC;
        return -1;
    }
    return (int)syscall(SYS_fallocate, fd, mode, offset, len);
}

int fallocate64(int fd, int mode, off_t offset, off_t len)
{
    return fallocate(fd, mode, offset, len);
}
