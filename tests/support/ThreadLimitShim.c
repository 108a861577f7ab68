/* Preloaded into a program under test (LD_PRELOAD) to make thread creation
 * fail as it does when memory or the thread limit runs out: the first
 * VELMORA_THREADS_LEFT calls of pthread_create start their threads, every
 * later one fails with EAGAIN and starts nothing. Without the variable
 * every call goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

typedef int (*create_fn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

static long left_to_start(void)
{
    static long left = -2; /* -2: not read yet; -1: no limit */
    if (__atomic_load_n(&left, __ATOMIC_ACQUIRE) == -2) {
        const char *text = getenv("VELMORA_THREADS_LEFT");
        const long n = text && *text ? strtol(text, NULL, 10) : -1;
        long unread = -2;
        __atomic_compare_exchange_n(&left, &unread, n < 0 ? -1 : n, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
    return __atomic_load_n(&left, __ATOMIC_ACQUIRE);
}

static int take_one(void)
{
    static long started = 0;
    const long limit = left_to_start();
    if (limit < 0)
        return 1;
    return __atomic_fetch_add(&started, 1, __ATOMIC_ACQ_REL) < limit;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    static create_fn real = NULL;
    if (!real)
        real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    if (!real || !take_one())
        return EAGAIN;
    return real(thread, attr, start, arg);
}
