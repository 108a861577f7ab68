// VelmoraVideoOFX: the two exported entry points, the plug-in record, the
// host suites, the action dispatcher, the start of the filter application on
// the load action and the teardown when the library is unloaded.
#include "OFX_Thunk.h"

#include "VRPC/LinkTimes.h"
#include "VRPC/Messages.h"
#include "VRPC/Platform.h"
#include "VRPC/RpcUtils.h"
#include "VRPC/UserFolders.h"
#include "VRPC/VThunkChild.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>

namespace Selvo {
namespace OFX {

namespace {

constexpr const char kEffectNamePrefix[] = "SELVO ";
constexpr std::size_t kEffectNamePrefixLength = 6;
// Reverse-domain prefix of the identifier; the bundles share it.
constexpr const char kIdentifierPrefix[] = "com.selvo.";

// The effect name without its leading "SELVO ".
std::string shortEffectName()
{
    const std::string name = VThunk::effect_name;
    if (name.compare(0, kEffectNamePrefixLength, kEffectNamePrefix) == 0)
        return name.substr(kEffectNamePrefixLength);
    return name;
}

std::string makePluginId()
{
    std::string id = kIdentifierPrefix;
    for (char ch : shortEffectName()) {
        if (ch == ' ')
            continue;
        id += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return id;
}

// Its only duty is its destruction: the link goes down with the library.
struct ChildHolder {
    ChildHolder() = default;
    ~ChildHolder() { doneConnection(); }
    ChildHolder(const ChildHolder&) = delete;
    ChildHolder& operator=(const ChildHolder&) = delete;
};

} // namespace

// ---------------------------------------------------------------------------
// Module state. Constructed in this order at library load and destroyed in
// the reverse order, so the holder tears the link down while the mutex and
// the broker still exist.

std::unique_ptr<VRPC::Broker> broker;
std::mutex thunk_mtx;
std::unique_ptr<ChildHolder> child_holder;

namespace {
const std::string plugid = makePluginId();
bool holder_release_registered = false; // guarded by thunk_mtx
std::atomic<bool> hostSuitesFlag{false};
// Guarded by thunk_mtx; atomic so that linkUsable() may look without it.
std::atomic<bool> child_inited{false};
std::atomic<bool> child_ready{false};
bool child_terminated = false;
} // namespace

OfxHost* pHost = nullptr;
const void* suites[kSuiteCount] = {};

namespace {
// The message suite at version 2, where the host has it: an instance's
// standing error. Fetched with the others.
const OfxMessageSuiteV2* messageSuiteV2 = nullptr;
} // namespace

OfxPlugin pluginStruct = {
    kOfxImageEffectPluginApi, 1, plugid.c_str(), 1, 100, &set_host, &entryPoint,
};

// ---------------------------------------------------------------------------
// Host and suites

void set_host(OfxHost* host)
{
    pHost = host;
    getHostSuites();
}

bool getHostSuites()
{
    if (!pHost)
        return false;
    if (!hostSuitesFlag.load()) {
        static const char* const names[kSuiteCount] = {
            kOfxImageEffectSuite, kOfxPropertySuite, kOfxParameterSuite, kOfxMessageSuite,
            kOfxMemorySuite,      kOfxMultiThreadSuite, kOfxInteractSuite,
        };
        for (int i = 0; i < kSuiteCount; ++i)
            suites[i] = pHost->fetchSuite ? pHost->fetchSuite(pHost->host, names[i], 1) : nullptr;
        messageSuiteV2 = static_cast<const OfxMessageSuiteV2*>(
            pHost->fetchSuite ? pHost->fetchSuite(pHost->host, kOfxMessageSuite, 2) : nullptr);
        hostSuitesFlag = true;
    }
    return suites[kSuiteImageEffect] && suites[kSuiteProperty] && suites[kSuiteParameter] &&
           suites[kSuiteMessage];
}

void errorToHost(OfxImageEffectHandle effect, const char* id, const std::string& text)
{
    const auto* ms = static_cast<const OfxMessageSuiteV1*>(suites[kSuiteMessage]);
    if (ms && ms->message)
        ms->message(effect, kOfxMessageError, id, "%s", text.c_str());
}

void standingErrorToHost(OfxImageEffectHandle effect, const char* id, const std::string& text)
{
    if (messageSuiteV2 && messageSuiteV2->setPersistentMessage)
        messageSuiteV2->setPersistentMessage(effect, kOfxMessageError, id, "%s", text.c_str());
}

void clearStandingError(OfxImageEffectHandle effect)
{
    if (messageSuiteV2 && messageSuiteV2->clearPersistentMessage)
        messageSuiteV2->clearPersistentMessage(effect);
}

std::string get_property_string(OfxPropertySetHandle props, const char* name, int index)
{
    char* value = nullptr;
    if (!propSuite() || propSuite()->propGetString(props, name, index, &value) != kOfxStatOK || !value)
        return std::string();
    return std::string(value, std::strlen(value));
}

void UnexpectedMessage(VRPC::Message& message)
{
    VRPC::showPeerErrorToUser("Unexpected message from slave, id: %d", message.type);
}

bool linkUsable()
{
    // The child is looked at first: a child found ended is collected at once.
    return child_ready.load() && broker && VThunk::childIsRunning() && broker->running();
}

// ---------------------------------------------------------------------------
// Connect and teardown

namespace {

// Ends the link when the library is unloaded (or the host exits). It is
// registered once the link is up, so it runs before the destructors of
// everything the link has used so far (the link library's own state among
// them, which lives in statics made on first use).
void releaseChildHolder()
{
    child_holder.reset();
}

// Teardown steps on the connection that exists now; thunk_mtx is held.
void teardownLocked()
{
    if (broker) {
        // Runs from a destructor at unload: nothing may escape from here.
        // A child that holds the request slot gets a short while to free
        // it, not the full slot wait: the child is ended below anyway.
        try {
            broker->send_message_async_within(VRPC::M2S_Quit, 0, nullptr, 0, VRPC::linkTimes().quitWait);
        } catch (const std::exception& e) {
            VRPC::writeError("doneConnection(): M2S_Quit not sent: %s\n", e.what());
        }
        broker.reset();
    }
    if (!child_terminated) {
        VThunk::doneChild();
        child_terminated = true;
    }
    child_inited = false;
    child_ready = false;
}

// Why the filter application did not start, as one line on standard error
// and as an error message to the host.
void tellStartFailure(std::exception_ptr failure,
                      const std::string& what = "Velmora Video cannot start its filter application")
{
    std::string why = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    const std::string text = what + ": " + why;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    errorToHost(nullptr, "velmora.load", text);
}

// The load action.
OfxStatus initConnection()
{
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (child_inited.load())
        return child_ready.load() ? kOfxStatOK : kOfxStatFailed;

    broker.reset();
    try {
        broker.reset(new VRPC::Broker(VThunk::sharedName(), true, &UnexpectedMessage));
    } catch (...) {
        // No mailbox files (a full folder, a file-size limit): the user
        // learns why, and the next load tries again.
        tellStartFailure(std::current_exception(), "Velmora Video cannot make its link to the filter application "
                                                   "in the mailbox folder " +
                                                       VRPC::folderOfPath(VThunk::sharedName()));
        throw;
    }
    VRPC::writeDebugLog("initConnection(): childIsRunning() == false\n");

    bool launched = false;
    try {
        if (!VThunk::initChild()) {
            VRPC::writeDebugLog("initConnection(): initChild() failed\n");
            // Whatever was started is ended: nothing is left to run on.
            child_terminated = false;
            teardownLocked();
            child_inited = true;
            child_ready = false;
            return kOfxStatFailed;
        }
        launched = true;
        VRPC::writeDebugLog("initConnection(): initChild() - OK\n");
        VRPC::writeDebugLog("child pid after launch = %d\n", static_cast<int>(VThunk::getChildPID()));

        const std::vector<char> hello =
            VRPC::encode_handshake_request(static_cast<std::uint32_t>(VRPC::currentProcessNumber()));
        VRPC::Message reply;
        VRPC::send_message_sync(broker.get(), VRPC::M2S_Handshake, 0, hello.data(),
                                static_cast<std::int64_t>(hello.size()), reply, VRPC::kHandshakeTimeoutSeconds);

        if (reply.type == VRPC::S2M_Handshake) {
            const std::uint64_t reported = VRPC::decode_handshake_reply(reply.data(), reply.length());
            if (reported != 0)
                VThunk::setChildPID(reported & 0xFFFFFFFFu);
            VRPC::writeDebugLog("child pid after handshake = %d (%d)\n", static_cast<int>(VThunk::getChildPID()),
                                static_cast<int>(reported));
            child_inited = true;
            child_ready = true;
            child_terminated = false;
            child_holder.reset(new ChildHolder);
            if (!holder_release_registered && std::atexit(&releaseChildHolder) == 0)
                holder_release_registered = true;
            return kOfxStatOK;
        }

        VRPC::showErrorToUser("Handshake failed");
        child_terminated = false;
        teardownLocked();
        child_inited = true;
        child_ready = false;
        return kOfxStatFailed;
    } catch (...) {
        // The filter application did not start (missing, or the system
        // refused to run it): the user learns why where a host shows its
        // messages and its standard error, not only in the link's log.
        if (!launched)
            tellStartFailure(std::current_exception());
        // The next load tries again; it must not find a child or a link of
        // this attempt still running.
        if (launched) {
            child_terminated = false;
            teardownLocked();
        } else {
            broker.reset();
        }
        child_inited = false;
        child_ready = false;
        throw;
    }
}

// ---------------------------------------------------------------------------
// Describe, describe in context, create instance

void setRenderProperties(OfxPropertySetHandle props)
{
    propSuite()->propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    propSuite()->propSetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
    propSuite()->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
}

OfxStatus describe(OfxImageEffectHandle effect)
{
    if (!getHostSuites())
        return kOfxStatErrMissingHostFeature;
    OfxPropertySetHandle props = nullptr;
    effectSuite()->getPropertySet(effect, &props);
    const OfxPropertySuiteV1* ps = propSuite();
    ps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    ps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthShort);
    ps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthFloat);
    ps->propSetString(props, kOfxPropLabel, 0, shortEffectName().c_str());
    ps->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "SELVO");
    ps->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    const std::string description = std::string("OpenFX plugin for ") + VThunk::effect_name;
    ps->propSetString(props, kOfxPropPluginDescription, 0, description.c_str());
    setRenderProperties(props);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs)
{
    if (!getHostSuites())
        return kOfxStatErrMissingHostFeature;
    for (const char* clipName : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
        OfxPropertySetHandle clip = nullptr;
        effectSuite()->clipDefine(effect, clipName, &clip);
        propSuite()->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGB);
        propSuite()->propSetString(clip, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGBA);
    }
    char* context = nullptr;
    propSuite()->propGetString(inArgs, kOfxImageEffectPropContext, 0, &context);
    OfxParamSetHandle paramSet = nullptr;
    effectSuite()->getParamSet(effect, &paramSet);
    add_params(context, paramSet);
    return kOfxStatOK;
}

OfxStatus createInstance(OfxImageEffectHandle effect)
{
    if (!getHostSuites())
        return kOfxStatErrMissingHostFeature;
    OfxParamSetHandle paramSet = nullptr;
    OfxPropertySetHandle props = nullptr;
    effectSuite()->getParamSet(effect, &paramSet);
    effectSuite()->getPropertySet(effect, &props);
    VRPC::writeDebugLog("create_instance(), effect = %p, params = %p props = %p\n", static_cast<void*>(effect),
                        static_cast<void*>(paramSet), static_cast<void*>(props));
    setRenderProperties(props);
    for (const auto& entry : params_def) {
        const ParamDef& def = entry.second;
        if (def.kind == endgroup)
            continue;
        OfxParamHandle param = nullptr;
        OfxPropertySetHandle paramProps = nullptr;
        if (paramSuite()->paramGetHandle(paramSet, name_from_id(entry.first).c_str(), &param, &paramProps) !=
            kOfxStatOK)
            continue;
        propSuite()->propSetInt(paramProps, kOfxParamPropEnabled, 0, (def.hidden || def.disabled) ? 0 : 1);
    }
    return kOfxStatOK;
}

OfxStatus dispatch(const char* action, const void* handle, OfxPropertySetHandle inArgs)
{
    OfxImageEffectHandle effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0)
        return initConnection();
    if (std::strcmp(action, kOfxActionUnload) == 0)
        return kOfxStatOK; // the link goes down with the library, not here
    if (std::strcmp(action, kOfxActionDescribe) == 0)
        return describe(effect);
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
        return describeInContext(effect, inArgs);
    if (std::strcmp(action, kOfxActionCreateInstance) == 0)
        return createInstance(effect);
    if (std::strcmp(action, kOfxActionDestroyInstance) == 0) {
        forget_render_reports(effect);
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0)
        return instance_changed(effect, inArgs);
    if (std::strcmp(action, kOfxActionBeginInstanceChanged) == 0)
        return begin_instance_changed(effect, inArgs);
    if (std::strcmp(action, kOfxActionEndInstanceChanged) == 0)
        return end_instance_changed(effect, inArgs);
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0)
        return render(effect, inArgs);
    VRPC::writeDebugLog("ignored action = %s\n", action);
    return kOfxStatReplyDefault;
}

} // namespace

void doneConnection()
{
    std::lock_guard<std::mutex> lock(thunk_mtx);
    if (child_inited.load())
        teardownLocked();
}

// ---------------------------------------------------------------------------
// The main entry

OfxStatus entryPoint(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                     OfxPropertySetHandle /*outArgs*/)
{
    try {
        VThunk::appSym = 'M';
        VRPC::SetupLogFiles();
        if (!action)
            return kOfxStatErrUnknown;
        VRPC::writeDebugLog("entryPoint(), action = %s\n", action);
        return dispatch(action, handle, inArgs);
    } catch (const std::bad_alloc&) {
        VRPC::writeError("Out Of Memory error\n");
        return kOfxStatErrMemory;
    } catch (const std::exception& e) {
        VRPC::writeError("Exception caught: %s\n", e.what());
        return kOfxStatErrUnknown;
    } catch (int code) {
        VRPC::writeError("Exception caught errcode = %d\n", code);
        return code;
    } catch (...) {
        VRPC::writeError("Unknown exception caught\n");
        return kOfxStatErrUnknown;
    }
}

} // namespace OFX
} // namespace Selvo

// ---------------------------------------------------------------------------
// The binary's two exported symbols.

OfxExport int OfxGetNumberOfPlugins(void)
{
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth)
{
    return nth == 0 ? &Selvo::OFX::pluginStruct : nullptr;
}
