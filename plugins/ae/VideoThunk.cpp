// Command entry, dispatch, global set-up and set-down, About and the dialog,
// and the connection to the filter application.
#include "VideoThunk.h"

#include "VRPC/LinkTimes.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/UserFolders.h"
#include "VRPC/VThunkChild.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace Selvo {

namespace {

// ---- Module state -----------------------------------------------------------

// Serialises global-data creation, connecting and disconnecting.
std::mutex thunk_mtx;
bool child_inited = false;     // a connection attempt has been made
bool child_ready = false;      // the last attempt ended with a handshake
bool child_terminated = false; // the link was stopped since the last handshake
// Successful handshakes so far: tells a caller whether a new child came up.
unsigned long connection_count = 0;

// The master end of the link. Senders hold their own reference while they
// wait, so a link torn down on another thread is shut down under them (they
// wake with an empty reply) but never freed under them.
std::mutex broker_mtx;
std::shared_ptr<VRPC::Broker> broker;

std::shared_ptr<VRPC::Broker> currentBroker()
{
    std::lock_guard<std::mutex> lock(broker_mtx);
    return broker;
}

std::shared_ptr<VRPC::Broker> takeBroker()
{
    std::lock_guard<std::mutex> lock(broker_mtx);
    std::shared_ptr<VRPC::Broker> b;
    b.swap(broker);
    return b;
}

// The child runs and its link is up.
bool linkUp()
{
    const std::shared_ptr<VRPC::Broker> b = currentBroker();
    return VThunk::childIsRunning() && b && b->running();
}

// Ends the link of the broker taken out of `broker`. A sender still waiting
// on it wakes with an empty reply; the mailbox files go with its last
// reference, which may be that sender's. The next link therefore gets a
// name of its own, so that this late removal can never take its files.
void retireBroker(std::shared_ptr<VRPC::Broker> b, bool sayQuit)
{
    if (!b)
        return;
    if (sayQuit) {
        // A child that holds the request slot gets a short while to free it,
        // not the full slot wait: it is ended right after anyway.
        try {
            b->send_message_async_within(VRPC::M2S_Quit, 0, nullptr, 0, VRPC::linkTimes().quitWait);
        } catch (const std::exception &e) {
            VRPC::writeError("doneConnection(): M2S_Quit not sent: %s\n", e.what());
        }
    }
    b->shutdown();
    b.reset();
    VThunk::resetSharedName();
}

// Stops the link and the child; thunk_mtx is held. The Quit request goes
// only to a child that still runs.
void disconnectLocked(bool sayQuit)
{
    retireBroker(takeBroker(), sayQuit);
    VThunk::doneChild();
    child_terminated = true;
    child_inited = false;
    child_ready = false;
}

// Ends the link and its child when the library is unloaded (or the host
// exits) without a set-down: nothing of the library may run on after it.
// Registered once a link has been built, so that it runs before the
// destructors of the link library's own state, which is made on first use.
bool unload_release_registered = false; // guarded by thunk_mtx

void releaseAtUnload()
{
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (currentBroker() || VThunk::childIsRunning())
        disconnectLocked(true);
}

// The host's error message: "Exception caught: " and the text, cut to the
// 256-byte buffer. Never throws.
PF_Err reportException(PF_OutData *out_data, const char *text)
{
    try {
        VRPC::writeError("Exception caught: %s\n", text);
        VRPC::showErrorToUser("Exception caught: %s", text);
    } catch (...) {
    }
    if (out_data) {
        try {
            Detail::copyToHostField(out_data->return_msg, sizeof out_data->return_msg,
                                    std::string("Exception caught: ") + text);
        } catch (...) {
            std::strncpy(out_data->return_msg, "Exception caught", sizeof out_data->return_msg - 1);
        }
        out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
    return PF_Interrupt_CANCEL;
}

PF_Handle globalHandle(const PF_InData *in_data, const PF_OutData *out_data)
{
    if (out_data && out_data->global_data)
        return out_data->global_data;
    return in_data ? in_data->global_data : nullptr;
}

} // namespace

// ---- Small helpers -------------------------------------------------------------

namespace Detail {

VRPC::HostKind hostKindOf(A_long applId)
{
    const A_u_long id = static_cast<A_u_long>(applId);
    const A_u_long swapped = ((id & 0xffu) << 24) | ((id & 0xff00u) << 8) | ((id >> 8) & 0xff00u) | (id >> 24);
    const auto is = [id, swapped](const char (&code)[5]) {
        const A_u_long c = (A_u_long(static_cast<unsigned char>(code[0])) << 24) |
                           (A_u_long(static_cast<unsigned char>(code[1])) << 16) |
                           (A_u_long(static_cast<unsigned char>(code[2])) << 8) |
                           A_u_long(static_cast<unsigned char>(code[3]));
        return id == c || swapped == c;
    };
    if (is("FXTC"))
        return VRPC::Host_FXTC;
    if (is("PrMr"))
        return VRPC::Host_PrMr;
    if (is("OpFX"))
        return VRPC::Host_OpFX;
    return VRPC::Host_Other;
}

bool isNewerHost(A_long applId, const PF_SpecVersion &version)
{
    return hostKindOf(applId) == VRPC::Host_FXTC && version.major >= 13;
}

std::string cutUtf8(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t n = maxBytes;
    // text[n] is the first byte left out: when it continues a character,
    // that whole character is left out.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u)
        --n;
    return text.substr(0, n);
}

void copyToHostField(char *field, std::size_t size, const std::string &text)
{
    if (!field || size == 0)
        return;
    const std::string cut = cutUtf8(text, size - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

int leadingLayerCount(int hostParams, int entries)
{
    if (hostParams > 0) {
        const long long diff = static_cast<long long>(hostParams) - entries;
        if (diff == 1 || diff == 2)
            return static_cast<int>(diff);
    }
    if (hostParams == 1 || hostParams == 2)
        return hostParams;
    return 1;
}

std::shared_ptr<VRPC::Broker> linkBroker()
{
    return currentBroker();
}

PF_Fixed toFixed(double value)
{
    const double f = std::trunc(value * 65536.0);
    if (std::isnan(f))
        return 0;
    if (f >= 2147483647.0)
        return INT_MAX;
    if (f <= -2147483648.0)
        return INT_MIN;
    return static_cast<PF_Fixed>(f);
}

} // namespace Detail

// ---- AEPlugin --------------------------------------------------------------------

std::vector<int> AEPlugin::ids;
std::mutex AEPlugin::ids_mtx;

AEPlugin::AEPlugin(PF_InData *in_data_, PF_OutData *out_data_, PF_ParamDef *params_[], PF_LayerDef *output_,
                   void *extra_)
    : suites(in_data_ ? in_data_->pica_basicP : nullptr), in_data(in_data_), out_data(out_data_), params(params_),
      output(output_), extra(extra_)
{
    if (!out_data)
        AEGP_SuiteHandler::MissingSuiteError();
}

PF_Err AEPlugin::Process(PF_Cmd cmd)
{
    try {
        switch (cmd) {
        case PF_Cmd_ABOUT:
            return CmdAbout();
        case PF_Cmd_GLOBAL_SETUP:
            return CmdGlobalSetup();
        case PF_Cmd_GLOBAL_SETDOWN:
            return CmdGlobalSetdown();
        case PF_Cmd_PARAMS_SETUP:
            return CmdParamsSetup();
        case PF_Cmd_DO_DIALOG:
            return CmdDoDialog();
        case PF_Cmd_RENDER:
            return CmdRender();
        case PF_Cmd_USER_CHANGED_PARAM:
            return CmdUserChangedParam();
        case PF_Cmd_UPDATE_PARAMS_UI:
            return CmdUpdateParamsUI();
        default:
            return PF_Err_NONE;
        }
    } catch (int code) {
        return code;
    }
}

PF_Err AEPlugin::CmdAbout()
{
    suites.ANSICallbacksSuite1()->sprintf(out_data->return_msg, "%s %s\rv%s", kMakerWord, VThunk::product_name,
                                          kVersionText);
    return PF_Err_NONE;
}

PF_Err AEPlugin::CmdGlobalSetup()
{
    out_data->my_version = kPluginVersion;
    if (const PF_Err err = initGlobalData()) {
        VRPC::writeError("CmdGlobalSetup(): initGlobalData() failed\n");
        return err;
    }
    // A dialog and nothing else: no deep colour, no second flag word.
    out_data->out_flags = PF_OutFlag_I_DO_DIALOG;
    return initConnection() ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

PF_Err AEPlugin::CmdGlobalSetdown()
{
    doneConnection();
    if (PF_Handle h = globalHandle(in_data, out_data)) {
        suites.HandleSuite2()->host_dispose_handle(h);
        out_data->global_data = nullptr;
    }
    return PF_Err_NONE;
}

PF_Err AEPlugin::CmdDoDialog()
{
    // The filter application shows its About dialog and answers once the
    // user has closed it.
    request(VRPC::M2S_DoDialog, nullptr, 0, VRPC::S2M_DialogDone);
    return PF_Err_NONE;
}

VRPC::Message AEPlugin::request(std::int32_t type, const void *data, std::size_t len, std::int32_t expected)
{
    std::shared_ptr<VRPC::Broker> b = currentBroker();
    VRPC::Message reply;
    VRPC::send_message_sync(b.get(), type, 0, data, static_cast<std::int64_t>(len), reply, 0);
    if (reply.type != expected)
        throw std::runtime_error(std::string("No answer from the filter application to ") +
                                 VRPC::message_name(type));
    return reply;
}

void AEPlugin::sendParamsSetup(VRPC::ptree *description)
{
    const std::vector<char> payload = VRPC::encode_params_setup(Detail::hostKindOf(in_data ? in_data->appl_id : 0));
    const VRPC::Message reply = request(VRPC::M2S_ParamsSetup, payload.data(), payload.size(), VRPC::S2M_ParamStr);
    if (description)
        *description = VRPC::deserialize(reply.data(), reply.length());
}

PF_Err AEPlugin::initGlobalData()
{
    if (globalHandle(in_data, out_data)) {
        if (!out_data->global_data)
            out_data->global_data = in_data->global_data;
        return PF_Err_NONE;
    }
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (globalHandle(in_data, out_data))
        return PF_Err_NONE;

    const PF_HandleSuite2 *hs = suites.HandleSuite2();
    PF_Handle h = hs->host_new_handle(sizeof(AEGlobalData));
    if (!h)
        return PF_Err_OUT_OF_MEMORY;
    auto *g = static_cast<AEGlobalData *>(hs->host_lock_handle(h));
    if (!g) {
        hs->host_dispose_handle(h);
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(g, 0, sizeof *g);
    g->newer_host = in_data && Detail::isNewerHost(in_data->appl_id, in_data->version) ? 1 : 0;
    if (g->newer_host) {
        AEGP_PluginID id = 0;
        const A_Err err = suites.UtilitySuite3()->AEGP_RegisterWithAEGP(nullptr, VThunk::effect_name, &id);
        if (err) {
            hs->host_unlock_handle(h);
            hs->host_dispose_handle(h);
            return err;
        }
        g->plugin_id = id;
    }
    out_data->global_data = h;

    // New global data means a new start: a link left from before it is
    // stopped completely, and the next connection starts afresh.
    if (currentBroker())
        disconnectLocked(true);
    child_inited = false;
    child_ready = false;
    child_terminated = false;
    hs->host_unlock_handle(h);
    return PF_Err_NONE;
}

bool AEPlugin::initConnection()
{
    initGlobalData();
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (child_inited) {
        if (!child_ready || linkUp())
            return child_ready;
        // The child of a ready link has died, or its link has gone down
        // under it (a hung child, a corrupt mailbox): the link and the child
        // go, and a new child is started below.
        VRPC::writeError("initConnection(): the filter application has ended or its link is down, starting it "
                         "again\n");
        disconnectLocked(false);
    }

    VRPC::writeDebugLog("*** AEPlugin::initConnection(): ***\n    app_name = %s\n    bundle_id = %s\n"
                        "    child_name = %s\n",
                        VThunk::app_name, VThunk::bundle_id, VThunk::child_name);

    // An earlier broker goes first, and the new one gets a name of its own.
    retireBroker(takeBroker(), false);
    std::shared_ptr<VRPC::Broker> b;
    try {
        b = std::make_shared<VRPC::Broker>(VThunk::sharedName(), true, VRPC::MessageHandler(&UnexpectedMessage));
    } catch (const std::exception &e) {
        // No mailbox files (a full folder, a file-size limit): say so, with
        // the system's reason.
        throw std::runtime_error("Velmora Video cannot make its link to the filter application in the mailbox "
                                 "folder " + VRPC::folderOfPath(VThunk::sharedName()) + ": " + e.what());
    }
    {
        std::lock_guard<std::mutex> l(broker_mtx);
        broker = b;
    }
    if (!unload_release_registered && std::atexit(&releaseAtUnload) == 0)
        unload_release_registered = true;

    bool ready = false;
    try {
        if (!VThunk::childIsRunning()) {
            VRPC::writeDebugLog("initConnection(): childIsRunning() == false\n");
            if (!VThunk::initChild()) {
                VRPC::writeDebugLog("initConnection(): initChild() failed\n");
                b.reset();
                disconnectLocked(false);
                child_terminated = false;
                child_inited = true;
                child_ready = false;
                return false;
            }
            VRPC::writeDebugLog("initConnection(): initChild() - OK\n");
        }

        const std::vector<char> hello =
            VRPC::encode_handshake_request(static_cast<std::uint32_t>(VRPC::currentProcessNumber()));
        VRPC::Message reply;
        b->send_message_sync(VRPC::M2S_Handshake, 0, hello.data(), static_cast<std::int64_t>(hello.size()), reply,
                             VRPC::kHandshakeTimeoutSeconds);
        ready = reply.type == VRPC::S2M_Handshake;
        if (ready) {
            const std::uint64_t pid = VRPC::decode_handshake_reply(reply.data(), reply.length());
            if (pid != 0)
                VThunk::setChildPID(pid);
        }
    } catch (...) {
        // No half-made link stays behind; the flags stay as they were, so
        // the next command tries again.
        const bool inited = child_inited, readyBefore = child_ready, terminated = child_terminated;
        b.reset();
        disconnectLocked(true);
        child_inited = inited;
        child_ready = readyBefore;
        child_terminated = terminated;
        throw;
    }
    b.reset();

    if (!ready) {
        VRPC::showErrorToUser("Handshake failed");
        disconnectLocked(true);
    } else {
        child_terminated = false;
        ++connection_count;
    }
    child_ready = ready;
    child_inited = true;
    return ready;
}

bool AEPlugin::reinitConnection()
{
    unsigned long before;
    {
        std::lock_guard<std::mutex> lock(thunk_mtx);
        before = connection_count;
    }
    if (!initConnection())
        return false;
    bool fresh;
    {
        std::lock_guard<std::mutex> lock(thunk_mtx);
        fresh = connection_count != before;
    }
    // A new child knows nothing of this host yet: without the host kind it
    // would apply presets itself when it renders.
    if (fresh)
        sendParamsSetup(nullptr);
    return true;
}

void AEPlugin::doneConnection()
{
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (!child_terminated) {
        disconnectLocked(true);
        return;
    }
    // Already stopped: a later set-up connects anew.
    child_inited = false;
    child_ready = false;
}

void UnexpectedMessage(VRPC::Message &message)
{
    try {
        VRPC::showPeerErrorToUser("Unexpected message from slave, id: %d", message.type);
    } catch (...) {
    }
}

} // namespace Selvo

// ---- The host's entry -------------------------------------------------------------

DllExport PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *params[],
                                PF_LayerDef *output, void *extra)
{
    using namespace Selvo;
    PF_Err result = PF_Err_NONE;
    try {
        VThunk::appSym = 'M';
        VRPC::SetupLogFiles();
        VRPC::writeDebugLog("EntryPointFunc, cmd = %d ...\n", static_cast<int>(cmd));
        AEPlugin plugin(in_data, out_data, params, output, extra);
        if (cmd != PF_Cmd_GLOBAL_SETUP && cmd != PF_Cmd_GLOBAL_SETDOWN && !linkUp()) {
            VRPC::writeError("Called cmd: %d, child is not running.\n", static_cast<int>(cmd));
            if (!plugin.reinitConnection())
                throw std::runtime_error("Re-init connection failed");
        }
        result = plugin.Process(cmd);
    } catch (int code) {
        result = code;
    } catch (const std::exception &e) {
        result = reportException(out_data, e.what());
    } catch (...) {
        result = reportException(out_data, "unknown exception");
    }
    try {
        VRPC::writeDebugLog("EntryPointFunc, cmd = %d - done\n", static_cast<int>(cmd));
    } catch (...) {
    }
    return result;
}
