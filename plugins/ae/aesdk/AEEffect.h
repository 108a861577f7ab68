/*
 * The After Effects effect interface: commands, error codes, flags, the
 * parameter and world descriptions, the per-command in/out records, the
 * host callbacks, and the entry point every effect exports.
 */
#ifndef VELMORA_AE_EFFECT_H
#define VELMORA_AE_EFFECT_H

#include "AETypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only a pointer to this suite is stored (pica_basicP in PF_InData), so a forward declaration is
   enough here. */
struct SPBasicSuite;

/* ---- Sizes ------------------------------------------------------------- */

#define PF_MAX_EFFECT_NAME_LEN 31
/* Name and message fields are these lengths plus one byte for the terminator: 31 gives 32 bytes
   and 255 gives 256, as the checks at the end of the file require. */
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_EFFECT_MSG_LEN 255

/* ---- Interface version of the host ----------------------------------- */

#define PF_PLUG_IN_VERSION 13
#define PF_PLUG_IN_SUBVERS 28

/* ---- Commands ---------------------------------------------------------- */

enum {
    /* Each command has an explicit number, so reordering or removing an entry never renumbers the
       others. */
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24
};
/* The type of the entry point's first argument, which holds one of the command values above. */
typedef A_long PF_Cmd;

/* ---- Error codes ------------------------------------------------------- */

enum {
    /* Zero means success. The render command returns the filter application's nonzero status cast
       to PF_Err, so these codes and that status share one numbering. */
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* ---- Packed plug-in version ------------------------------------------- */

enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

/* Fields of the packed version, from the low bits up: build uses 9 bits at 0, stage 2 bits at 9,
   bugfix 4 bits at 11, subversion 4 bits at 15 and version 3 bits at 19. The fields do not
   overlap, and together they fill the low 22 bits. */
#define PF_VERS_BUILD_BITS 0x1ffUL
#define PF_VERS_BUILD_SHIFT 0
#define PF_VERS_STAGE_BITS 0x3UL
#define PF_VERS_STAGE_SHIFT 9
#define PF_VERS_BUGFIX_BITS 0xfUL
#define PF_VERS_BUGFIX_SHIFT 11
#define PF_VERS_SUBVERS_BITS 0xfUL
#define PF_VERS_SUBVERS_SHIFT 15
#define PF_VERS_VERS_BITS 0x7UL
#define PF_VERS_VERS_SHIFT 19

/* Each part is masked before it is shifted, so an out-of-range part wraps within its own field
   instead of spilling into the next. For example, build 512 & 0x1ff is 0, so that build number is
   lost. */
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                                        \
    ((A_u_long)((((A_u_long)(vers) & PF_VERS_VERS_BITS) << PF_VERS_VERS_SHIFT) |                                 \
                (((A_u_long)(subvers) & PF_VERS_SUBVERS_BITS) << PF_VERS_SUBVERS_SHIFT) |                        \
                (((A_u_long)(bugvers) & PF_VERS_BUGFIX_BITS) << PF_VERS_BUGFIX_SHIFT) |                          \
                (((A_u_long)(stage) & PF_VERS_STAGE_BITS) << PF_VERS_STAGE_SHIFT) |                              \
                (((A_u_long)(build) & PF_VERS_BUILD_BITS) << PF_VERS_BUILD_SHIFT)))

/* ---- Output flags ------------------------------------------------------ */

enum {
    /* These are single bits, combined with |. On a failed frame the render command sets
       DISPLAY_ERROR_MESSAGE (bit 8) after filling return_msg. It does not set DEEP_COLOR_AWARE,
       and it rejects deep worlds. */
    PF_OutFlag_NONE = 0,
    PF_OutFlag_KEEP_RESOURCE_OPEN = 1L << 0,
    PF_OutFlag_WIDE_TIME_INPUT = 1L << 1,
    PF_OutFlag_NON_PARAM_VARY = 1L << 2,
    PF_OutFlag_RESERVED6 = 1L << 3,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1L << 4,
    PF_OutFlag_I_DO_DIALOG = 1L << 5,
    PF_OutFlag_USE_OUTPUT_EXTENT = 1L << 6,
    PF_OutFlag_SEND_DO_DIALOG = 1L << 7,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1L << 8,
    PF_OutFlag_I_EXPAND_BUFFER = 1L << 9,
    PF_OutFlag_PIX_INDEPENDENT = 1L << 10,
    PF_OutFlag_I_WRITE_INPUT_BUFFER = 1L << 11,
    PF_OutFlag_I_SHRINK_BUFFER = 1L << 12,
    PF_OutFlag_WORKS_IN_PLACE = 1L << 13,
    PF_OutFlag_DEEP_COLOR_AWARE = 1L << 25
};

/* ---- World flags ------------------------------------------------------- */

enum { PF_WorldFlag_DEEP = 1L << 0, PF_WorldFlag_WRITEABLE = 1L << 1 };

/* ---- Parameter types and flags ---------------------------------------- */

enum {
    PF_Param_RESERVED = -1,
    /* Parameter 0 is the input layer. The render command reads its world through params[0]->u.ld. */
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15
};
typedef A_long PF_ParamType;

enum {
    PF_ParamFlag_RESERVED1 = 1L << 0,
    PF_ParamFlag_CANNOT_TIME_VARY = 1L << 1,
    PF_ParamFlag_CANNOT_INTERP = 1L << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1L << 5,
    PF_ParamFlag_SUPERVISE = 1L << 6,
    /* This is the same bit as COLLAPSE_TWIRLY under a second name, so testing either one tests bit
       5. */
    PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
    PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 1L << 7,
    PF_ParamFlag_EXCLUDE_FROM_HAVE_INPUTS_CHANGED = 1L << 8,
    PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 1L << 9
};

enum {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 1L << 0,
    PF_PUI_CONTROL = 1L << 1,
    PF_PUI_STD_CONTROL_ONLY = 1L << 2,
    PF_PUI_NO_ECW_UI = 1L << 3,
    PF_PUI_ECW_SEPARATOR = 1L << 4,
    PF_PUI_DISABLED = 1L << 5,
    PF_PUI_DONT_ERASE_TOPIC = 1L << 6,
    PF_PUI_DONT_ERASE_CONTROL = 1L << 7,
    PF_PUI_RADIO_BUTTON = 1L << 8,
    PF_PUI_INVISIBLE = 1L << 9
};

enum {
    PF_ChangeFlag_NONE = 0,
    PF_ChangeFlag_CHANGED_VALUE = 1L << 0,
    PF_ChangeFlag_RESERVED = 1L << 1,
    PF_ChangeFlag_SET_TO_VARY = 1L << 2,
    PF_ChangeFlag_SET_TO_CONSTANT = 1L << 3
};

enum { PF_Quality_LO = 0, PF_Quality_HI = 1 };
enum { PF_Field_FRAME = 0, PF_Field_UPPER = 1, PF_Field_LOWER = 2 };

/* Default of a layer parameter: the effect's own layer, or none. */
enum { PF_LayerDefault_MYSELF = -1, PF_LayerDefault_NONE = 0 };

/* ---- Worlds (images) -------------------------------------------------- */

/* A frame buffer: width × height pixels, rows from the top, each row
 * `rowbytes` bytes after the previous one (at least width pixels). */
typedef struct PF_LayerDef {
    void *reserved0;
    void *reserved1;
    /* The render command tests the DEEP bit on both the input and the output world, and stops with
       an error when either one is set. */
    PF_WorldFlags world_flags;
    PF_PixelPtr data;
    /* A row can be longer than width × 4 bytes. For example, width 100 gives a stride of 400, and
       rowbytes 416 leaves 16 padding bytes that the render command skips by copying row by row. It
       copies one block only when rowbytes equals the stride, and it refuses rowbytes below the
       stride when there is more than one row. */
    A_long rowbytes;
    /* The render command sends the input's width and height, then writes back only min(input,
       output) rows and columns into the output world. */
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    void *platform_ref;
    A_long reserved_long1;
    void *reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void *reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;
} PF_LayerDef;
/* This is the same type under a second name, so a layer parameter's ld can be passed wherever a
   world is expected, as the render command does with get_pixel_data8. */
typedef PF_LayerDef PF_EffectWorld;

/* ---- Parameter descriptions ------------------------------------------- */

typedef struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_Boolean dephault;
    A_char reserved;
    A_short reserved1;
    union {
        const A_char *nameptr;
    } u;
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

/* Items are one text, separated by '|'. */
typedef struct PF_PopupDef {
    /* Because the value is 1-based, choosing the first item of the '|' list gives 1. */
    PF_ParamValue value; /* 1-based */
    A_short num_choices;
    A_short dephault;
    union {
        const A_char *namesptr;
    } u;
} PF_PopupDef;

typedef struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    PF_ValueDisplayPrecision precision;
    A_short display_flags;
    PF_FSliderFlags fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct PF_ButtonDef {
    PF_ParamValue value;
    union {
        const A_char *namesptr;
    } u;
} PF_ButtonDef;

/* All parameter kinds share this one storage area, and the reader picks the member. The input
   layer is read as ld. */
typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ButtonDef button_d;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    /* id and change_flags occupy the same bytes, so writing change_flags into a record overwrites
       the id stored there. */
    union {
        A_long id;                   /* persistent id, set at parameter set-up */
        PF_ChangeFlags change_flags; /* set by the effect when it changed the value */
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    /* This is 32 bytes including the terminator, which the check at the end of the file requires. */
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef, *PF_ParamDefPtr, **PF_ParamList;

/* `extra` of PF_Cmd_USER_CHANGED_PARAM. */
typedef struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

/* ---- Host callbacks ---------------------------------------------------- */

typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef *param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
    /* Appends a parameter when index is -1. */
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
} PF_InteractCallbacks;

/* PF_InData holds this by pointer. The render command checks both utils and get_pixel_data8 before
   calling, and returns PF_Err_BAD_CALLBACK_PARAM when either one is null. */
typedef struct _PF_UtilCallbacks {
    /* Base address (top-left pixel) of a world's pixels. */
    PF_Err (*get_pixel_data8)(PF_EffectWorld *worldP, PF_PixelPtr pixelsP0, PF_Pixel8 **pixPP);
    PF_Err (*get_pixel_data16)(PF_EffectWorld *worldP, PF_PixelPtr pixelsP0, PF_Pixel16 **pixPP);
} PF_UtilCallbacks;

/* This fills in effect_ref from the same in_data, so the caller supplies only the index (-1 to
   append) and the description. */
#define PF_ADD_PARAM(in_data, index, def) ((in_data)->inter.add_param((in_data)->effect_ref, (index), (def)))
/* These expand to a name in_data that must be in scope at the call site, and they call through
   utils with no check of their own. */
#define PF_GET_PIXEL_DATA8(world, pixels0, pixPP) (in_data->utils->get_pixel_data8((world), (pixels0), (pixPP)))
#define PF_GET_PIXEL_DATA16(world, pixels0, pixPP) (in_data->utils->get_pixel_data16((world), (pixels0), (pixPP)))

/* ---- Per-command records ---------------------------------------------- */

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks *utils;
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;
    A_long serial_num;
    A_long appl_id; /* four characters, e.g. 'FXTC' */
    /* The render command keeps only the low 8 bits of this in the request header, so for example
       300 parameters are sent as 44. */
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    /* The render command copies current_time and time_step into the request unchanged. */
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    /* The numerator and denominator are passed to the filter application as given, and no reduced
       scale is computed here. */
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    struct SPBasicSuite *pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
} PF_InData;

typedef struct PF_OutData {
    /* PF_VERSION yields a value of this type, laid out by the shifts above. */
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    /* The render command writes its failure text here, limited by sizeof of this field, and then
       sets PF_OutFlag_DISPLAY_ERROR_MESSAGE so the text goes with the error code. */
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    PF_OutFlags2 out_flags2;
} PF_OutData;

/* ---- The entry point --------------------------------------------------- */

typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *params[],
                                    PF_LayerDef *output, void *extra);

#ifdef __cplusplus
/* extern "C" keeps the entry point's symbol unmangled, and default visibility keeps it exported
   even when a build hides symbols by default. */
#define DllExport extern "C" __attribute__((visibility("default")))
#else
/* C has no name mangling, so only the visibility attribute is needed here. */
#define DllExport extern __attribute__((visibility("default")))
#endif

/* These tie the field sizes to the lengths above: 255 + 1 is 256 and 31 + 1 is 32. */
VELMORA_AE_ASSERT(sizeof(((PF_OutData *)0)->return_msg) == 256, "host message buffer is 256 bytes");
VELMORA_AE_ASSERT(sizeof(((PF_ParamDef *)0)->name) == 32, "parameter name field is 32 bytes");
/* Worked example: version 1 << 19 is 0x80000, stage 1 << 9 is 0x200 and build 96 is 0x60, with
   subversion and bugfix 0, which sums to 0x80260. */
VELMORA_AE_ASSERT(PF_VERSION(1, 0, 0, PF_Stage_ALPHA, 96) == 0x80260, "packed version 1.0, stage 1, build 96");

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_AE_EFFECT_H */
