/*
 * The OpenFX interact suite, version 1: custom drawing in the host's
 * viewers and parameter panels.
 */
#ifndef VELMORA_OFX_INTERACT_H
#define VELMORA_OFX_INTERACT_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxInteractSuite "OfxInteractSuite"

typedef struct OfxInteract *OfxInteractHandle;

typedef struct OfxInteractSuiteV1 {
    OfxStatus (*interactSwapBuffers)(OfxInteractHandle interactInstance);
    OfxStatus (*interactRedraw)(OfxInteractHandle interactInstance);
    OfxStatus (*interactGetPropertySet)(OfxInteractHandle interactInstance, OfxPropertySetHandle *property);
} OfxInteractSuiteV1;

#if defined(__LP64__) || defined(_WIN64)
VELMORA_OFX_ASSERT(sizeof(OfxInteractSuiteV1) == 3 * 8, "interact suite has three entries");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_INTERACT_H */
