/*
 * Basic types of the After Effects effect plug-in interface, under the
 * vendor's names. No host of this interface runs on this platform, so these
 * declarations only have to agree with themselves and with the host harness
 * of the tests; the plug-in touches every structure by field name only.
 */
#ifndef VELMORA_AE_TYPES_H
#define VELMORA_AE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VELMORA_AE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VELMORA_AE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_long A_Err;
typedef size_t A_HandleSize;

/* A time as a rational number of seconds. */
typedef struct A_Time {
    A_long value;
    A_u_long scale;
} A_Time;

typedef A_long PF_Err;
typedef A_long PF_Fixed; /* 16.16 fixed-point */
typedef A_char PF_Boolean;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_ParamValue;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamFlags;
typedef A_long PF_ParamUIFlags;
typedef A_long PF_ChangeFlags;
typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;
typedef A_long PF_InFlags;
typedef A_long PF_WorldFlags;
typedef A_long PF_Quality;
typedef A_long PF_Field;
typedef A_short PF_ValueDisplayPrecision;
typedef A_long PF_FSliderFlags;

/* The host's reference to the running effect, handed back in callbacks. */
typedef struct _PF_ProgressInfo *PF_ProgPtr;

/* A relocatable block of host memory: lock it to get its address. */
typedef void **PF_Handle;

/* 8-bit and 16-bit pixels, alpha first. */
typedef struct PF_Pixel {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;

typedef struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

typedef PF_Pixel *PF_PixelPtr;

typedef struct PF_LRect {
    A_long left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;
typedef PF_Rect PF_UnionableRect;

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct PF_SpecVersion {
    A_short major;
    A_short minor;
} PF_SpecVersion;

VELMORA_AE_ASSERT(sizeof(PF_Pixel) == 4, "8-bit pixel is four bytes A, R, G, B");
VELMORA_AE_ASSERT(sizeof(PF_Pixel16) == 8, "16-bit pixel is four shorts A, R, G, B");
VELMORA_AE_ASSERT(offsetof(PF_Pixel, alpha) == 0 && offsetof(PF_Pixel, red) == 1 && offsetof(PF_Pixel, green) == 2 &&
                      offsetof(PF_Pixel, blue) == 3,
                  "pixel bytes in the order A, R, G, B");

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_AE_TYPES_H */
