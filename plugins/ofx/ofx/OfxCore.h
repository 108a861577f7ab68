/*
 * Core declarations of the OpenFX plug-in interface, version 1.
 *
 * Hosts load the plug-in binary and talk to it through these records and
 * C function tables, so every type here must keep the exact size, field
 * order and calling convention that hosts were built with. The layout of
 * each record is pinned below for 64-bit targets.
 *
 * This header (like its siblings in this folder) is valid C and C++.
 */
#ifndef VELMORA_OFX_CORE_H
#define VELMORA_OFX_CORE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Compile-time layout checks usable from C and C++ alike. */
#ifdef __cplusplus
#define VELMORA_OFX_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VELMORA_OFX_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Symbols a host looks up in the binary must keep their C names and stay
 * visible even when everything else is hidden. */
#ifdef __cplusplus
#define OfxExport extern "C" __attribute__((visibility("default")))
#else
#define OfxExport extern __attribute__((visibility("default")))
#endif

/* ---- Opaque handles ---------------------------------------------------- */

/* A blind handle to a set of named properties owned by the host. */
typedef struct OfxPropertySetStruct *OfxPropertySetHandle;

/* ---- Basic value types ------------------------------------------------- */

typedef int OfxStatus;
typedef double OfxTime;

typedef struct OfxRangeI {
    int min, max;
} OfxRangeI;

typedef struct OfxRangeD {
    double min, max;
} OfxRangeD;

typedef struct OfxPointI {
    int x, y;
} OfxPointI;

typedef struct OfxPointD {
    double x, y;
} OfxPointD;

/* Integer rectangle: (x1, y1) inclusive lower-left, (x2, y2) exclusive
 * upper-right. */
typedef struct OfxRectI {
    int x1, y1, x2, y2;
} OfxRectI;

typedef struct OfxRectD {
    double x1, y1, x2, y2;
} OfxRectD;

typedef struct OfxYUVAColourB {
    unsigned char y, u, v, a;
} OfxYUVAColourB;

typedef struct OfxRGBAColourB {
    unsigned char r, g, b, a;
} OfxRGBAColourB;

typedef struct OfxRGBAColourS {
    unsigned short r, g, b, a;
} OfxRGBAColourS;

typedef struct OfxRGBAColourF {
    float r, g, b, a;
} OfxRGBAColourF;

typedef struct OfxRGBAColourD {
    double r, g, b, a;
} OfxRGBAColourD;

typedef struct OfxRGBColourB {
    unsigned char r, g, b;
} OfxRGBColourB;

typedef struct OfxRGBColourS {
    unsigned short r, g, b;
} OfxRGBColourS;

typedef struct OfxRGBColourF {
    float r, g, b;
} OfxRGBColourF;

typedef struct OfxRGBColourD {
    double r, g, b;
} OfxRGBColourD;

/* Sentinels for unbounded integer and double ranges. */
#define kOfxFlagInfiniteMax 2147483647
#define kOfxFlagInfiniteMin (-kOfxFlagInfiniteMax - 1)

/* ---- Host and plug-in records ----------------------------------------- */

/* What the host hands to a plug-in's setHost: its own property set and the
 * function that gives out suites by name and version (null when absent). */
typedef struct OfxHost {
    OfxPropertySetHandle host;
    const void *(*fetchSuite)(OfxPropertySetHandle host, const char *suiteName, int suiteVersion);
} OfxHost;

/* The one function through which a host sends every action. */
typedef OfxStatus(OfxPluginEntryPoint)(const char *action, const void *handle,
                                        OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs);

/* One plug-in of a binary, as returned by OfxGetPlugin. */
typedef struct OfxPlugin {
    const char *pluginApi;
    int apiVersion;
    const char *pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    void (*setHost)(OfxHost *host);
    OfxPluginEntryPoint *mainEntry;
} OfxPlugin;

/* The two functions every OpenFX binary exports. */
typedef int (*OfxGetNumberOfPluginsFunc)(void);
typedef OfxPlugin *(*OfxGetPluginFunc)(int nth);

/* ---- Status codes ------------------------------------------------------ */

#define kOfxStatOK 0
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
#define kOfxStatReplyDefault ((int)14)

/* ---- Generic actions --------------------------------------------------- */

#define kOfxActionLoad "OfxActionLoad"
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"

/* ---- Generic properties ----------------------------------------------- */

#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropType "OfxPropType"
#define kOfxPropName "OfxPropName"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropIcon "OfxPropIcon"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxPropEffectInstance "OfxPropEffectInstance"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"

/* Values of kOfxPropChangeReason. */
#define kOfxChangeUserEdited "OfxChangeUserEdited"
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

/* Values of kOfxPropType. */
#define kOfxTypeImageEffectHost "OfxTypeImageEffectHost"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
#define kOfxTypeImageEffectInstance "OfxTypeImageEffectInstance"
#define kOfxTypeParameter "OfxTypeParameter"
#define kOfxTypeParameterInstance "OfxTypeParameterInstance"
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"

/* ---- Layout pinned for 64-bit hosts ----------------------------------- */

VELMORA_OFX_ASSERT(sizeof(OfxStatus) == 4, "OfxStatus is a C int");
VELMORA_OFX_ASSERT(sizeof(OfxTime) == 8, "OfxTime is a double");
VELMORA_OFX_ASSERT(sizeof(OfxRectI) == 16 && offsetof(OfxRectI, x1) == 0 && offsetof(OfxRectI, y1) == 4 &&
                       offsetof(OfxRectI, x2) == 8 && offsetof(OfxRectI, y2) == 12,
                   "OfxRectI is four ints x1, y1, x2, y2");
VELMORA_OFX_ASSERT(sizeof(OfxRectD) == 32 && offsetof(OfxRectD, x2) == 16, "OfxRectD is four doubles");
VELMORA_OFX_ASSERT(sizeof(OfxPointI) == 8 && offsetof(OfxPointI, y) == 4, "OfxPointI is two ints");
VELMORA_OFX_ASSERT(sizeof(OfxPointD) == 16 && offsetof(OfxPointD, y) == 8, "OfxPointD is two doubles");
VELMORA_OFX_ASSERT(sizeof(OfxRangeI) == 8 && sizeof(OfxRangeD) == 16, "ranges are two values");
VELMORA_OFX_ASSERT(sizeof(OfxRGBAColourB) == 4 && sizeof(OfxRGBAColourS) == 8 && sizeof(OfxRGBAColourF) == 16 &&
                       sizeof(OfxRGBAColourD) == 32,
                   "RGBA colours are four packed components");
VELMORA_OFX_ASSERT(sizeof(OfxRGBColourB) == 3 && sizeof(OfxRGBColourS) == 6 && sizeof(OfxRGBColourF) == 12 &&
                       sizeof(OfxRGBColourD) == 24,
                   "RGB colours are three packed components");

#if defined(__LP64__) || defined(_WIN64)
VELMORA_OFX_ASSERT(sizeof(OfxHost) == 16, "OfxHost is two pointers");
VELMORA_OFX_ASSERT(offsetof(OfxHost, host) == 0 && offsetof(OfxHost, fetchSuite) == 8, "OfxHost field offsets");
VELMORA_OFX_ASSERT(sizeof(OfxPlugin) == 48, "OfxPlugin is 48 bytes");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, pluginApi) == 0, "OfxPlugin.pluginApi");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, apiVersion) == 8, "OfxPlugin.apiVersion");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, pluginIdentifier) == 16, "OfxPlugin.pluginIdentifier");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, pluginVersionMajor) == 24, "OfxPlugin.pluginVersionMajor");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, pluginVersionMinor) == 28, "OfxPlugin.pluginVersionMinor");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, setHost) == 32, "OfxPlugin.setHost");
VELMORA_OFX_ASSERT(offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin.mainEntry");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_CORE_H */
