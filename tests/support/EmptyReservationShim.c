/* Preloaded into programs under test (LD_PRELOAD): a file system that
 * promises room it does not keep, as a copy-on-write one does (every store
 * needs a new block, whatever was reserved) or one that takes a reservation
 * it cannot make for one made. fallocate() that reserves (mode 0) says yes
 * and does nothing; every other call goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

typedef int (*fallocate_fn)(int, int, off_t, off_t);

static int pass(const char *name, int fd, int mode, off_t offset, off_t len)
{
    fallocate_fn real = (fallocate_fn)dlsym(RTLD_NEXT, name);
    return real ? real(fd, mode, offset, len) : -1;
}

int fallocate(int fd, int mode, off_t offset, off_t len)
{
    if (mode == 0)
        return 0;
    return pass("fallocate", fd, mode, offset, len);
}

int fallocate64(int fd, int mode, off_t offset, off_t len)
{
    if (mode == 0)
        return 0;
    return pass("fallocate64", fd, mode, offset, len);
}
