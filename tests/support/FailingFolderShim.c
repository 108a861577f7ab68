/* Preloaded into programs under test (LD_PRELOAD): a mailbox folder whose
 * file system fails in the middle of a run, as one shut down under the link
 * or one that has no block left even for a header page. Nothing fails until
 * a program writes a large message into a chosen file; from that write on
 * the folder has failed:
 *   VELMORA_FAILING_FOLDER_PROGRAM  the program in which anything fails (the
 *                                   name of its executable); unset: any
 *   VELMORA_FAILING_FOLDER_SUFFIX   the files: those whose path ends so
 *   VELMORA_FAILING_FOLDER_FROM     bytes of the first write that fails
 *   VELMORA_FAILING_FOLDER_ERRNO    the error of every write on those files
 *                                   from then on ("EIO", "ENOSPC"); or
 *                                   "HEADER": that write goes through, and
 *                                   then every store the kernel makes into a
 *                                   mapped file for the program (a counter
 *                                   post, the shutdown flag) fails with
 *                                   EFAULT, as for a page without a block
 * Every other call goes through. */
#define _GNU_SOURCE
#include "ShimFiles.h"

#include <dlfcn.h>
#include <errno.h>
#include <linux/futex.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static volatile int failed; /* the folder has failed */

static const char *env(const char *name)
{
    const char *v = getenv(name);
    return v && *v ? v : NULL;
}

/* Whether this program is the one in which things fail. */
static int chosen_program(void)
{
    const char *want = env("VELMORA_FAILING_FOLDER_PROGRAM");
    if (!want)
        return 1;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return 0;
    exe[n] = '\0';
    const char *base = strrchr(exe, '/');
    return strcmp(base ? base + 1 : exe, want) == 0;
}

/* Whether `fd` is open on one of the chosen files. */
static int chosen_file(int fd)
{
    const char *suffix = env("VELMORA_FAILING_FOLDER_SUFFIX");
    if (!suffix)
        return 0;
    char target[4096];
    const ssize_t n = shim_path_of(fd, target, sizeof target);
    if (n < 0)
        return 0;
    const size_t len = strlen(suffix);
    return (size_t)n >= len && strcmp(target + n - len, suffix) == 0;
}

static int header_mode(void)
{
    const char *how = env("VELMORA_FAILING_FOLDER_ERRNO");
    return how && strcmp(how, "HEADER") == 0;
}

static int write_error(void)
{
    const char *how = env("VELMORA_FAILING_FOLDER_ERRNO");
    if (how && strcmp(how, "ENOSPC") == 0)
        return ENOSPC;
    return EIO;
}

/* Whether a write of `len` bytes on `fd` fails (errno set then). */
static int write_fails(int fd, long long len)
{
    const int saved = errno;
    int fails = 0;
    if (chosen_program() && chosen_file(fd)) {
        const char *from = env("VELMORA_FAILING_FOLDER_FROM");
        if (!failed && from && len >= atoll(from)) {
            failed = 1;
            if (header_mode()) {
                errno = saved;
                return 0; /* this write goes; the header's next store does not */
            }
        }
        fails = failed && !header_mode();
    }
    errno = fails ? write_error() : saved;
    return fails;
}

static long long total(const struct iovec *iov, int count)
{
    long long len = 0;
    for (int i = 0; i < count; ++i)
        len += (long long)iov[i].iov_len;
    return len;
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset)
{
    if (write_fails(fd, total(iov, count)))
        return -1;
    return syscall(SYS_pwritev, fd, iov, count, (long)offset, 0L);
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off_t offset)
{
    return pwritev(fd, iov, count, offset);
}

ssize_t pwrite(int fd, const void *data, size_t len, off_t offset)
{
    if (write_fails(fd, (long long)len))
        return -1;
    return syscall(SYS_pwrite64, fd, data, len, (long)offset);
}

ssize_t pwrite64(int fd, const void *data, size_t len, off_t offset)
{
    return pwrite(fd, data, len, offset);
}

typedef long (*syscall_fn)(long, ...);

long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_futex && failed && header_mode() && (a[1] & FUTEX_CMD_MASK) == FUTEX_WAKE_OP) {
        errno = EFAULT;
        return -1;
    }
    static syscall_fn real;
    if (!real)
        real = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
