// A small After Effects effect used only by the harness tests: it copies or
// inverts its input world, defines one parameter of each kind the harness
// hosts, keeps global data in a host handle, registers with newer hosts,
// and answers parameter changes and interface updates.
#include "aesdk/AEApi.h"

#include <cstdio>
#include <cstring>

namespace {

// The indices follow the order in which paramsSetup adds parameters after the input layer at 0, so
// P_COUNT (9) includes that layer in num_params.
enum ParamIndex {
    P_INPUT = 0,
    P_AMOUNT,
    P_MODE,
    P_KEEP_ALPHA,
    P_GROUP_START,
    P_ANGLE,
    P_COLOR,
    P_GROUP_END,
    P_RESET,
    P_COUNT
};

// Pop-up values are 1-based and follow the item order of "Copy|Invert".
enum { MODE_COPY = 1, MODE_INVERT = 2 };

// Lives in the host handle created by globalSetup; pluginId stays 0 unless registration with a
// newer host runs.
struct GlobalData {
    A_long magic;
    AEGP_PluginID pluginId;
};

constexpr A_long kMagic = 0x56454c4d; // 'VELM'

// Any nonzero error from the basic suite gives null, and a caller that gets a suite must release
// it with the same name and version.
template <class Suite> const Suite *acquire(PF_InData *in, const char *name, int32_t version)
{
    const void *s = nullptr;
    if (in->pica_basicP->AcquireSuite(name, version, &s) != kSPNoError)
        return nullptr;
    return static_cast<const Suite *>(s);
}

// Acquires the handle suite, allocates and locks the handle, fills it, registers on a newer host,
// then unlocks it and stores it as global data; the handle suite is released on every path after a
// successful acquire.
PF_Err globalSetup(PF_InData *in, PF_OutData *out)
{
    out->my_version = PF_VERSION(2, 1, 0, PF_Stage_RELEASE, 7);
    out->out_flags = PF_OutFlag_I_DO_DIALOG;
    const auto *hs = acquire<PF_HandleSuite1>(in, kPFHandleSuite, kPFHandleSuiteVersion2);
    if (!hs)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Handle h = hs->host_new_handle(sizeof(GlobalData));
    PF_Err err = h ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
    if (h) {
        auto *g = static_cast<GlobalData *>(hs->host_lock_handle(h));
        g->magic = kMagic;
        g->pluginId = 0;
        // Only the FXTC id with a spec major version of 13 or more counts as newer and triggers
        // registration.
        const bool newer = in->appl_id == static_cast<A_long>(0x46585443) && in->version.major >= 13; // 'FXTC'
        if (newer) {
            if (const auto *us = acquire<AEGP_UtilitySuite3>(in, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3)) {
                err = us->AEGP_RegisterWithAEGP(nullptr, "Test Copy", &g->pluginId);
                in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3);
            } else {
                err = PF_Err_BAD_CALLBACK_PARAM;
            }
        }
        hs->host_unlock_handle(h);
        // The handle is stored even if registration failed, so globalSetdown still disposes of it.
        out->global_data = h;
    }
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    return err;
}

PF_Err globalSetdown(PF_InData *in)
{
    // Nothing to dispose if globalSetup never stored a handle.
    if (!in->global_data)
        return PF_Err_NONE;
    const auto *hs = acquire<PF_HandleSuite1>(in, kPFHandleSuite, kPFHandleSuiteVersion2);
    if (!hs)
        return PF_Err_BAD_CALLBACK_PARAM;
    hs->host_dispose_handle(in->global_data);
    in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    return PF_Err_NONE;
}

// The effect's scratch text for pop-up items: the host must copy it.
char gScratch[64];

// Each add fills def's type, name and id and adds the parameter, then zeroes def and gScratch, so
// the next parameter starts clean and the pop-up and button texts are wiped right after the host
// sees them.
PF_Err paramsSetup(PF_InData *in, PF_OutData *out)
{
    PF_ParamDef def;
    PF_Err err = PF_Err_NONE;
    auto add = [&](PF_ParamType type, const char *name, A_long id) {
        def.param_type = type;
        const size_t len = std::strlen(name);
        // Names longer than PF_MAX_EFFECT_PARAM_NAME_LEN bytes, such as the color's name, are cut
        // to that length before the terminator is written.
        const size_t n = len < PF_MAX_EFFECT_PARAM_NAME_LEN ? len : PF_MAX_EFFECT_PARAM_NAME_LEN;
        std::memcpy(def.name, name, n);
        def.name[n] = 0;
        def.uu.id = id;
        // After the first failure no further parameters are added, though def is still cleared.
        if (!err)
            err = PF_ADD_PARAM(in, -1, &def);
        std::memset(&def, 0, sizeof def);
        std::memset(gScratch, 0, sizeof gScratch);
    };
    // The lambda only clears def after adding, so the first parameter needs this explicit clear.
    std::memset(&def, 0, sizeof def);
    def.u.fs_d.value = 1.0;
    def.u.fs_d.dephault = 1.0f;
    def.u.fs_d.valid_min = def.u.fs_d.slider_min = 0.0f;
    def.u.fs_d.valid_max = def.u.fs_d.slider_max = 1.0f;
    def.u.fs_d.precision = 2;
    add(PF_Param_FLOAT_SLIDER, "Amount", 1);

    std::strcpy(gScratch, "Copy|Invert");
    def.u.pd.num_choices = 2;
    def.u.pd.dephault = MODE_INVERT;
    def.u.pd.value = MODE_INVERT;
    def.u.pd.u.namesptr = gScratch;
    // Supervision makes the host send user-changed-parameter commands for this pop-up and for the
    // Reset button.
    def.flags = PF_ParamFlag_SUPERVISE;
    add(PF_Param_POPUP, "Mode", 2);

    def.u.bd.value = 1;
    def.u.bd.dephault = 1;
    def.u.bd.u.nameptr = "";
    add(PF_Param_CHECKBOX, "Keep alpha", 3);

    add(PF_Param_GROUP_START, "Extra", 4);

    // 45 degrees in 16.16 fixed point (45 × 65536), with a valid range of ±180 degrees.
    def.u.ad.value = def.u.ad.dephault = 45 << 16;
    def.u.ad.valid_min = -(180 << 16);
    def.u.ad.valid_max = 180 << 16;
    add(PF_Param_ANGLE, "Angle", 5);

    def.u.cd.value = def.u.cd.dephault = PF_Pixel{255, 10, 20, 30};
    add(PF_Param_COLOR, "A name that is much longer than thirty-one bytes", 6);

    add(PF_Param_GROUP_END, "", 7);

    std::strcpy(gScratch, "Reset all");
    def.u.button_d.u.namesptr = gScratch;
    def.flags = PF_ParamFlag_SUPERVISE;
    def.ui_flags = PF_PUI_STD_CONTROL_ONLY;
    add(PF_Param_BUTTON, "Reset", 8);

    out->num_params = P_COUNT;
    return err;
}

// Copies the overlap of the input and output sizes, stepping rows by each world's own rowbytes
// because rows can be padded; inverting flips red, green and blue and keeps alpha, and Amount and
// Keep alpha are not read.
PF_Err render(PF_InData *in_data, PF_ParamDef *params[], PF_LayerDef *output)
{
    PF_EffectWorld *input = &params[P_INPUT]->u.ld;
    PF_Pixel8 *src = nullptr, *dst = nullptr;
    PF_Err err = PF_GET_PIXEL_DATA8(input, nullptr, &src);
    if (!err)
        err = PF_GET_PIXEL_DATA8(output, nullptr, &dst);
    if (err)
        return err;
    // Any mode value other than Invert copies the pixels unchanged.
    const bool invert = params[P_MODE]->u.pd.value == MODE_INVERT;
    const int w = input->width < output->width ? input->width : output->width;
    const int h = input->height < output->height ? input->height : output->height;
    for (int y = 0; y < h; ++y) {
        const auto *s = reinterpret_cast<const PF_Pixel8 *>(reinterpret_cast<const char *>(src) + y * input->rowbytes);
        auto *d = reinterpret_cast<PF_Pixel8 *>(reinterpret_cast<char *>(dst) + y * output->rowbytes);
        for (int x = 0; x < w; ++x) {
            d[x] = s[x];
            if (invert) {
                d[x].red = static_cast<A_u_char>(255 - s[x].red);
                d[x].green = static_cast<A_u_char>(255 - s[x].green);
                d[x].blue = static_cast<A_u_char>(255 - s[x].blue);
            }
        }
    }
    return PF_Err_NONE;
}

PF_Err userChangedParam(PF_ParamDef *params[], const PF_UserChangedParamExtra *extra)
{
    // Choosing Copy sets Amount to 0 and any other mode sets it to 1, flagged as changed so that
    // the host applies the value.
    if (extra->param_index == P_MODE) {
        params[P_AMOUNT]->u.fs_d.value = params[P_MODE]->u.pd.value == MODE_COPY ? 0.0 : 1.0;
        params[P_AMOUNT]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
        // Written without the flag: a host must not take this over.
        params[P_KEEP_ALPHA]->u.bd.value = 0;
    } else if (extra->param_index == P_RESET) {
        // Reset restores Invert and an Amount of 1.0, both flagged as changed.
        params[P_MODE]->u.pd.value = MODE_INVERT;
        params[P_MODE]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
        params[P_AMOUNT]->u.fs_d.value = 1.0;
        params[P_AMOUNT]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

PF_Err updateParamsUI(PF_InData *in, PF_ParamDef *params[])
{
    const auto *pu = acquire<PF_ParamUtilsSuite3>(in, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    if (!pu)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Works on a copy so the host's definition is touched only through PF_UpdateParamUI, which is
    // called only when the disabled flag actually changes.
    PF_ParamDef copy = *params[P_AMOUNT];
    const PF_ParamUIFlags old = copy.ui_flags;
    copy.ui_flags &= ~PF_PUI_DISABLED;
    if (params[P_MODE]->u.pd.value == MODE_COPY)
        copy.ui_flags |= PF_PUI_DISABLED;
    PF_Err err = PF_Err_NONE;
    if (copy.ui_flags != old)
        err = pu->PF_UpdateParamUI(in->effect_ref, P_AMOUNT, &copy);
    // The suite is released whether or not the update succeeded.
    in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    return err;
}

PF_Err about(PF_InData *in, PF_OutData *out)
{
    const auto *ansi = acquire<PF_ANSICallbacksSuite1>(in, kPFANSISuite, kPFANSISuiteVersion1);
    if (!ansi)
        return PF_Err_BAD_CALLBACK_PARAM;
    // "\r" separates the name and version line from the description line in the about text.
    ansi->sprintf(out->return_msg, "%s v%d.%d\r%s", "Test Copy", 2, 1, "harness effect");
    in->pica_basicP->ReleaseSuite(kPFANSISuite, kPFANSISuiteVersion1);
    return PF_Err_NONE;
}

} // namespace

// Routes each host command to its handler; commands not listed return success without doing
// anything.
DllExport PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *params[],
                                PF_LayerDef *output, void *extra)
{
    switch (cmd) {
    case PF_Cmd_ABOUT:
        return about(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP:
        return globalSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
        return globalSetdown(in_data);
    case PF_Cmd_PARAMS_SETUP:
        return paramsSetup(in_data, out_data);
    case PF_Cmd_DO_DIALOG:
        // The dialog reply echoes the frame size and time values, and snprintf bounds it to
        // return_msg.
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "dialog %dx%d at %d/%d", in_data->width,
                      in_data->height, in_data->current_time, in_data->time_step);
        return PF_Err_NONE;
    case PF_Cmd_RENDER:
        return render(in_data, params, output);
    case PF_Cmd_USER_CHANGED_PARAM:
        return userChangedParam(params, static_cast<const PF_UserChangedParamExtra *>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI:
        return updateParamsUI(in_data, params);
    default:
        return PF_Err_NONE;
    }
}
