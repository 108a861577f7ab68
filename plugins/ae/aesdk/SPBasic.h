/*
 * The basic suite through which an effect acquires and releases every other
 * host suite by name and version.
 */
#ifndef VELMORA_AE_SPBASIC_H
#define VELMORA_AE_SPBASIC_H

#include "AETypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SPErr;
typedef int SPBoolean;

#define kSPNoError 0
#define kSPSuiteNotFoundError ((SPErr)0x53214E66) /* 'S!Nf' */
#define kSPOutOfMemoryError ((SPErr)-108)
#define kSPBadParameterError ((SPErr)0x50617221) /* 'Par!' */

#define kSPBasicSuite "SP Basic Suite"
#define kSPBasicSuiteVersion 4

typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char *name, int32_t version, const void **suite);
    SPErr (*ReleaseSuite)(const char *name, int32_t version);
    SPBoolean (*IsEqual)(const char *token1, const char *token2);
    SPErr (*AllocateBlock)(size_t size, void **block);
    SPErr (*FreeBlock)(void *block);
    SPErr (*ReallocateBlock)(void *block, size_t newSize, void **newblock);
    SPErr (*Undefined)(void);
} SPBasicSuite;

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_AE_SPBASIC_H */
