/*
 * The OpenFX property suite: typed, multi-dimensional named values held by
 * the host. Each call addresses one property of one set, by name and by
 * index into its values.
 */
#ifndef VELMORA_OFX_PROPERTY_H
#define VELMORA_OFX_PROPERTY_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name under which a plug-in asks the host for the table below. */
#define kOfxPropertySuite "OfxPropertySuite"

/* Function table of the property suite, version 1. The order of the
 * members is part of the binary interface. */
typedef struct OfxPropertySuiteV1 {
    /* The single-value setters address one value of a multi-valued property by index, leaving the
       others as they were. */
    OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char *property, int index, void *value);
    OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char *property, int index, const char *value);
    OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char *property, int index, double value);
    OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char *property, int index, int value);
    /* The ...N setters take a count and an array of that many values, setting values 0 to count -
       1 in one call. */
    OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char *property, int count, void *const *value);
    OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char *property, int count,
                                const char *const *value);
    OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char *property, int count, const double *value);
    OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char *property, int count, const int *value);
    /* The getters write through their last argument instead of returning the value, since the
       return value carries the status. */
    OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char *property, int index, void **value);
    /* Only a char* is written to *value, so the caller receives a pointer to characters it did not
       allocate, not a copy into a buffer of its own. */
    OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char *property, int index, char **value);
    OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char *property, int index, double *value);
    OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char *property, int index, int *value);
    /* The ...N getters need an array with room for count entries; propGetDimension gives the count
       to size it with. */
    OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char *property, int count, void **value);
    OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char *property, int count, char **value);
    OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char *property, int count, double *value);
    OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char *property, int count, int *value);
    /* Takes no index or count, so it acts on the property as a whole. */
    OfxStatus (*propReset)(OfxPropertySetHandle properties, const char *property);
    /* Writes the number of values the property holds, for example 4 for a property with four
       components, into *count. */
    OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char *property, int *count);
} OfxPropertySuiteV1;

#if defined(__LP64__) || defined(_WIN64)
/* Eighteen entries of 8 bytes give 144 bytes on 64-bit targets. */
VELMORA_OFX_ASSERT(sizeof(OfxPropertySuiteV1) == 18 * 8, "property suite has 18 entries");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetPointer) == 0 * 8, "propSetPointer");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetString) == 1 * 8, "propSetString");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetDouble) == 2 * 8, "propSetDouble");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetInt) == 3 * 8, "propSetInt");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetPointerN) == 4 * 8, "propSetPointerN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetStringN) == 5 * 8, "propSetStringN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetDoubleN) == 6 * 8, "propSetDoubleN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propSetIntN) == 7 * 8, "propSetIntN");
/* The getters begin at byte 64, right after the eight setters, and mirror their order: pointer,
   string, double, int, then the ...N forms. */
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetPointer) == 8 * 8, "propGetPointer");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetString) == 9 * 8, "propGetString");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetDouble) == 10 * 8, "propGetDouble");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetInt) == 11 * 8, "propGetInt");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetPointerN) == 12 * 8, "propGetPointerN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetStringN) == 13 * 8, "propGetStringN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetDoubleN) == 14 * 8, "propGetDoubleN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetIntN) == 15 * 8, "propGetIntN");
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propReset) == 16 * 8, "propReset");
/* The last entry sits at 144 - 8 = 136 bytes, which together with the size check shows the table
   has no trailing padding. */
VELMORA_OFX_ASSERT(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * 8, "propGetDimension");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_PROPERTY_H */
