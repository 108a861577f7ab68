// VelmoraVideoOFX: the parameter change round trip. A user edit of a
// supervised parameter (or the end of the user's bulk change) sends the
// changed id and every current value to the filter application; the entries
// of its answer (values, forced values, hidden and disabled states) are
// written back into the host parameters. The "about" button opens the About
// dialog.
//
// Hosts tell the plug-in of every value it writes back, each in a begin,
// instance-changed and end of its own with the reason "plug-in edited", and
// they move the time in brackets of their own too. Only the user's brackets
// lead to a round trip: one started from such a notice would see the answer
// half written, answer it again ("Custom" for a preset half applied) and
// start more of itself with every value it writes.
#include "OFX_Thunk.h"

#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"
#include "VRPC/RpcUtils.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace Selvo {
namespace OFX {

// Bulk changes: the ids the user edited since the last begin of instance
// changes. One set for all instances, which the host may edit from several
// threads, so it is guarded.
bool BulkChangesFlag = false;
std::vector<int> bulk_list;

namespace {

namespace PS = VRPC::ParamStr;

std::mutex bulk_mtx;

// The slider threshold below which a reply value is not written: 1e-4 in
// single precision, compared in double.
const double kSliderEpsilon = static_cast<double>(1e-4f);

bool read_string(OfxPropertySetHandle props, const char* name, std::string& out)
{
    char* text = nullptr;
    if (!props || propSuite()->propGetString(props, name, 0, &text) != kOfxStatOK || !text)
        return false;
    out = text;
    return true;
}

// Write-backs in progress on this thread. Hosts tell the plug-in of its own
// writes from inside them; whatever reason such a host gives, those notices
// must neither start a round trip inside the one that is writing nor touch
// the user's bracket. Other threads (other instances, the user's next edit)
// are not held up by it.
thread_local int writing_back = 0;

struct WritingBack {
    WritingBack() { ++writing_back; }
    ~WritingBack() { --writing_back; }
    WritingBack(const WritingBack&) = delete;
    WritingBack& operator=(const WritingBack&) = delete;
};

// Whether a begin or end of instance changes brackets the user's own edits.
// A host that gives no reason cannot be told apart from one that brackets
// the user's edits, so its brackets count as the user's.
bool users_bracket(OfxPropertySetHandle inArgs)
{
    if (writing_back > 0)
        return false;
    std::string reason;
    return !read_string(inArgs, kOfxPropChangeReason, reason) || reason == kOfxChangeUserEdited;
}

template <typename T>
T get_or(const VRPC::ptree& entry, const char* key, T fallback)
{
    const boost::optional<T> v = PS::get_optional<T>(entry, key);
    return v ? *v : fallback;
}

const char* label_or_noname(const std::string& name)
{
    return name.empty() ? "<noname>" : name.c_str();
}

// Writes one reply entry's value into the host parameter when it must.
void apply_value(const ParamDef& def, const VRPC::ptree& entry, bool force, OfxParamHandle param)
{
    const OfxParameterSuiteV1* s = paramSuite();
    const value_t current = get_param_value(def.kind, param);
    switch (def.kind) {
    case angle:
    case slider: {
        const double now = current.type == value_t::tDouble ? current.d : 0.0;
        const double v = get_or<double>(entry, PS::sValue, now);
        if (force || std::fabs(v - now) > kSliderEpsilon)
            s->paramSetValue(param, v);
        break;
    }
    case checkbox: {
        const bool now = current.type == value_t::tBool && current.b;
        const bool v = get_or<bool>(entry, PS::sValue, now);
        if (force || v != now)
            s->paramSetValue(param, v ? 1 : 0);
        break;
    }
    case combobox: {
        const int now = current.type == value_t::tInt ? current.i : 0;
        const int v = get_or<int>(entry, PS::sValue, now);
        if (force || v != now)
            s->paramSetValue(param, v - 1);
        break;
    }
    case color: {
        const std::uint32_t now = current.type == value_t::tColor ? current.c : 0u;
        const std::uint32_t v = get_or<std::uint32_t>(entry, PS::sValue, now);
        if (force || (v & 0xFFFFFFu) != (now & 0xFFFFFFu))
            s->paramSetValue(param, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
        break;
    }
    default:
        break;
    }
}

// Shows or greys out a parameter as the entry says; a hidden parameter is
// shown disabled, and the host's secret flag is never written.
void apply_shown_state(const VRPC::ptree& entry, OfxPropertySetHandle props)
{
    const OfxPropertySuiteV1* ps = propSuite();
    int enabled = 1, secret = 0;
    if (ps->propGetInt(props, kOfxParamPropEnabled, 0, &enabled) != kOfxStatOK)
        enabled = 1;
    if (ps->propGetInt(props, kOfxParamPropSecret, 0, &secret) != kOfxStatOK)
        secret = 0;
    const bool hidden = get_or<bool>(entry, PS::sHidden, secret != 0);
    const bool disabled = get_or<bool>(entry, PS::sDisabled, enabled == 0);
    const bool off = hidden || disabled;
    const bool shownNow = secret == 0 && enabled != 0;
    if (off == shownNow)
        ps->propSetInt(props, kOfxParamPropEnabled, 0, off ? 0 : 1);
}

} // namespace

bool id_from_name(const std::string& name, int& id)
{
    if (name.compare(0, 2, "P_") != 0)
        return false;
    std::size_t i = 2;
    bool negative = false;
    if (i < name.size() && name[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= name.size() || name[i] < '0' || name[i] > '9')
        return false;
    long long v = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        v = v * 10 + (name[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX || v < 0)
        return false;
    id = static_cast<int>(v);
    return true;
}

OfxStatus instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    std::string reason, type, name;
    if (writing_back > 0)
        return kOfxStatOK;
    if (!read_string(inArgs, kOfxPropChangeReason, reason) || reason != kOfxChangeUserEdited)
        return kOfxStatOK;
    if (!read_string(inArgs, kOfxPropType, type) || type != kOfxTypeParameter)
        return kOfxStatOK;
    read_string(inArgs, kOfxPropName, name);

    if (name == "about") {
        if (!linkUsable())
            return kOfxStatFailed;
        VRPC::Message reply;
        VRPC::send_message_sync(broker.get(), VRPC::M2S_DoDialog, 0, nullptr, 0, reply, 0);
        return kOfxStatOK;
    }

    int id = 0;
    if (!id_from_name(name, id))
        return kOfxStatOK;
    {
        std::lock_guard<std::mutex> lock(bulk_mtx);
        if (BulkChangesFlag) {
            bulk_list.push_back(id);
            return kOfxStatOK;
        }
    }
    return send_changes(id, effect);
}

// Brackets of another reason (the notices of the plug-in's own writes, time
// changes) leave the user's bracket, which may be open around them, alone.
OfxStatus begin_instance_changed(OfxImageEffectHandle /*effect*/, OfxPropertySetHandle inArgs)
{
    if (!users_bracket(inArgs))
        return kOfxStatOK;
    std::lock_guard<std::mutex> lock(bulk_mtx);
    BulkChangesFlag = true;
    bulk_list.clear();
    return kOfxStatOK;
}

OfxStatus end_instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    if (!users_bracket(inArgs))
        return kOfxStatOK;
    int id = -1;
    {
        std::lock_guard<std::mutex> lock(bulk_mtx);
        BulkChangesFlag = false;
        if (bulk_list.size() == 1)
            id = bulk_list.front();
    }
    return send_changes(id, effect);
}

OfxStatus send_changes(int id, OfxImageEffectHandle effect)
{
    if (id > 0) {
        const auto it = params_def.find(id);
        if (it == params_def.end() || it->second.id != id || !it->second.supervise)
            return kOfxStatOK;
    }
    if (!linkUsable()) {
        VRPC::writeError("parse_changes(): the filter application is not running\n");
        return kOfxStatFailed;
    }

    const std::vector<char> payload = VRPC::encode_param_changed(id, 0, 0, cur_params(effect, -1));
    VRPC::Message reply;
    VRPC::send_message_sync(broker.get(), VRPC::M2S_ParamChanged, 0, payload.data(),
                            static_cast<std::int64_t>(payload.size()), reply, 0);
    const VRPC::ptree changes = VRPC::deserialize(reply.data(), reply.length());
    if (changes.empty())
        return kOfxStatOK;

    OfxParamSetHandle paramSet = nullptr;
    OfxStatus st = effectSuite()->getParamSet(effect, &paramSet);
    if (st != kOfxStatOK) {
        VRPC::writeError("parse_changes(): getParamSet() returns %d\n", st);
        return st;
    }
    VRPC::writeDebugLog("parse_changes(): effect = %p, params = %p\n", static_cast<void*>(effect),
                        static_cast<void*>(paramSet));
    st = paramSuite()->paramEditBegin(paramSet, "callback");
    if (st != kOfxStatOK) {
        VRPC::writeError("parse_changes(): paramEditBegin() returns %d\n", st);
        return st;
    }

    WritingBack guard; // up to the end of the edit block, where some hosts send their notices
    for (const auto& child : changes) {
        const VRPC::ptree& entry = child.second;
        const int changedId = get_or<int>(entry, PS::sId, -1);
        const auto it = params_def.find(changedId);
        if (it == params_def.end() || it->second.id != changedId) {
            VRPC::writeError("parse_changes() : id %d not found in params_def\n", changedId);
            continue;
        }
        const ParamDef& def = it->second;
        const bool force = get_or<bool>(entry, PS::sForce, false);
        if (def.kind == unknown || def.kind == startgroup || def.kind == endgroup)
            continue;
        OfxParamHandle param = nullptr;
        OfxPropertySetHandle props = nullptr;
        st = paramSuite()->paramGetHandle(paramSet, def.ofx_name.c_str(), &param, &props);
        if (st != kOfxStatOK) {
            VRPC::writeError("paramGetHandle() return %d for %s [%s]\n", st, def.ofx_name.c_str(),
                             label_or_noname(def.name));
            continue;
        }
        apply_value(def, entry, force, param);
        apply_shown_state(entry, props);
    }

    paramSuite()->paramEditEnd(paramSet);
    return kOfxStatOK;
}

} // namespace OFX
} // namespace Selvo
