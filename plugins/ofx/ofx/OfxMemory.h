/*
 * The OpenFX memory suite, version 1: general-purpose memory from the
 * host's own pools.
 */
#ifndef VELMORA_OFX_MEMORY_H
#define VELMORA_OFX_MEMORY_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
    OfxStatus (*memoryAlloc)(void *handle, size_t nBytes, void **allocatedData);
    OfxStatus (*memoryFree)(void *allocatedData);
} OfxMemorySuiteV1;

#if defined(__LP64__) || defined(_WIN64)
VELMORA_OFX_ASSERT(sizeof(OfxMemorySuiteV1) == 2 * 8, "memory suite has two entries");
VELMORA_OFX_ASSERT(offsetof(OfxMemorySuiteV1, memoryFree) == 8, "memoryFree");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_MEMORY_H */
