#include "SlaveParams.h"

#include "VRPC/Messages.h"
#include "Presets.h"
#include "VRPC/RpcUtils.h"

#include <boost/optional.hpp>
#include <boost/property_tree/stream_translator.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <locale>
#include <memory>
#include <string>

namespace Selvo {
namespace VRPC {

namespace {

using namespace ParamStr;

// The first root child with this id, or null.
ptree const* find_by_id(ptree const& tree, int id)
{
    for (auto const& child : tree)
        if (id_of(child.second) == id)
            return &child.second;
    return nullptr;
}

// "value" in the classic notation, as every reader of parameter strings
// takes it: the application object adopts the user's C locale, in which a
// C-library reading of "12.5" would stop at the '.' wherever decimals are
// written "12,5". Only plain decimal forms are readable ("inf", "nan",
// hexadecimal and numbers beyond the type's range are not).
template <class T>
boost::optional<T> read_value(ptree const& entry)
{
    return get_optional<T>(entry, sValue);
}

// "value" read as a float and rounded half away from zero (unreadable: 0).
// Floats beyond the int range saturate at its ends, so that no value
// reaches an undefined conversion.
int rounded_value(ptree const& entry)
{
    boost::optional<float> const f = read_value<float>(entry);
    if (!f)
        return 0;
    double const r = std::round(static_cast<double>(*f));
    if (r >= 2147483647.0)
        return INT_MAX;
    if (r <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(r);
}

int preset_count() { return static_cast<int>(builtinPresets().size()); }

// Whether combo value v names a built-in preset.
bool names_preset(int v) { return v >= 2 && v - 2 < preset_count(); }

} // namespace

ptree& param_by_id(ptree& tree, int id)
{
    for (auto& child : tree)
        if (id_of(child.second) == id)
            return child.second;
    ptree& entry = tree.add_child(sParam, ptree());
    put(entry, sId, id);
    return entry;
}

int getIntValue(ptree const& tree, int id)
{
    ptree const* entry = find_by_id(tree, id);
    if (!entry) {
        writeError("getIntValue() -- not found id %d\n", id);
        return 0;
    }
    // An unsigned 32-bit reading, handed on as an int: a number beyond it
    // is unreadable (0); a reading above INT_MAX becomes a negative combo
    // value, which, like 0, names no preset.
    boost::optional<std::uint32_t> const v = read_value<std::uint32_t>(*entry);
    return v ? static_cast<int>(*v) : 0;
}

void parseParams(Velmora_paramsUI& ui, ptree const& tree)
{
    for (int id : kValueItems) {
        int const field = uiFieldOf(id);
        ptree const* entry = find_by_id(tree, id);
        if (!entry) {
            writeError("getValue() -- not found id %d\n", id);
            ui[field] = 0;
            continue;
        }
        ui[field] = rounded_value(*entry);
    }
}

void set_enabled_distortion(ptree& reply, bool enabled)
{
    for (int id : {UI_DeformationDetail, UI_DeformationRandom}) {
        ptree& entry = param_by_id(reply, id);
        put(entry, sHidden, !enabled);
        put(entry, sDisabled, !enabled);
        put(entry, sSupervise, true);
    }
}

void param_changes(ptree& reply, int id, int value)
{
    ptree& entry = param_by_id(reply, id);
    put(entry, sValue, value);
    put(entry, sForce, true);
}

ptree parameter_description()
{
    ptree tree;
    Velmora_paramsUI const defaults;
    bool const deformationOn = defaults[Velmora_paramsUI::DeformationAmount] != 0;
    comboBox(tree, UI_Preset, GetParamNameStr(UI_Preset).c_str(), 2, 2, names(builtinPresets()).c_str(),
             fSupervise);
    for (int id = UI_Image; id <= UI_AbstractEnd; ++id) {
        UIItemInfo const* info = uiItemInfo(id);
        std::string const name = GetParamNameStr(id);
        switch (info->kind) {
        case UIItemKind::GroupStart:
            startGroup(tree, id, name.c_str());
            break;
        case UIItemKind::GroupEnd:
            endGroup(tree, id);
            break;
        case UIItemKind::Value: {
            int flags = fSupervise;
            if (!deformationOn && (id == UI_DeformationDetail || id == UI_DeformationRandom))
                flags |= fDisabled;
            int const def = defaults[info->field];
            slider(tree, id, name.c_str(), def, def, info->min, info->max, flags);
            break;
        }
        case UIItemKind::PresetChoice:
            break;
        }
    }
    return tree;
}

bool deformation_enabled(ptree const& request)
{
    ptree const* entry = find_by_id(request, UI_DeformationAmount);
    boost::optional<int> const v = entry ? read_value<int>(*entry) : boost::none;
    return !v || *v != 0;
}

ptree param_changed_reply(int changedId, ptree const& request)
{
    ptree reply;
    if (changedId == UI_DeformationAmount) {
        set_enabled_distortion(reply, deformation_enabled(request));
    } else if (changedId == UI_Preset) {
        int const v = getIntValue(request, UI_Preset);
        if (names_preset(v)) {
            Velmora_paramsUI const& p = builtinPresets()[static_cast<std::size_t>(v - 2)].values;
            for (int id : kValueItems)
                param_changes(reply, id, p[uiFieldOf(id)]);
            set_enabled_distortion(reply, p[Velmora_paramsUI::DeformationAmount] != 0);
            return reply;
        }
    }

    // Recognise a preset in the current values.
    Velmora_paramsUI ui;
    parseParams(ui, request);
    int const v = getIntValue(request, UI_Preset);
    int w;
    if (v >= 2) {
        if (!names_preset(v))
            return reply;
        if (ui == builtinPresets()[static_cast<std::size_t>(v - 2)].values)
            return reply;
        w = -1;
    } else {
        w = v - 2;
    }
    std::vector<Preset> const& presets = builtinPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].values == ui) {
            w = static_cast<int>(i);
            break;
        }
    }
    if (w != v - 2)
        put(param_by_id(reply, UI_Preset), sValue, w + 2);
    return reply;
}

ptree update_ui_reply(ptree const& request)
{
    ptree reply;
    set_enabled_distortion(reply, deformation_enabled(request));
    return reply;
}

Velmora_paramsUI render_settings(ptree const& tree, int hostKind)
{
    Velmora_paramsUI ui;
    parseParams(ui, tree);
    if (hostKind == Host_Other) {
        int const v = getIntValue(tree, UI_Preset);
        if (names_preset(v))
            ui = builtinPresets()[static_cast<std::size_t>(v - 2)].values;
    }
    return ui;
}

} // namespace VRPC
} // namespace Selvo
