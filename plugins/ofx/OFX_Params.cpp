// VelmoraVideoOFX: the host parameters, made from the filter application's
// parameter description, and the reading of their values into the value
// list that renders and parameter changes carry.
#include "OFX_Thunk.h"

#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace Selvo {
namespace OFX {

// Filled once by read_description and keyed by parameter id, so add_params defines the host
// parameters and cur_params_checked lists their values in ascending id order; an entry whose id is
// missing gets the key -1, and of two entries with the same id the later one replaces the earlier.
std::map<int, ParamDef> params_def;
// Sent as the payload of the parameter setup request, so the filter application learns which kind
// of host is asking.
const std::int32_t host_marker = VRPC::Host_OpFX;

namespace {

namespace PS = VRPC::ParamStr;

// The raw serialized description as received; it stays as it was when the reply has another type.
std::string param_string;
bool param_str_ready = false;
// The two flags are always taken in the order params_def_flag, then param_str_flag, because
// read_description holds the first while it calls fetch_description.
std::atomic<int> params_def_flag{0};
std::atomic<int> param_str_flag{0};

// A busy-wait flag held for a scope, released also when an exception
// passes.
class SpinFlag {
public:
    explicit SpinFlag(std::atomic<int>& flag) : flag_(flag)
    {
        // exchange returns the old value, so the loop ends only for the thread that turned 0 into
        // 1; a thread that takes the same flag twice spins for ever.
        while (flag_.exchange(1) == 1)
            std::this_thread::yield();
    }
    ~SpinFlag() { flag_.store(0); }
    SpinFlag(const SpinFlag&) = delete;
    SpinFlag& operator=(const SpinFlag&) = delete;

private:
    std::atomic<int>& flag_;
};

// An empty or unrecognised type text gives unknown, which add_params logs and skips.
ParamKind kind_from_text(const std::string& type)
{
    if (type == PS::sAngle)
        return angle;
    if (type == PS::sSlider)
        return slider;
    if (type == PS::sButton)
        return button;
    if (type == PS::sStartgroup)
        return startgroup;
    if (type == PS::sEndgroup)
        return endgroup;
    if (type == PS::sCheckbox)
        return checkbox;
    if (type == PS::sCombobox)
        return combobox;
    if (type == PS::sColor)
        return color;
    return unknown;
}

const char* kind_text(ParamKind kind)
{
    switch (kind) {
    case angle: return "angle";
    case slider: return "slider";
    case checkbox: return "checkbox";
    case combobox: return "combobox";
    case color: return "color";
    case startgroup: return "startgroup";
    case endgroup: return "endgroup";
    default: return "(unknown)";
    }
}

// The kinds that carry a value in the value list; buttons, group marks and unknown entries carry
// none.
bool is_value_kind(ParamKind kind)
{
    return kind == angle || kind == slider || kind == checkbox || kind == combobox || kind == color;
}

template <typename T>
T get_or(const VRPC::ptree& entry, const char* key, T fallback)
{
    const boost::optional<T> v = PS::get_optional<T>(entry, key);
    return v ? *v : fallback;
}

// Absent fields take fixed defaults: id -1 (so ofx_name "P_-1"), min 0, max 100, and false for the
// flags.
ParamDef make_def(const VRPC::ptree& entry)
{
    ParamDef d;
    d.name = get_or<std::string>(entry, PS::sName, std::string());
    d.id = get_or<int>(entry, PS::sId, -1);
    d.ofx_name = name_from_id(d.id);
    d.kind = kind_from_text(get_or<std::string>(entry, PS::sType, std::string()));
    d.supervise = get_or<bool>(entry, PS::sSupervise, false);
    d.disabled = get_or<bool>(entry, PS::sDisabled, false);
    d.hidden = get_or<bool>(entry, PS::sHidden, false);
    d.min = get_or<double>(entry, PS::sMin, 0.0);
    d.max = get_or<double>(entry, PS::sMax, 100.0);
    d.caption = get_or<std::string>(entry, PS::sCaption, std::string());
    d.values = get_or<std::string>(entry, PS::sValues, std::string());
    switch (d.kind) {
    case angle:
    case slider:
        d.def.type = value_t::tDouble;
        d.def.d = get_or<double>(entry, PS::sDef, 0.0);
        break;
    case checkbox:
        d.def.type = value_t::tBool;
        d.def.b = get_or<bool>(entry, PS::sDef, false);
        break;
    case combobox:
        // The server counts items from 1, the host from 0.
        d.def.type = value_t::tInt;
        // A server default of 3 becomes host index 2; a missing default gives -1, which
        // clamp_choice_default later turns into 0.
        d.def.i = get_or<int>(entry, PS::sDef, 0) - 1;
        break;
    case color:
        d.def.type = value_t::tColor;
        // Kept packed as sent; add_params splits the three low bytes into red, green and blue.
        d.def.c = get_or<std::uint32_t>(entry, PS::sDef, 0u);
        break;
    default:
        break;
    }
    return d;
}

// The description is asked for once per library lifetime, whatever comes
// back; a send that throws leaves it to be asked again.
void fetch_description()
{
    // Holding the flag across the whole exchange keeps a second caller from sending its own setup
    // request while the first waits for the reply.
    SpinFlag hold(param_str_flag);
    if (param_str_ready)
        return;
    VRPC::Message reply;
    VRPC::send_message_sync(broker.get(), VRPC::M2S_ParamsSetup, 0, &host_marker, sizeof host_marker, reply, 0);
    if (reply.type == VRPC::S2M_ParamStr)
        param_string.assign(reply.data(), reply.length());
    else
        VRPC::writeError("Reply on M2S_ParamsSetup: %d, expected S2M_ParamStr (%d)\n", reply.type,
                         VRPC::S2M_ParamStr);
    // Set after a wrong reply as well, so a failed answer is not retried while the library stays
    // loaded.
    param_str_ready = true;
}

void read_description()
{
    SpinFlag hold(params_def_flag);
    // A non-empty map marks the description as read; if it yields no entries, each call comes back
    // here, but fetch_description returns at once and the stored string is parsed again.
    if (!params_def.empty())
        return;
    fetch_description();
    const VRPC::ptree tree = VRPC::deserialize(param_string);
    for (const auto& child : tree) {
        ParamDef d = make_def(child.second);
        const int id = d.id;
        params_def[id] = std::move(d);
    }
}

const char* label_or_noname(const std::string& name)
{
    return name.empty() ? "<noname>" : name.c_str();
}

std::uint8_t colour_byte(double v)
{
    // For example 0.5 gives 127.5, which rounds to 128.
    const double r = std::round(v * 255.0); // half away from zero
    // Written as a negated comparison so that NaN, being unordered, also gives 0, as do negative
    // inputs.
    if (!(r > 0.0))
        return 0;
    if (r >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(r);
}

value_t colour_value(double r, double g, double b)
{
    value_t v;
    v.type = value_t::tColor;
    // Alpha is always set to 0xFF; for example r = 1.0, g = 0.5, b = 0.0 packs to 0xFFFF8000.
    v.c = 0xFF000000u | (std::uint32_t(colour_byte(r)) << 16) | (std::uint32_t(colour_byte(g)) << 8) |
          std::uint32_t(colour_byte(b));
    return v;
}

// One value read at a time (time >= 0) by kind; type none when the read
// fails.
value_t read_value_at(ParamKind kind, OfxParamHandle param, double time)
{
    // Mirrors get_param_value but reads the animated value at the given time; unlike it, the group
    // and unknown kinds are not logged here.
    const OfxParameterSuiteV1* s = paramSuite();
    value_t v;
    switch (kind) {
    case angle:
    case slider: {
        double d = 0;
        if (s->paramGetValueAtTime(param, time, &d) == kOfxStatOK) {
            v.type = value_t::tDouble;
            v.d = d;
        }
        break;
    }
    case checkbox: {
        int i = 0;
        if (s->paramGetValueAtTime(param, time, &i) == kOfxStatOK) {
            v.type = value_t::tBool;
            v.b = i != 0;
        }
        break;
    }
    case combobox: {
        int i = 0;
        if (s->paramGetValueAtTime(param, time, &i) == kOfxStatOK) {
            v.type = value_t::tInt;
            // Back to the server's count from 1, undoing the shift made in make_def.
            v.i = i + 1;
        }
        break;
    }
    case color: {
        double r = 0, g = 0, b = 0;
        if (s->paramGetValueAtTime(param, time, &r, &g, &b) == kOfxStatOK)
            v = colour_value(r, g, b);
        break;
    }
    default:
        break;
    }
    return v;
}

void put_value(VRPC::ptree& entry, const value_t& v)
{
    // A value of type none writes no value key, leaving the entry with its id only.
    switch (v.type) {
    case value_t::tBool:
        // Booleans go out as the words true and false rather than as numbers.
        PS::put(entry, PS::sValue, v.b ? "true" : "false");
        break;
    case value_t::tInt:
        PS::put(entry, PS::sValue, v.i);
        break;
    case value_t::tColor:
        PS::put(entry, PS::sValue, v.c);
        break;
    case value_t::tDouble:
        PS::put(entry, PS::sValue, v.d);
        break;
    default:
        break;
    }
}

} // namespace

std::string name_from_id(int id)
{
    // For example id 12 gives "P_12", the form that id_from_name parses back when the host reports
    // a change.
    return "P_" + std::to_string(id);
}

// Splits on each bar and keeps empty pieces: "a|b" gives two items, "a|" gives "a" and an empty
// item, and an empty string gives one empty item.
std::vector<std::string> choice_items(const std::string& values)
{
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type bar = values.find('|', start);
        if (bar == std::string::npos) {
            items.push_back(values.substr(start));
            return items;
        }
        items.push_back(values.substr(start, bar - start));
        start = bar + 1;
    }
}

int clamp_choice_default(int def, std::size_t itemCount)
{
    // Out-of-range defaults are pulled in rather than rejected: -1 gives 0, and 5 with three items
    // gives 2.
    if (def < 0 || itemCount == 0)
        return 0;
    const int last = static_cast<int>(itemCount - 1);
    return def < last ? def : last;
}

void add_params(const char* /*context*/, OfxParamSetHandle paramSet)
{
    // Must run before the loop below, which defines one host parameter per description entry.
    read_description();

    const OfxParameterSuiteV1* s = paramSuite();
    const OfxPropertySuiteV1* ps = propSuite();

    OfxPropertySetHandle props = nullptr;
    // The about button is defined ahead of every described parameter; instance_changed recognises
    // it by this name.
    s->paramDefine(paramSet, kOfxParamTypePushButton, "about", &props);
    const std::string aboutLabel = std::string("About ") + VThunk::effect_name;
    ps->propSetString(props, kOfxPropLabel, 0, aboutLabel.c_str());
    ps->propSetString(props, kOfxPropIcon, 0, "selvo-normal.svg");

    std::string group;
    // Stays false, and the write flag unset, for any buttons and groups that come before the first
    // value parameter in id order.
    bool mayWrite = false;
    for (const auto& entry : params_def) {
        const ParamDef& d = entry.second;
        const char* name = d.ofx_name.c_str();
        props = nullptr;
        switch (d.kind) {
        case angle:
            s->paramDefine(paramSet, kOfxParamTypeDouble, name, &props);
            ps->propSetDouble(props, kOfxParamPropDefault, 0, d.def.d);
            // Angles always get the range -180 to 180; the description's min and max are used only
            // for sliders.
            ps->propSetDouble(props, kOfxParamPropMin, 0, -180.0);
            ps->propSetDouble(props, kOfxParamPropMax, 0, 180.0);
            ps->propSetDouble(props, kOfxParamPropDisplayMin, 0, -180.0);
            ps->propSetDouble(props, kOfxParamPropDisplayMax, 0, 180.0);
            ps->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeAngle);
            break;
        case slider:
            s->paramDefine(paramSet, kOfxParamTypeDouble, name, &props);
            ps->propSetString(props, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypePlain);
            ps->propSetDouble(props, kOfxParamPropDefault, 0, d.def.d);
            ps->propSetDouble(props, kOfxParamPropMin, 0, d.min);
            ps->propSetDouble(props, kOfxParamPropMax, 0, d.max);
            ps->propSetDouble(props, kOfxParamPropDisplayMin, 0, d.min);
            ps->propSetDouble(props, kOfxParamPropDisplayMax, 0, d.max);
            break;
        case button:
            s->paramDefine(paramSet, kOfxParamTypePushButton, name, &props);
            break;
        case startgroup:
            s->paramDefine(paramSet, kOfxParamTypeGroup, name, &props);
            break;
        case endgroup:
            // No host parameter stands for a group end; clearing the name stops later parameters
            // being parented, and continue skips the label and flag steps below.
            group.clear();
            continue;
        case checkbox:
            s->paramDefine(paramSet, kOfxParamTypeBoolean, name, &props);
            ps->propSetInt(props, kOfxParamPropDefault, 0, d.def.b ? 1 : 0);
            break;
        case combobox: {
            s->paramDefine(paramSet, kOfxParamTypeChoice, name, &props);
            const std::vector<std::string> items = choice_items(d.values);
            for (std::size_t i = 0; i < items.size(); ++i)
                ps->propSetString(props, kOfxParamPropChoiceOption, static_cast<int>(i), items[i].c_str());
            ps->propSetInt(props, kOfxParamPropDefault, 0, clamp_choice_default(d.def.i, items.size()));
            break;
        }
        case color:
            s->paramDefine(paramSet, kOfxParamTypeRGB, name, &props);
            // Each byte becomes a fraction of 255: a default of 0xFF8000 gives 1.0, about 0.502
            // and 0.0.
            ps->propSetDouble(props, kOfxParamPropDefault, 0, ((d.def.c >> 16) & 0xFF) / 255.0);
            ps->propSetDouble(props, kOfxParamPropDefault, 1, ((d.def.c >> 8) & 0xFF) / 255.0);
            ps->propSetDouble(props, kOfxParamPropDefault, 2, (d.def.c & 0xFF) / 255.0);
            break;
        default:
            // Unknown entries get no host parameter, so later writes find no handle for them.
            VRPC::writeError("Unexpected pdef.s_type = %d, id = %d\n", static_cast<int>(d.kind), d.id);
            continue;
        }

        // Buttons are labelled with their caption, every other parameter with its name.
        ps->propSetString(props, kOfxPropLabel, 0, d.kind == button ? d.caption.c_str() : d.name.c_str());
        // A group start becomes the parent of what follows instead of taking a parent itself, so a
        // group opened inside another is not nested under it.
        if (d.kind == startgroup)
            group = d.ofx_name;
        else if (!group.empty())
            ps->propSetString(props, kOfxParamPropParent, 0, group.c_str());
        // Once a value parameter is defined the mark stays on: the host then
        // lets the change round trip write every value parameter.
        if (is_value_kind(d.kind))
            mayWrite = true;
        if (mayWrite)
            ps->propSetInt(props, kOfxParamPropPluginMayWrite, 0, 1);
    }
}

// Returns a value of type none when the read fails; buttons return none without a log line, group
// marks and unknown kinds log one, and any other kind throws.
value_t get_param_value(ParamKind kind, OfxParamHandle param)
{
    const OfxParameterSuiteV1* s = paramSuite();
    value_t v;
    switch (kind) {
    case angle:
    case slider: {
        double d = 0;
        if (s->paramGetValue(param, &d) == kOfxStatOK) {
            v.type = value_t::tDouble;
            v.d = d;
        }
        break;
    }
    case checkbox: {
        int i = 0;
        if (s->paramGetValue(param, &i) == kOfxStatOK) {
            v.type = value_t::tBool;
            v.b = i != 0;
        }
        break;
    }
    case combobox: {
        int i = 0;
        if (s->paramGetValue(param, &i) == kOfxStatOK) {
            v.type = value_t::tInt;
            // Reports the choice counted from 1, the server's convention.
            v.i = i + 1;
        }
        break;
    }
    case color: {
        double r = 0, g = 0, b = 0;
        if (s->paramGetValue(param, &r, &g, &b) == kOfxStatOK)
            v = colour_value(r, g, b);
        break;
    }
    case button:
        break;
    case unknown:
    case startgroup:
    case endgroup:
        VRPC::writeError("paramGetValue/paramGetValueAtTime failed, param type %d [%s]\n", static_cast<int>(kind),
                         kind_text(kind));
        break;
    default:
        throw std::runtime_error("Unexpected ParamKind");
    }
    return v;
}

// A negative time reads current values, any other time reads values at that time; every value
// parameter gets an entry with its id, and one whose handle is missing is left out entirely.
std::string cur_params_checked(OfxImageEffectHandle effect, double time, bool* complete,
                               std::vector<std::string>* missing)
{
    // Prefers the readable name and falls back to "P_<id>" when the description gave none.
    auto noteMissing = [missing](const ParamDef& d) {
        if (missing)
            missing->push_back(d.name.empty() ? d.ofx_name : d.name);
    };
    OfxParamSetHandle paramSet = nullptr;
    effectSuite()->getParamSet(effect, &paramSet);

    bool all = true;
    int valueParams = 0;
    std::map<int, value_t> values;
    for (const auto& entry : params_def) {
        const ParamDef& d = entry.second;
        if (!is_value_kind(d.kind))
            continue;
        ++valueParams;
        OfxParamHandle param = nullptr;
        OfxPropertySetHandle props = nullptr;
        const OfxStatus st = paramSuite()->paramGetHandle(paramSet, d.ofx_name.c_str(), &param, &props);
        if (st != kOfxStatOK) {
            VRPC::writeError("paramGetHandle() return %d for %s [%s]\n", st, d.ofx_name.c_str(),
                             label_or_noname(d.name));
            all = false;
            noteMissing(d);
            continue;
        }
        value_t v;
        if (time < 0) {
            v = get_param_value(d.kind, param);
        } else {
            v = read_value_at(d.kind, param, time);
            if (v.type == value_t::tNone)
                VRPC::writeError("paramGetValue/paramGetValueAtTime failed, param type %d [%s]\n",
                                 static_cast<int>(d.kind), kind_text(d.kind));
        }
        // Collected in a map first so the tree below is built in id order, with failed reads
        // recorded as none.
        values[entry.first] = v;
    }

    VRPC::ptree tree;
    for (const auto& kv : values) {
        VRPC::ptree& child = tree.add_child(PS::sParam, VRPC::ptree());
        PS::put(child, PS::sId, kv.first);
        // The entry keeps its id but gets no value, and the read counts against completeness.
        if (kv.second.type == value_t::tNone) {
            VRPC::writeError("paramGetValue/paramGetValueAtTime failed for id %d\n", kv.first);
            all = false;
            noteMissing(params_def.at(kv.first));
            continue;
        }
        put_value(child, kv.second);
    }
    // Complete means every value parameter was read and there was at least one; an effect with no
    // value parameters reports incomplete.
    if (complete)
        *complete = all && valueParams > 0;
    return VRPC::serialize(tree);
}

std::string cur_params(OfxImageEffectHandle effect, double time)
{
    // Discards the completeness result and the list of missing names.
    return cur_params_checked(effect, time, nullptr);
}

} // namespace OFX
} // namespace Selvo
