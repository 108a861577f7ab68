// Parameter set-up from the filter application's description, the id map,
// the value list of the current parameters, and the two round trips that
// keep dependent parameters in step (user changes and interface updates).
#include "VideoThunk.h"

#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Selvo {

namespace {

using VRPC::ptree;
namespace PS = VRPC::ParamStr;

// A key's value, or `fallback` when it is missing or unreadable.
template <class T> T valueOr(const ptree &entry, const char *key, T fallback)
{
    // Callers in the round trips pass the parameter's present value as the fallback, so a reply
    // entry without that key compares equal and is only written when forced.
    const boost::optional<T> v = PS::get_optional<T>(entry, key);
    return v ? *v : fallback;
}

// Unpacks 0xAARRGGBB, alpha from the top byte and blue from the lowest; for example 0x80FF0000
// gives alpha 128, red 255, green 0, blue 0. argbOf packs the same layout, so the two round-trip a
// colour unchanged.
PF_Pixel pixelOf(std::uint32_t argb)
{
    PF_Pixel p;
    p.alpha = static_cast<A_u_char>(argb >> 24);
    p.red = static_cast<A_u_char>(argb >> 16);
    p.green = static_cast<A_u_char>(argb >> 8);
    p.blue = static_cast<A_u_char>(argb);
    return p;
}

std::uint32_t argbOf(const PF_Pixel &p)
{
    return (std::uint32_t(p.alpha) << 24) | (std::uint32_t(p.red) << 16) | (std::uint32_t(p.green) << 8) |
           std::uint32_t(p.blue);
}

// The name as the host stores it: up to its terminating zero, never past
// the field.
std::string hostName(const PF_ParamDef &def)
{
    // strnlen stops at the field's size, so a name that fills the whole field without a zero is
    // still read without running past it.
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

A_short toShort(long long v)
{
    // Out-of-range values are clamped rather than wrapped: 40000 becomes 32767.
    return static_cast<A_short>(std::clamp<long long>(v, std::numeric_limits<A_short>::min(),
                                                      std::numeric_limits<A_short>::max()));
}

} // namespace

// ---- Parameter set-up -------------------------------------------------------------

PF_Err AEPlugin::CmdParamsSetup()
{
    // No description means no parameters: that is a failure, not an effect
    // without controls.
    ptree description;
    // request throws unless the reply is the parameter string, so a missing child ends the command
    // before the id map is touched.
    sendParamsSetup(&description);

    // The map is rebuilt under the lock, so id2num and paramLimit on other threads wait until this
    // loop returns.
    std::lock_guard<std::mutex> lock(ids_mtx);
    ids.clear();
    // Map index equals host parameter index: the host's input layer is parameter 0 and gets id 0.
    ids.push_back(0); // the input layer

    // The host copies caption and item texts when the parameter is added.
    std::string scratch;
    scratch.reserve(2048);
    int count = 0;
    for (const auto &child : description) {
        const ptree &e = child.second;
        // Cleared for each entry, so a checkbox gets an empty label and no text from a previous
        // entry is handed on.
        scratch.clear();
        PF_ParamDef def;
        // Every field not set below (flags, ui_flags, the unused union members) starts at zero.
        std::memset(&def, 0, sizeof def);

        const std::string type = valueOr<std::string>(e, PS::sType, std::string());
        const int id = PS::id_of(e);
        if (type == PS::sAngle) {
            def.param_type = PF_Param_ANGLE;
            const double dephault = valueOr<double>(e, PS::sDef, 0.0);
            // The value falls back to the default; toFixed turns degrees into 16.16, so 45.5
            // becomes 2981888.
            def.u.ad.value = Detail::toFixed(valueOr<double>(e, PS::sValue, dephault));
            def.u.ad.dephault = Detail::toFixed(dephault);
            // The valid range is -180 to 180 degrees, in 16.16 -11796480 to 11796480.
            def.u.ad.valid_min = Detail::toFixed(-180.0);
            def.u.ad.valid_max = Detail::toFixed(180.0);
        } else if (type == PS::sSlider) {
            def.param_type = PF_Param_FLOAT_SLIDER;
            const double dephault = valueOr<double>(e, PS::sDef, 0.0);
            // Without bounds in the description the slider runs from 0 to 100; valid and slider
            // ranges are set equal.
            const float lo = valueOr<float>(e, PS::sMin, 0.0f);
            const float hi = valueOr<float>(e, PS::sMax, 100.0f);
            def.u.fs_d.value = valueOr<double>(e, PS::sValue, dephault);
            def.u.fs_d.dephault = static_cast<PF_FpShort>(dephault);
            def.u.fs_d.valid_min = def.u.fs_d.slider_min = lo;
            def.u.fs_d.valid_max = def.u.fs_d.slider_max = hi;
            // Precision 0 shows the value with no decimal places.
            def.u.fs_d.precision = 0;
        } else if (type == PS::sButton) {
            def.param_type = PF_Param_BUTTON;
            scratch = VRPC::utf8ToHost(valueOr<std::string>(e, PS::sCaption, std::string()));
            def.u.button_d.u.namesptr = scratch.c_str();
            def.ui_flags |= PF_PUI_STD_CONTROL_ONLY;
            // A button is always supervised, so a click comes back as a user-changed-parameter
            // command.
            def.flags |= PF_ParamFlag_SUPERVISE;
        } else if (type == PS::sStartgroup) {
            def.param_type = PF_Param_GROUP_START;
        } else if (type == PS::sEndgroup) {
            def.param_type = PF_Param_GROUP_END;
        } else if (type == PS::sCheckbox) {
            def.param_type = PF_Param_CHECKBOX;
            const bool dephault = valueOr<bool>(e, PS::sDef, false);
            def.u.bd.value = valueOr<bool>(e, PS::sValue, dephault) ? 1 : 0;
            def.u.bd.dephault = dephault ? 1 : 0;
            def.u.bd.u.nameptr = scratch.c_str(); // no label
        } else if (type == PS::sColor) {
            def.param_type = PF_Param_COLOR;
            const std::uint32_t dephault = valueOr<std::uint32_t>(e, PS::sDef, 0u);
            def.u.cd.value = pixelOf(valueOr<std::uint32_t>(e, PS::sValue, dephault));
            def.u.cd.dephault = pixelOf(dephault);
        } else if (type == PS::sCombobox) {
            def.param_type = PF_Param_POPUP;
            // Choices are joined by '|' and counted after conversion to host text:
            // "Soft|Medium|Hard" gives three choices.
            scratch = VRPC::utf8ToHost(valueOr<std::string>(e, PS::sValues, std::string()));
            const long long dephault = valueOr<long long>(e, PS::sDef, 1);
            def.u.pd.u.namesptr = scratch.c_str();
            def.u.pd.num_choices = toShort(std::count(scratch.begin(), scratch.end(), '|') + 1);
            def.u.pd.dephault = toShort(dephault);
            // The value is clamped to 1..num_choices, so 5 with three choices becomes 3; the
            // default is only cut to the short range.
            def.u.pd.value = static_cast<PF_ParamValue>(
                std::clamp<long long>(valueOr<long long>(e, PS::sValue, dephault), 1, def.u.pd.num_choices));
        } else {
            VRPC::writeError("Unexpected parameter type: [%s]\n", type.c_str());
            return PF_Err_BAD_CALLBACK_PARAM;
        }

        def.uu.id = id;
        // The name is converted to host text first, then cut to the field at a character boundary.
        Detail::copyToHostField(def.name, sizeof def.name,
                                VRPC::utf8ToHost(valueOr<std::string>(e, PS::sName, std::string())));
        if (valueOr<bool>(e, PS::sSupervise, false))
            def.flags |= PF_ParamFlag_SUPERVISE;
        if (valueOr<bool>(e, PS::sDisabled, false))
            def.ui_flags |= PF_PUI_DISABLED;
        if (valueOr<bool>(e, PS::sHidden, false))
            def.ui_flags |= PF_PUI_INVISIBLE;

        // Pushed before the parameter is added, so ids[count + 1] holds the id of the parameter
        // the host places at index count + 1.
        ids.push_back(id);
        if (!in_data->inter.add_param)
            return PF_Err_INVALID_CALLBACK;
        if (const PF_Err err = PF_ADD_PARAM(in_data, -1, &def))
            return err;
        ++count;
    }

    VRPC::writeDebugLog("params count = %d, in_data->num_params = %d\n", count, in_data->num_params);
    // The count includes the input layer: 24 described entries give 25 host parameters.
    out_data->num_params = count + 1;
    // The shared count also caps paramLimit, and init_ids sets it the same way.
    VRPC::num_params = count + 1;
    return PF_Err_NONE;
}

// ---- Id map ------------------------------------------------------------------------

void AEPlugin::init_ids()
{
    {
        std::lock_guard<std::mutex> lock(ids_mtx);
        // An existing map, from CmdParamsSetup or an earlier call, saves the round trip; the lock
        // is dropped before the request so other threads are not blocked while it waits.
        if (!ids.empty())
            return;
    }
    ptree description;
    sendParamsSetup(&description);
    std::vector<int> map;
    const int entries = static_cast<int>(description.size());
    // Leading zeros stand for the layer parameters: a host count of 26 with 24 described entries
    // gives two zeros before the ids.
    map.assign(static_cast<std::size_t>(Detail::leadingLayerCount(in_data->num_params, entries)), 0);
    for (const auto &child : description)
        map.push_back(PS::id_of(child.second));

    std::lock_guard<std::mutex> lock(ids_mtx);
    // Another thread may have filled the map while this one waited on the request; the first
    // finished map is kept.
    if (ids.empty()) {
        ids = std::move(map);
        VRPC::num_params = static_cast<int>(ids.size());
    }
}

int AEPlugin::id2num(int id)
{
    std::lock_guard<std::mutex> lock(ids_mtx);
    // The first matching index wins; an id not in the map gives -1, which param turns into null,
    // so such reply entries are skipped.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

int AEPlugin::paramLimit() const
{
    std::size_t mapped;
    {
        std::lock_guard<std::mutex> lock(ids_mtx);
        mapped = ids.size();
    }
    // The limit is the smallest of the shared count, the map size and the host's count: 25, 25 and
    // 26 give 25; no params array gives 0.
    long long n = VRPC::num_params.load();
    n = std::min<long long>(n, static_cast<long long>(mapped));
    n = std::min<long long>(n, in_data ? in_data->num_params : 0);
    if (!params)
        n = 0;
    return static_cast<int>(std::max<long long>(n, 0));
}

PF_ParamDef *AEPlugin::param(int index) const
{
    if (!params || index < 0 || index >= paramLimit())
        return nullptr;
    return params[index];
}

// ---- Value list ---------------------------------------------------------------------

std::string AEPlugin::cur_params()
{
    std::vector<int> map;
    {
        std::lock_guard<std::mutex> lock(ids_mtx);
        // A copy, so the lock is not held while host parameters are read and serialised.
        map = ids;
    }
    ptree tree;
    const int n = std::min(paramLimit(), static_cast<int>(map.size()));
    for (int i = 0; i < n; ++i) {
        const PF_ParamDef *p = params[i];
        // Layer and reserved entries send nothing, so the input layer never appears in the value
        // list.
        if (!p || p->param_type == PF_Param_LAYER || p->param_type == PF_Param_RESERVED)
            continue;
        const char *typeWord = nullptr;
        switch (p->param_type) {
        case PF_Param_ANGLE: typeWord = PS::sAngle; break;
        case PF_Param_CHECKBOX: typeWord = PS::sCheckbox; break;
        case PF_Param_COLOR: typeWord = PS::sColor; break;
        case PF_Param_POPUP: typeWord = PS::sCombobox; break;
        case PF_Param_FLOAT_SLIDER: typeWord = PS::sSlider; break;
        case PF_Param_GROUP_START: typeWord = PS::sStartgroup; break;
        case PF_Param_GROUP_END: typeWord = PS::sEndgroup; break;
        case PF_Param_BUTTON: typeWord = PS::sButton; break;
        default: break;
        }
        const std::string name = hostName(*p);
        // A host type without a word is logged and left out rather than ending the list.
        if (!typeWord) {
            VRPC::writeError("Unexpected parameter type %d, name %s. Skipping\n", static_cast<int>(p->param_type),
                             name.c_str());
            continue;
        }

        ptree &e = tree.add_child(PS::sParam, ptree());
        // The id comes from the map at the same index, not from the definition's own id field.
        PS::put(e, PS::sId, map[static_cast<std::size_t>(i)]);
        if (!name.empty())
            PS::put(e, PS::sName, name);
        if (p->flags & PF_ParamFlag_SUPERVISE)
            PS::put(e, PS::sSupervise, true);
        if (p->ui_flags & PF_PUI_DISABLED)
            PS::put(e, PS::sDisabled, true);
        if (p->ui_flags & PF_PUI_INVISIBLE)
            PS::put(e, PS::sHidden, true);
        PS::put(e, PS::sType, typeWord);
        switch (p->param_type) {
        case PF_Param_ANGLE:
            // Back from 16.16 to degrees: 2981888 becomes 45.5.
            PS::put(e, PS::sValue, static_cast<double>(p->u.ad.value) / 65536.0);
            break;
        case PF_Param_CHECKBOX:
            PS::put(e, PS::sValue, p->u.bd.value != 0);
            break;
        case PF_Param_COLOR:
            PS::put(e, PS::sValue, argbOf(p->u.cd.value));
            break;
        case PF_Param_POPUP:
            PS::put(e, PS::sValue, static_cast<int>(p->u.pd.value));
            // A popup also sends its choice text, null taken as empty.
            PS::put(e, PS::sValues, std::string(p->u.pd.u.namesptr ? p->u.pd.u.namesptr : ""));
            break;
        case PF_Param_FLOAT_SLIDER:
            PS::put(e, PS::sValue, p->u.fs_d.value);
            break;
        case PF_Param_BUTTON:
            PS::put(e, PS::sCaption, std::string(p->u.button_d.u.namesptr ? p->u.button_d.u.namesptr : ""));
            break;
        default:
            break;
        }
    }
    return VRPC::serialize(tree);
}

// ---- Round trips ----------------------------------------------------------------------

PF_Err AEPlugin::CmdUserChangedParam()
{
    // Builds the map when this process has not run CmdParamsSetup, so paramLimit below is not zero
    // for lack of it.
    init_ids();
    const auto *change = static_cast<const PF_UserChangedParamExtra *>(extra);
    const int limit = paramLimit();
    // A missing or out-of-range index throws std::runtime_error, which the entry point reports to
    // the user.
    if (!change || change->param_index < 0 || change->param_index >= limit)
        throw std::runtime_error("CmdUserChangedParam(): parameter index " +
                                 std::to_string(change ? change->param_index : -1) + " is out of range");
    int changedId = -1;
    {
        std::lock_guard<std::mutex> lock(ids_mtx);
        // changedId stays -1 when the index lies past the map.
        if (static_cast<std::size_t>(change->param_index) < ids.size())
            changedId = ids[static_cast<std::size_t>(change->param_index)];
    }

    // The request carries the changed id, the frame size and the whole value list.
    const std::vector<char> payload =
        VRPC::encode_param_changed(changedId, in_data->width, in_data->height, cur_params());
    const VRPC::Message reply =
        request(VRPC::M2S_ParamChanged, payload.data(), payload.size(), VRPC::S2M_ChangeStr);
    const ptree changes = VRPC::deserialize(reply.data(), reply.length());

    for (const auto &child : changes) {
        const ptree &e = child.second;
        // Reply entries are matched back to host parameters by id; ones outside the map or the
        // limit are skipped.
        PF_ParamDef *p = param(id2num(PS::id_of(e)));
        if (!p)
            continue;
        const bool force = valueOr<bool>(e, PS::sForce, false);
        bool written = false;
        switch (p->param_type) {
        case PF_Param_ANGLE: {
            const float ref = static_cast<float>(static_cast<double>(p->u.ad.value) / 65536.0);
            const float v = valueOr<float>(e, PS::sValue, ref);
            // Differences up to 0.0001 degree are no change: 45.5 against 45.50005 writes nothing
            // unless forced.
            if (force || std::fabs(v - ref) > 0.0001f) {
                p->u.ad.value = Detail::toFixed(static_cast<double>(v));
                written = true;
            }
            break;
        }
        case PF_Param_CHECKBOX: {
            const bool ref = p->u.bd.value != 0;
            const bool v = valueOr<bool>(e, PS::sValue, ref);
            if (force || v != ref) {
                p->u.bd.value = v ? 1 : 0;
                written = true;
            }
            break;
        }
        case PF_Param_COLOR: {
            const std::uint32_t ref = argbOf(p->u.cd.value);
            const std::uint32_t v = valueOr<std::uint32_t>(e, PS::sValue, ref);
            if (force || v != ref) {
                p->u.cd.value = pixelOf(v);
                written = true;
            }
            break;
        }
        case PF_Param_POPUP: {
            const PF_ParamValue ref = p->u.pd.value;
            const PF_ParamValue v = valueOr<PF_ParamValue>(e, PS::sValue, ref);
            if (force || v != ref) {
                p->u.pd.value = v;
                written = true;
            }
            break;
        }
        case PF_Param_FLOAT_SLIDER: {
            // Compared with the slider's current value: a value the reply
            // only echoes back is no change.
            const float ref = static_cast<float>(p->u.fs_d.value);
            const float v = valueOr<float>(e, PS::sValue, ref);
            if (force || std::fabs(v - ref) > 0.0001f) {
                p->u.fs_d.value = static_cast<double>(v);
                written = true;
            }
            break;
        }
        default:
            break;
        }
        // Only written parameters are flagged, so the host sees a change just for values that
        // actually moved.
        if (written)
            p->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

PF_Err AEPlugin::CmdUpdateParamsUI()
{
    init_ids();
    // The whole value list goes with the request, not just one parameter.
    const std::string values = cur_params();
    const VRPC::Message reply = request(VRPC::M2S_UpdateUI, values.data(), values.size(), VRPC::S2M_ChangeStr);
    const ptree changes = VRPC::deserialize(reply.data(), reply.length());
    if (VRPC::needLog()) {
        const std::string text(reply.data() ? reply.data() : "", reply.length());
        VRPC::writeDebugLog("CmdUserChangedParam() : chg_str = \n%s\n*** end of chg_str ***\n", text.c_str());
    }

    for (const auto &child : changes) {
        const ptree &e = child.second;
        const int index = id2num(PS::id_of(e));
        const PF_ParamDef *p = param(index);
        if (!p)
            continue;
        // The copy is what is passed to PF_UpdateParamUI; the host's entry in params is left as it
        // is.
        PF_ParamDef copy = *p;
        // A key missing from the reply keeps the parameter's present hidden or disabled state.
        const bool hidden = valueOr<bool>(e, PS::sHidden, (copy.ui_flags & PF_PUI_INVISIBLE) != 0);
        const bool disabled = valueOr<bool>(e, PS::sDisabled, (copy.ui_flags & PF_PUI_DISABLED) != 0);
        const PF_ParamUIFlags old = copy.ui_flags;
        // Both bits are cleared and then set from the reply, so the reply can turn each one on or
        // off.
        copy.ui_flags &= ~(PF_PUI_DISABLED | PF_PUI_INVISIBLE);
        if (disabled)
            copy.ui_flags |= PF_PUI_DISABLED;
        if (hidden)
            copy.ui_flags |= PF_PUI_INVISIBLE;
        // Unchanged flags make no host call.
        if (copy.ui_flags == old)
            continue;
        // The suite is acquired only when some flag changes, and released when the command's suite
        // handler goes.
        const PF_ParamUtilsSuite3 *pu = suites.ParamUtilsSuite3();
        // The first error ends the loop and is returned; updates already made stay.
        if (const PF_Err err = pu->PF_UpdateParamUI(in_data->effect_ref, index, &copy))
            return err;
    }
    return PF_Err_NONE;
}

} // namespace Selvo
