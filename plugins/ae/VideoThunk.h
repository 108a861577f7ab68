#pragma once
// VelmoraVideoAE: the After Effects effect. The host calls EntryPointFunc for
// every command; an AEPlugin is built on the stack for each call and hands
// the command to its Cmd... handler. Nothing is painted here: every command
// that needs the filter is forwarded to the filter application over the
// link, whose master end (the broker) and child process are module-wide.

#include "AEGP_SuiteHandler.h"

#include "VRPC/Broker.h"
#include "VRPC/Messages.h"
#include "VRPC/ParamStr.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Selvo {

// Identity of the effect.
constexpr const char kMakerWord[] = "SELVO";
constexpr const char kVersionText[] = "1.0.38.21977";
// Packed interface version 1.0, stage 1 (alpha), build 96.
constexpr A_u_long kPluginVersion = 0x80260;

// The global data the effect keeps in a host handle.
struct AEGlobalData {
    A_u_char newer_host;    // FXTC with interface major version 13 or later
    A_u_char reserved[3];
    A_long plugin_id;       // from the AEGP utility suite, 0 when not registered
    std::uint64_t zero;
};
static_assert(sizeof(AEGlobalData) == 16, "the global data handle holds 16 bytes");

namespace Detail {

// The host kind sent with the parameter set-up: After Effects, Premiere Pro
// and OpenFX-style hosts by their four-character application id, in either
// byte order; any other host is Host_Other.
VRPC::HostKind hostKindOf(A_long applId);
// FXTC with an interface version of 13 or later.
bool isNewerHost(A_long applId, const PF_SpecVersion &version);
// The first bytes of a UTF-8 text, at most maxBytes, never ending inside a
// character.
std::string cutUtf8(const std::string &text, std::size_t maxBytes);
// Copies text into a host text field of `size` bytes with its terminating
// zero, cut as cutUtf8 cuts.
void copyToHostField(char *field, std::size_t size, const std::string &text);
// How many leading layer parameters the host's list holds in front of the
// described entries: hostParams - entries when that is 1 or 2, else the
// host's count when that is 1 or 2, else 1.
int leadingLayerCount(int hostParams, int entries);
// The master end of the link as it is now (null while there is none); the
// caller's reference keeps it alive while it waits on it.
std::shared_ptr<VRPC::Broker> linkBroker();
// A 16.16 fixed-point number from degrees, truncated, kept inside the range
// of the field.
PF_Fixed toFixed(double value);

} // namespace Detail

class AEPlugin {
public:
    AEPlugin(PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *params[], PF_LayerDef *output, void *extra);

    PF_Err Process(PF_Cmd cmd);

    PF_Err initGlobalData();
    // A ready child behind the link; connects when there is none yet, and
    // replaces a link whose child has died.
    bool initConnection();
    void doneConnection();
    // The entry point's repair of a link whose child is not running: a new
    // child that also learns the host kind. False when no child is ready.
    bool reinitConnection();

    PF_Err CmdAbout();
    PF_Err CmdGlobalSetup();
    PF_Err CmdGlobalSetdown();
    PF_Err CmdDoDialog();
    PF_Err CmdParamsSetup();
    PF_Err CmdRender();
    PF_Err CmdUserChangedParam();
    PF_Err CmdUpdateParamsUI();

    // The id map: host parameter index -> filter-application id.
    void init_ids();
    static int id2num(int id);
    // The value list of all current host parameters.
    std::string cur_params();

    static std::vector<int> ids;
    static std::mutex ids_mtx;

private:
    // A request to the filter application without time-out whose reply
    // must be of type `expected`; anything else (the link shut down, the
    // child gone) throws std::runtime_error naming the request.
    VRPC::Message request(std::int32_t type, const void *data, std::size_t len, std::int32_t expected);
    void sendParamsSetup(VRPC::ptree *description);
    // Parameters that are both in the host's array and in the id map.
    int paramLimit() const;
    PF_ParamDef *param(int index) const;

    AEGP_SuiteHandler suites;
    PF_InData *in_data;
    PF_OutData *out_data;
    PF_ParamDef **params;
    PF_LayerDef *output;
    void *extra;
};

// The broker's handler for messages that are not replies.
void UnexpectedMessage(VRPC::Message &message);

} // namespace Selvo
