#pragma once
// VelmoraVideoOFX: the OpenFX image effect that has every frame painted by
// the filter application over the link. Module state and the functions the
// action handlers share; nothing here is visible outside the plug-in binary
// (only OfxGetNumberOfPlugins and OfxGetPlugin are exported).

#include "ofx/OfxApi.h"

#include "VRPC/Broker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Selvo {
namespace OFX {

// ---------------------------------------------------------------------------
// Host and suites (OFX_Thunk.cpp)

enum SuiteIndex : int {
    kSuiteImageEffect,
    kSuiteProperty,
    kSuiteParameter,
    kSuiteMessage,
    kSuiteMemory,
    kSuiteMultiThread,
    kSuiteInteract,
    kSuiteCount
};

extern OfxHost* pHost;
extern const void* suites[kSuiteCount];

inline const OfxImageEffectSuiteV1* effectSuite()
{
    return static_cast<const OfxImageEffectSuiteV1*>(suites[kSuiteImageEffect]);
}
inline const OfxPropertySuiteV1* propSuite()
{
    return static_cast<const OfxPropertySuiteV1*>(suites[kSuiteProperty]);
}
inline const OfxParameterSuiteV1* paramSuite()
{
    return static_cast<const OfxParameterSuiteV1*>(suites[kSuiteParameter]);
}

void set_host(OfxHost* host);
bool getHostSuites();

// Shows `text` as an error where the host shows its messages; `effect` is
// the instance it concerns, null for the plug-in as a whole.
void errorToHost(OfxImageEffectHandle effect, const char* id, const std::string& text);
// Sets `text` as the error that stays on the instance `effect` until it is
// cleared, where the host shows an instance's state; a host whose message
// suite has no version 2 is not asked.
void standingErrorToHost(OfxImageEffectHandle effect, const char* id, const std::string& text);
// Clears the error set on `effect` by standingErrorToHost.
void clearStandingError(OfxImageEffectHandle effect);

// The master end of the link; null before the first load and after a
// teardown.
extern std::unique_ptr<VRPC::Broker> broker;

// Whether a request can be sent now: the filter application answered the
// handshake, the link is up and the child still runs. The filter application
// is started once per library lifetime; once it is gone every action that
// needs it fails at once instead of waiting on a dead link.
bool linkUsable();

OfxStatus entryPoint(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                     OfxPropertySetHandle outArgs);
void doneConnection();
void UnexpectedMessage(VRPC::Message& message);
std::string get_property_string(OfxPropertySetHandle props, const char* name, int index);

// ---------------------------------------------------------------------------
// Parameters (OFX_Params.cpp)

enum ParamKind : int {
    unknown = 0,
    angle = 1,
    slider = 2,
    button = 3,
    startgroup = 4,
    endgroup = 5,
    checkbox = 6,
    combobox = 7,
    color = 8,
};

struct value_t {
    enum Type : int { tNone = 0, tBool = 1, tInt = 2, tColor = 3, tDouble = 4, tString = 5 };
    int type = tNone;
    bool b = false;
    int i = 0;
    std::uint32_t c = 0; // 0xRRGGBB (host reads add 0xFF in bits 24-31)
    double d = 0.0;
    std::string s;
};

struct ParamDef {
    std::string name;     // the server's label, UTF-8
    std::string ofx_name; // "P_<id>"
    ParamKind kind = unknown;
    value_t def;
    double min = 0.0;
    double max = 100.0;
    std::string caption;
    std::string values;
    int id = -1;
    bool supervise = false;
    bool hidden = false;
    bool disabled = false;
};

// The filter application's parameter description by id; filled once per
// library lifetime by the first describe in context, read-only afterwards.
extern std::map<int, ParamDef> params_def;

// The M2S_ParamsSetup payload.
extern const std::int32_t host_marker;

void add_params(const char* context, OfxParamSetHandle paramSet);
std::string name_from_id(int id);
value_t get_param_value(ParamKind kind, OfxParamHandle param);
std::string cur_params(OfxImageEffectHandle effect, double time);
// cur_params, also telling whether the list holds a value for every value
// parameter of the description (false as well when the description has
// none): a render must not paint with settings that are missing.
// `missing`, when given, receives the labels of the parameters without a
// value.
std::string cur_params_checked(OfxImageEffectHandle effect, double time, bool* complete,
                               std::vector<std::string>* missing = nullptr);

// The choice items of a values text cut at every '|'.
std::vector<std::string> choice_items(const std::string& values);
// The host's 0-based choice index for a 0-based default, clamped to the items.
int clamp_choice_default(int def, std::size_t itemCount);

// ---------------------------------------------------------------------------
// Render (OFX_Render.cpp)

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
// Forgets what was shown to the user about an instance's failed frames.
void forget_render_reports(OfxImageEffectHandle effect);

// ---------------------------------------------------------------------------
// Parameter change round trip (OFX_Changes.cpp)

OfxStatus instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus begin_instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus end_instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus send_changes(int id, OfxImageEffectHandle effect);

// The id of a host parameter name "P_<decimal>"; false for anything else and
// for negative ids.
bool id_from_name(const std::string& name, int& id);

} // namespace OFX
} // namespace Selvo
