/*
 * The OpenFX image-effect API: the plug-in kind "OfxImageEffectPluginAPI",
 * its suite of effect, clip and image calls, its actions and the properties
 * of hosts, effects, clips and images.
 *
 * Images: kOfxImagePropData addresses the pixel at the lower-left corner of
 * kOfxImagePropBounds (x1, y1); rows run upward (y grows upwards);
 * kOfxImagePropRowBytes is the signed distance in bytes from one row to the
 * next one up, which may exceed the row's own size or be negative; the
 * bounds need not start at 0.
 */
#ifndef VELMORA_OFX_IMAGE_EFFECT_H
#define VELMORA_OFX_IMAGE_EFFECT_H

#include "OfxCore.h"
#include "OfxParam.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The plug-in kind -------------------------------------------------- */

#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
/* Goes in OfxPlugin.apiVersion next to kOfxImageEffectPluginApi in pluginApi. A host reads the two
   together to decide whether it can load the plug-in as an image effect. */
#define kOfxImageEffectPluginApiVersion 1

/* ---- Handles ----------------------------------------------------------- */

typedef struct OfxImageEffectStruct *OfxImageEffectHandle;
/* Obtained from clipGetHandle by clip name. It is then used with clipGetPropertySet, clipGetImage
   and clipGetRegionOfDefinition. */
typedef struct OfxImageClipStruct *OfxImageClipHandle;
/* Handed out by imageMemoryAlloc and then passed to imageMemoryLock, imageMemoryUnlock and
   imageMemoryFree. */
typedef struct OfxImageMemoryStruct *OfxImageMemoryHandle;

/* ---- Contexts ---------------------------------------------------------- */

#define kOfxImageEffectContextGenerator "OfxImageEffectContextGenerator"
/* Each context is a string value of kOfxImageEffectPropSupportedContexts and
   kOfxImageEffectPropContext. A describe-in-context action is sent per context, with the context
   named in its arguments. */
#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
#define kOfxImageEffectContextTransition "OfxImageEffectContextTransition"
#define kOfxImageEffectContextPaint "OfxImageEffectContextPaint"
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
#define kOfxImageEffectContextRetimer "OfxImageEffectContextRetimer"

/* ---- Clip names of the filter context --------------------------------- */

#define kOfxImageEffectOutputClipName "Output"
/* Clip names are passed to clipDefine while describing and to clipGetHandle on an instance, so
   both calls must use the same string. */
#define kOfxImageEffectSimpleSourceClipName "Source"
/* Transition contexts take these two source clips instead of the single Source clip. */
#define kOfxImageEffectTransitionSourceFromClipName "SourceFrom"
#define kOfxImageEffectTransitionSourceToClipName "SourceTo"

/* ---- Actions ----------------------------------------------------------- */

#define kOfxImageEffectActionGetRegionOfDefinition "OfxImageEffectActionGetRegionOfDefinition"
#define kOfxImageEffectActionGetRegionsOfInterest "OfxImageEffectActionGetRegionsOfInterest"
#define kOfxImageEffectActionGetTimeDomain "OfxImageEffectActionGetTimeDomain"
#define kOfxImageEffectActionGetFramesNeeded "OfxImageEffectActionGetFramesNeeded"
#define kOfxImageEffectActionGetClipPreferences "OfxImageEffectActionGetClipPreferences"
#define kOfxImageEffectActionIsIdentity "OfxImageEffectActionIsIdentity"
/* Carries the render time and window in its inArgs. The output pixels are written into host images
   fetched with clipGetImage. */
#define kOfxImageEffectActionRender "OfxImageEffectActionRender"
#define kOfxImageEffectActionBeginSequenceRender "OfxImageEffectActionBeginSequenceRender"
#define kOfxImageEffectActionEndSequenceRender "OfxImageEffectActionEndSequenceRender"
#define kOfxImageEffectActionDescribeInContext "OfxImageEffectActionDescribeInContext"

/* ---- Host, effect and instance properties ----------------------------- */

#define kOfxImageEffectHostPropIsBackground "OfxImageEffectHostPropIsBackground"
#define kOfxImageEffectPropSupportsOverlays "OfxImageEffectPropSupportsOverlays"
#define kOfxImageEffectPropSupportsMultiResolution "OfxImageEffectPropSupportsMultiResolution"
#define kOfxImageEffectPropSupportsTiles "OfxImageEffectPropSupportsTiles"
#define kOfxImageEffectPropTemporalClipAccess "OfxImageEffectPropTemporalClipAccess"
#define kOfxImageEffectPropSupportedComponents "OfxImageEffectPropSupportedComponents"
#define kOfxImageEffectPropSupportedContexts "OfxImageEffectPropSupportedContexts"
#define kOfxImageEffectPropSupportedPixelDepths "OfxImageEffectPropSupportedPixelDepths"
/* Hosts look properties up by the string value, which here differs from the macro's name, so the
   value is what has to match. */
#define kOfxImageEffectPropSupportsMultipleClipDepths "OfxImageEffectPropMultipleClipDepths"
#define kOfxImageEffectPropSupportsMultipleClipPARs "OfxImageEffectPropSupportsMultipleClipPARs"
#define kOfxImageEffectPropSetableFrameRate "OfxImageEffectPropSetableFrameRate"
#define kOfxImageEffectPropSetableFielding "OfxImageEffectPropSetableFielding"
#define kOfxImageEffectPluginPropGrouping "OfxImageEffectPluginPropGrouping"
#define kOfxImageEffectPluginPropSingleInstance "OfxImageEffectPluginPropSingleInstance"
/* Takes one of the three kOfxImageEffectRender* values below. */
#define kOfxImageEffectPluginRenderThreadSafety "OfxImageEffectPluginRenderThreadSafety"
#define kOfxImageEffectPluginPropHostFrameThreading "OfxImageEffectPluginPropHostFrameThreading"
#define kOfxImageEffectPluginPropOverlayInteractV1 "OfxImageEffectPluginPropOverlayInteractV1"
#define kOfxImageEffectPluginPropFieldRenderTwiceAlways "OfxImageEffectPluginPropFieldRenderTwiceAlways"
#define kOfxImageEffectPropClipPreferencesSlaveParam "OfxImageEffectPropClipPreferencesSlaveParam"
#define kOfxImageEffectPropContext "OfxImageEffectPropContext"
/* Takes one of the kOfxBitDepth* values. PixelConvert's PixelDepth has Byte, Short and Float but
   no Half, so a Half image has no matching case there. */
#define kOfxImageEffectPropPixelDepth "OfxImageEffectPropPixelDepth"
/* Takes one of the kOfxImageComponent* values. RGBA and RGB become HostImage::components 4 and 3,
   and Alpha has no counterpart in HostImage. */
#define kOfxImageEffectPropComponents "OfxImageEffectPropComponents"
#define kOfxImageEffectPropPreMultiplication "OfxImageEffectPropPreMultiplication"
#define kOfxImageEffectPropFrameRate "OfxImageEffectPropFrameRate"
#define kOfxImageEffectPropFrameRange "OfxImageEffectPropFrameRange"
#define kOfxImageEffectPropUnmappedFrameRange "OfxImageEffectPropUnmappedFrameRange"
#define kOfxImageEffectPropUnmappedFrameRate "OfxImageEffectPropUnmappedFrameRate"
#define kOfxImageEffectPropFrameStep "OfxImageEffectPropFrameStep"
#define kOfxImageEffectPropProjectSize "OfxImageEffectPropProjectSize"
#define kOfxImageEffectPropProjectOffset "OfxImageEffectPropProjectOffset"
#define kOfxImageEffectPropProjectExtent "OfxImageEffectPropProjectExtent"
/* As with the clip-depths property, the string value is not the macro name with its prefix. The
   value is what hosts compare. */
#define kOfxImageEffectPropProjectPixelAspectRatio "OfxImageEffectPropPixelAspectRatio"
#define kOfxImageEffectInstancePropEffectDuration "OfxImageEffectInstancePropEffectDuration"
#define kOfxImageEffectInstancePropSequentialRender "OfxImageEffectInstancePropSequentialRender"
#define kOfxImageEffectPropRenderScale "OfxImageEffectPropRenderScale"
/* An integer rectangle in the same sense as OfxRectI: x1, y1 inclusive, x2, y2 exclusive. */
#define kOfxImageEffectPropRenderWindow "OfxImageEffectPropRenderWindow"
#define kOfxImageEffectPropFieldToRender "OfxImageEffectPropFieldToRender"
#define kOfxImageEffectPropSequentialRenderStatus "OfxImageEffectPropSequentialRenderStatus"
#define kOfxImageEffectPropInteractiveRenderStatus "OfxImageEffectPropInteractiveRenderStatus"
#define kOfxImageEffectPropRegionOfDefinition "OfxImageEffectPropRegionOfDefinition"
#define kOfxImageEffectPropRegionOfInterest "OfxImageEffectPropRegionOfInterest"

/* Values of kOfxImageEffectPluginRenderThreadSafety. */
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"

/* ---- Clip properties --------------------------------------------------- */

#define kOfxImageClipPropOptional "OfxImageClipPropOptional"
#define kOfxImageClipPropIsMask "OfxImageClipPropIsMask"
#define kOfxImageClipPropFieldExtraction "OfxImageClipPropFieldExtraction"
#define kOfxImageClipPropFieldOrder "OfxImageClipPropFieldOrder"
#define kOfxImageClipPropConnected "OfxImageClipPropConnected"
#define kOfxImageClipPropUnmappedPixelDepth "OfxImageClipPropUnmappedPixelDepth"
#define kOfxImageClipPropUnmappedComponents "OfxImageClipPropUnmappedComponents"
#define kOfxImageClipPropContinuousSamples "OfxImageClipPropContinuousSamples"
#define kOfxImageEffectFrameVarying "OfxImageEffectFrameVarying"

/* ---- Image properties -------------------------------------------------- */

#define kOfxImagePropData "OfxImagePropData"
/* An OfxRectI with exclusive upper edges, so bounds (10, 20)-(110, 70) give 100 × 50 pixels. These
   are the width() and height() of HostImage. */
#define kOfxImagePropBounds "OfxImagePropBounds"
#define kOfxImagePropRegionOfDefinition "OfxImagePropRegionOfDefinition"
/* Signed and possibly larger than a row of pixels. With rowBytes = -4096, the row above y1 starts
   4096 bytes before data, and HostImage::pixel reaches row y at data + (y - y1) × rowBytes. */
#define kOfxImagePropRowBytes "OfxImagePropRowBytes"
#define kOfxImagePropPixelAspectRatio "OfxImagePropPixelAspectRatio"
#define kOfxImagePropField "OfxImagePropField"
#define kOfxImagePropUniqueIdentifier "OfxImagePropUniqueIdentifier"

/* Pixel depths. */
#define kOfxBitDepthNone "OfxBitDepthNone"
#define kOfxBitDepthByte "OfxBitDepthByte"
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"

/* Component layouts. */
#define kOfxImageComponentNone "OfxImageComponentNone"
/* Four components per pixel in R, G, B, A order. packWindow reads alpha from component 3. */
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"
/* Three components per pixel. packWindow supplies A = 255, and unpackWindow writes no alpha. */
#define kOfxImageComponentRGB "OfxImageComponentRGB"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"

/* Pre-multiplication states. */
#define kOfxImageOpaque "OfxImageOpaque"
/* One of the values of kOfxImageEffectPropPreMultiplication. */
#define kOfxImagePreMultiplied "OfxImageAlphaPremultiplied"
#define kOfxImageUnPreMultiplied "OfxImageAlphaUnPremultiplied"

/* Fields. */
#define kOfxImageFieldNone "OfxFieldNone"
#define kOfxImageFieldBoth "OfxFieldBoth"
#define kOfxImageFieldLower "OfxFieldLower"
#define kOfxImageFieldUpper "OfxFieldUpper"
#define kOfxImageFieldSingle "OfxFieldSingle"
#define kOfxImageFieldDoubled "OfxFieldDoubled"

/* ---- The image-effect suite ------------------------------------------- */

#define kOfxImageEffectSuite "OfxImageEffectSuite"

/* A table of 13 function pointers that the host fills. It is fetched through OfxHost::fetchSuite
   under kOfxImageEffectSuite, and OFX_Thunk's effectSuite() casts it from
   suites[kSuiteImageEffect]. The host calls through each slot by its position, so field order and
   types must stay as they are, and the assertions below pin every offset. */
typedef struct OfxImageEffectSuiteV1 {
    OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle *propHandle);
    OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle *paramSet);
    OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char *name, OfxPropertySetHandle *propertySet);
    /* Looks a clip up by the name given to clipDefine. It returns the clip's handle and its
       property set through the two out parameters. */
    OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char *name, OfxImageClipHandle *clip,
                               OfxPropertySetHandle *propertySet);
    OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle *propHandle);
    /* Each image obtained here is a property set that has to be given back with clipReleaseImage
       once its pixels have been read or written. */
    OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD *region,
                              OfxPropertySetHandle *imageHandle);
    OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
    OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD *bounds);
    /* Returns an int rather than an OfxStatus. A nonzero value means the host wants the current
       render to stop early. */
    int (*abort)(OfxImageEffectHandle imageEffect);
    /* Memory comes in the order alloc, lock (which yields the pointer), unlock and free. The
       pointer from imageMemoryLock is only for use while the memory is locked. */
    OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                  OfxImageMemoryHandle *memoryHandle);
    OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
    OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void **returnedPtr);
    OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
} OfxImageEffectSuiteV1;

#if defined(__LP64__) || defined(_WIN64)
/* On 64-bit targets each slot is one 8-byte pointer, so 13 slots give 104 bytes and slot n sits at
   n × 8. Adding, removing or reordering a field fails these checks at compile time. */
VELMORA_OFX_ASSERT(sizeof(OfxImageEffectSuiteV1) == 13 * 8, "image-effect suite has 13 entries");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, getPropertySet) == 0 * 8, "getPropertySet");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, getParamSet) == 1 * 8, "getParamSet");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipDefine) == 2 * 8, "clipDefine");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipGetHandle) == 3 * 8, "clipGetHandle");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipGetPropertySet) == 4 * 8, "clipGetPropertySet");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipGetImage) == 5 * 8, "clipGetImage");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipReleaseImage) == 6 * 8, "clipReleaseImage");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, clipGetRegionOfDefinition) == 7 * 8, "clipGetRegionOfDefinition");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, abort) == 8 * 8, "abort");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, imageMemoryAlloc) == 9 * 8, "imageMemoryAlloc");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, imageMemoryFree) == 10 * 8, "imageMemoryFree");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, imageMemoryLock) == 11 * 8, "imageMemoryLock");
VELMORA_OFX_ASSERT(offsetof(OfxImageEffectSuiteV1, imageMemoryUnlock) == 12 * 8, "imageMemoryUnlock");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_IMAGE_EFFECT_H */
