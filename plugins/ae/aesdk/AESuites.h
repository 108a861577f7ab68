/*
 * Host suites of the After Effects interface that the effect acquires
 * through the basic suite: the ANSI suite (formatted text), the handle
 * suite (host memory), the parameter-utility suite (interface updates) and
 * the AEGP utility suite (registration with newer hosts).
 */
#ifndef VELMORA_AE_SUITES_H
#define VELMORA_AE_SUITES_H

#include "AEEffect.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- ANSI suite -------------------------------------------------------- */

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1

typedef struct PF_ANSICallbacksSuite1 {
    A_FpLong (*atan)(A_FpLong);
    A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
    A_FpLong (*ceil)(A_FpLong);
    A_FpLong (*cos)(A_FpLong);
    A_FpLong (*exp)(A_FpLong);
    A_FpLong (*fabs)(A_FpLong);
    A_FpLong (*floor)(A_FpLong);
    A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
    A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
    A_FpLong (*log)(A_FpLong);
    A_FpLong (*log10)(A_FpLong);
    A_FpLong (*pow)(A_FpLong x, A_FpLong y);
    A_FpLong (*sin)(A_FpLong);
    A_FpLong (*sqrt)(A_FpLong);
    A_FpLong (*tan)(A_FpLong);
    int (*sprintf)(A_char *buffer, const A_char *format, ...);
    A_char *(*strcpy)(A_char *dest, const A_char *src);
    A_FpLong (*asin)(A_FpLong);
    A_FpLong (*acos)(A_FpLong);
} PF_ANSICallbacksSuite1;

/* ---- Handle suite ------------------------------------------------------ */

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2

typedef struct PF_HandleSuite1 {
    PF_Handle (*host_new_handle)(A_HandleSize size);
    void *(*host_lock_handle)(PF_Handle pf_handle);
    void (*host_unlock_handle)(PF_Handle pf_handle);
    void (*host_dispose_handle)(PF_Handle pf_handle);
    A_HandleSize (*host_get_handle_size)(PF_Handle pf_handle);
    PF_Err (*host_resize_handle)(A_HandleSize new_sizeL, PF_Handle *handlePH);
} PF_HandleSuite1;
typedef PF_HandleSuite1 PF_HandleSuite2;

/* ---- Parameter utility suite ------------------------------------------ */

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3

/* An opaque snapshot of a parameter's value history. */
typedef struct PF_State {
    A_long reserved[4];
} PF_State;

typedef struct PF_ParamUtilsSuite3 {
    /* Takes over the interface flags and name of *defP for the parameter
     * at param_index. */
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef *defP);
    PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_Time *startPT0,
                                 const A_Time *durationPT0, PF_State *stateP);
    PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State *state1P, const PF_State *state2P,
                                    A_Boolean *samePB);
} PF_ParamUtilsSuite3;

/* ---- AEGP utility suite ----------------------------------------------- */

#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPUtilitySuiteVersion3 3

typedef A_long AEGP_PluginID;
typedef struct _AEGP_GlobalRefcon *AEGP_GlobalRefcon;

typedef struct AEGP_ErrReportState {
    A_long reserved[8];
} AEGP_ErrReportState;

typedef struct AEGP_UtilitySuite3 {
    A_Err (*AEGP_ReportInfo)(AEGP_PluginID aegp_plugin_id, const A_char *info_string);
    A_Err (*AEGP_GetDriverPluginInitFuncVersion)(A_short *major_versionPS, A_short *minor_versionPS);
    A_Err (*AEGP_GetDriverImplementationVersion)(A_short *major_versionPS, A_short *minor_versionPS);
    A_Err (*AEGP_StartQuietErrors)(AEGP_ErrReportState *err_stateP);
    A_Err (*AEGP_EndQuietErrors)(A_Boolean report_quieted_errorsB, AEGP_ErrReportState *err_stateP);
    A_Err (*AEGP_GetLastErrorMessage)(A_long buffer_size, A_char *error_string, A_Err *error_num);
    A_Err (*AEGP_StartUndoGroup)(const A_char *undo_name);
    A_Err (*AEGP_EndUndoGroup)(void);
    /* Registers a plug-in name with the host and returns its id. */
    A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char *plugin_name,
                                   AEGP_PluginID *plugin_id);
} AEGP_UtilitySuite3;

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_AE_SUITES_H */
