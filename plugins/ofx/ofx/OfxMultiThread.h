/*
 * The OpenFX multi-thread suite, version 1: host-spawned worker threads
 * and host mutexes.
 */
#ifndef VELMORA_OFX_MULTI_THREAD_H
#define VELMORA_OFX_MULTI_THREAD_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name a plug-in hands the host when it asks for this suite; the table it gets back is read
   with the layout below. */
#define kOfxMultiThreadSuite "OfxMultiThreadSuite"

/* The struct behind the handle is never defined here, so a plug-in can only pass the handle back
   to the mutex entries. */
typedef struct OfxMutex *OfxMutexHandle;

/* Called once in each spawned thread with its index and the thread count. */
typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadMax, void *customArg);

/* Entries are reached by their position in the table, so an entry must never be moved, removed or
   inserted between others. */
typedef struct OfxMultiThreadSuiteV1 {
    OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void *customArg);
    OfxStatus (*multiThreadNumCPUs)(unsigned int *nCPUs);
    OfxStatus (*multiThreadIndex)(unsigned int *threadIndex);
    /* This entry alone returns a plain int instead of an OfxStatus, so its result is read as true
       or false, not as a status code. */
    int (*multiThreadIsSpawnedThread)(void);
    OfxStatus (*mutexCreate)(OfxMutexHandle *mutex, int lockCount);
    OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
    OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
    OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
    OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;

#if defined(__LP64__) || defined(_WIN64)
/* Each function pointer takes 8 bytes on a 64-bit target, so nine entries give 72 bytes with no
   padding. */
VELMORA_OFX_ASSERT(sizeof(OfxMultiThreadSuiteV1) == 9 * 8, "multi-thread suite has nine entries");
VELMORA_OFX_ASSERT(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 3 * 8, "multiThreadIsSpawnedThread");
/* mutexCreate is the fifth entry, so it starts at 4 * 8 = 32 bytes. */
VELMORA_OFX_ASSERT(offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 4 * 8, "mutexCreate");
VELMORA_OFX_ASSERT(offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 8 * 8, "mutexTryLock");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_MULTI_THREAD_H */
