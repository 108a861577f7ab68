/*
 * The OpenFX parameter suite: defining parameters on a descriptor, finding
 * them on an instance, and reading and writing their values.
 *
 * Value calls are C varargs. Gets take pointers: int* for integer, boolean
 * and choice parameters, one double* per component for double and colour
 * parameters. Sets take the values themselves (int, or double per
 * component). The ...AtTime forms take the time (a double) first.
 */
#ifndef VELMORA_OFX_PARAM_H
#define VELMORA_OFX_PARAM_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both structs stay undeclared, so plug-in code can only hold these handles and pass them back to
   the suite, never look inside. */
typedef struct OfxParamStruct *OfxParamHandle;
typedef struct OfxParamSetStruct *OfxParamSetHandle;

/* The name under which a plug-in asks the host for the table below. */
#define kOfxParameterSuite "OfxParameterSuite"

/* ---- Parameter types --------------------------------------------------- */

#define kOfxParamTypeInteger "OfxParamTypeInteger"
/* These strings are passed as the paramType argument of paramDefine; they name what kind of value
   a parameter holds and so which pointer or value types the varargs calls expect. */
#define kOfxParamTypeDouble "OfxParamTypeDouble"
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
#define kOfxParamTypeChoice "OfxParamTypeChoice"
#define kOfxParamTypeRGBA "OfxParamTypeRGBA"
#define kOfxParamTypeRGB "OfxParamTypeRGB"
#define kOfxParamTypeDouble2D "OfxParamTypeDouble2D"
#define kOfxParamTypeInteger2D "OfxParamTypeInteger2D"
#define kOfxParamTypeDouble3D "OfxParamTypeDouble3D"
#define kOfxParamTypeInteger3D "OfxParamTypeInteger3D"
#define kOfxParamTypeString "OfxParamTypeString"
#define kOfxParamTypeCustom "OfxParamTypeCustom"
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamTypePage "OfxParamTypePage"
#define kOfxParamTypePushButton "OfxParamTypePushButton"

/* ---- Host capabilities ------------------------------------------------- */

#define kOfxParamHostPropSupportsCustomAnimation "OfxParamHostPropSupportsCustomAnimation"
/* Names of properties on the host's own property set, read through the property suite to learn
   what the host offers before parameters are defined. */
#define kOfxParamHostPropSupportsStringAnimation "OfxParamHostPropSupportsStringAnimation"
#define kOfxParamHostPropSupportsBooleanAnimation "OfxParamHostPropSupportsBooleanAnimation"
#define kOfxParamHostPropSupportsChoiceAnimation "OfxParamHostPropSupportsChoiceAnimation"
#define kOfxParamHostPropSupportsCustomInteract "OfxParamHostPropSupportsCustomInteract"
#define kOfxParamHostPropMaxParameters "OfxParamHostPropMaxParameters"
#define kOfxParamHostPropMaxPages "OfxParamHostPropMaxPages"
#define kOfxParamHostPropPageRowColumnCount "OfxParamHostPropPageRowColumnCount"

/* ---- Parameter properties --------------------------------------------- */

#define kOfxParamPropType "OfxParamPropType"
/* Names of properties on a parameter's property set, the one returned by paramDefine,
   paramGetHandle or paramGetPropertySet. */
#define kOfxParamPropSecret "OfxParamPropSecret"
#define kOfxParamPropHint "OfxParamPropHint"
#define kOfxParamPropScriptName "OfxParamPropScriptName"
#define kOfxParamPropParent "OfxParamPropParent"
#define kOfxParamPropEnabled "OfxParamPropEnabled"
#define kOfxParamPropDataPtr "OfxParamPropDataPtr"
#define kOfxParamPropCanUndo "OfxParamPropCanUndo"
#define kOfxParamPropDefault "OfxParamPropDefault"
#define kOfxParamPropAnimates "OfxParamPropAnimates"
#define kOfxParamPropIsAnimating "OfxParamPropIsAnimating"
#define kOfxParamPropIsAutoKeying "OfxParamPropIsAutoKeying"
#define kOfxParamPropPersistant "OfxParamPropPersistant"
#define kOfxParamPropEvaluateOnChange "OfxParamPropEvaluateOnChange"
#define kOfxParamPropPluginMayWrite "OfxParamPropPluginMayWrite"
#define kOfxParamPropCacheInvalidation "OfxParamPropCacheInvalidation"
#define kOfxParamPropMin "OfxParamPropMin"
#define kOfxParamPropMax "OfxParamPropMax"
#define kOfxParamPropDisplayMin "OfxParamPropDisplayMin"
#define kOfxParamPropDisplayMax "OfxParamPropDisplayMax"
#define kOfxParamPropIncrement "OfxParamPropIncrement"
#define kOfxParamPropDigits "OfxParamPropDigits"
/* Takes one of the kOfxParamDoubleType... strings below as its value. */
#define kOfxParamPropDoubleType "OfxParamPropDoubleType"
#define kOfxParamPropShowTimeMarker "OfxParamPropShowTimeMarker"
#define kOfxParamPropChoiceOption "OfxParamPropChoiceOption"
#define kOfxParamPropGroupOpen "OfxParamPropGroupOpen"
#define kOfxParamPropPageChild "OfxParamPropPageChild"
#define kOfxParamPropInteractV1 "OfxParamPropInteractV1"
#define kOfxParamPropStringMode "OfxParamPropStringMode"

/* Values of kOfxParamPropDoubleType. */
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
/* A value of kOfxParamPropDoubleType, which is set as a string through the property suite. */
#define kOfxParamDoubleTypeAngle "OfxParamDoubleTypeAngle"
#define kOfxParamDoubleTypeScale "OfxParamDoubleTypeScale"
#define kOfxParamDoubleTypeTime "OfxParamDoubleTypeTime"
#define kOfxParamDoubleTypeAbsoluteTime "OfxParamDoubleTypeAbsoluteTime"

/* Values of kOfxParamPropCacheInvalidation. */
#define kOfxParamInvalidateValueChange "OfxParamInvalidateValueChange"
/* A value of kOfxParamPropCacheInvalidation, also a string. */
#define kOfxParamInvalidateValueChangeToEnd "OfxParamInvalidateValueChangeToEnd"
#define kOfxParamInvalidateAll "OfxParamInvalidateAll"

/* ---- The parameter suite ---------------------------------------------- */

typedef struct OfxParameterSuiteV1 {
    /* Creates a parameter named `name` of type `paramType` in the set and writes the new
       parameter's property set to *propertySet, where its properties are then set. */
    OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char *paramType, const char *name,
                             OfxPropertySetHandle *propertySet);
    /* Finds an existing parameter by name, writing both its handle and its property set, so one
       call serves both the value calls and the property suite. */
    OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char *name, OfxParamHandle *param,
                                OfxPropertySetHandle *propertySet);
    /* Gives the property set of the whole parameter set, as opposed to paramGetPropertySet, which
       gives one parameter's. */
    OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle *propHandle);
    OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle *propHandle);
    /* Because the trailing arguments are C varargs, the compiler checks neither their count nor
       their types: a double* passed where an int* is expected, or one pointer too few for a
       two-component parameter, is not caught at build time. */
    OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
    OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    /* The output pointers follow the time, in the same form as for paramGetValueAtTime. */
    OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
    /* Takes two times, time1 and time2, before the output pointers. */
    OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
    /* No conversion happens for varargs: passing 1 for a double component puts an int in the list,
       not 1.0, so double components need literals such as 1.0; a float argument is promoted to
       double by the language, so it is read correctly. */
    OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
    OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    /* Writes the number of keys into *numberOfKeys, which paramGetKeyTime's nthKey is an index
       against. */
    OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int *numberOfKeys);
    OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime *time);
    OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int *index);
    OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
    OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
    /* frameRange is passed by pointer and dstOffset is a time, both used in copying from paramFrom
       to paramTo. */
    OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                           const OfxRangeD *frameRange);
    /* paramEditEnd takes only the set, not a name, so the name given here is the only one the pair
       carries. */
    OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char *name);
    OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

#if defined(__LP64__) || defined(_WIN64)
/* Eighteen entries of 8 bytes give 144 bytes; a larger or smaller table fails the build on 64-bit
   targets. */
VELMORA_OFX_ASSERT(sizeof(OfxParameterSuiteV1) == 18 * 8, "parameter suite has 18 entries");
/* Each entry's offset is checked on its own, so swapping two entries of the same type, which would
   keep the size, still fails the build. */
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramDefine) == 0 * 8, "paramDefine");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetHandle) == 1 * 8, "paramGetHandle");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramSetGetPropertySet) == 2 * 8, "paramSetGetPropertySet");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetPropertySet) == 3 * 8, "paramGetPropertySet");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetValue) == 4 * 8, "paramGetValue");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetValueAtTime) == 5 * 8, "paramGetValueAtTime");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetDerivative) == 6 * 8, "paramGetDerivative");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetIntegral) == 7 * 8, "paramGetIntegral");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramSetValue) == 8 * 8, "paramSetValue");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramSetValueAtTime) == 9 * 8, "paramSetValueAtTime");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetNumKeys) == 10 * 8, "paramGetNumKeys");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetKeyTime) == 11 * 8, "paramGetKeyTime");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramGetKeyIndex) == 12 * 8, "paramGetKeyIndex");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramDeleteKey) == 13 * 8, "paramDeleteKey");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramDeleteAllKeys) == 14 * 8, "paramDeleteAllKeys");
/* paramCopy is the sixteenth entry, so it starts at 15 * 8 = 120 bytes. */
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramCopy) == 15 * 8, "paramCopy");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramEditBegin) == 16 * 8, "paramEditBegin");
VELMORA_OFX_ASSERT(offsetof(OfxParameterSuiteV1, paramEditEnd) == 17 * 8, "paramEditEnd");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_PARAM_H */
