// A small host of the After Effects effect interface for tests: loads an
// effect binary, finds EntryPointFunc, owns every host structure (in/out
// data, the parameter list, worlds) and every suite (ANSI, Handle, Param
// Utils, AEGP Utility, behind the basic suite), and sends commands the way
// a host does.
#pragma once

#include "aesdk/AEApi.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Selvo::AEHarness {

// Four-character host code as the interface stores it ('FXTC', 'PrMr').
constexpr A_long fourCC(const char (&s)[5])
{
    return static_cast<A_long>((static_cast<A_u_long>(static_cast<unsigned char>(s[0])) << 24) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(s[1])) << 16) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(s[2])) << 8) |
                               static_cast<A_u_long>(static_cast<unsigned char>(s[3])));
}

// A frame buffer with its own row bytes (packed or padded) and guard bytes
// around and between the rows. 8-bit A,R,G,B, or 16-bit when deep.
class World {
public:
    World(int width, int height, int padding = 0, bool deep = false);
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    PF_EffectWorld &def() { return def_; }
    int width() const { return def_.width; }
    int height() const { return def_.height; }
    int rowBytes() const { return def_.rowbytes; }
    bool deep() const { return (def_.world_flags & PF_WorldFlag_DEEP) != 0; }

    PF_Pixel8 pixel(int x, int y) const;
    void setPixel(int x, int y, PF_Pixel8 p);
    void fill(const std::function<PF_Pixel8(int x, int y)> &f);
    // True when nothing outside the pixels was written.
    bool guardsIntact() const;

private:
    PF_EffectWorld def_{};
    int pixelBytes_ = 4;
    std::vector<unsigned char> storage_;
};

// A parameter as the host keeps it. Texts the effect pointed to at
// parameter set-up (pop-up items, button and check-box labels) are copied.
struct HostParam {
    PF_ParamDef def{};
    A_long id = 0; // the persistent id given at set-up
    std::string names;
};

struct SuiteUse {
    int acquired = 0;
    int released = 0;
};

struct UpdateParamUICall {
    PF_ParamIndex index = 0;
    PF_ParamUIFlags uiFlags = 0;
    std::string name;
};

class Host {
public:
    // path: an effect binary, or a bundle folder "<Name>.plugin" whose binary
    // is Contents/Linux-x86-64/<Name>.so. Throws std::runtime_error on failure.
    explicit Host(const std::string &path);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    static std::string binaryInBundle(const std::string &bundleDir);
    const std::string &path() const { return path_; }
    PF_EntryPointFunc entryPoint() const { return entry_; }
    // dlclose; true when the binary is really gone from the process.
    bool unload();

    // ---- What the host tells the effect ----
    A_long applId = fourCC("FXTC");
    PF_SpecVersion interfaceVersion{PF_PLUG_IN_VERSION, PF_PLUG_IN_SUBVERS};
    // Layer size given in in_data when a command carries no input world.
    A_long layerWidth = 1920;
    A_long layerHeight = 1080;
    A_long currentTime = 0;
    A_long timeStep = 1;
    A_u_long timeScale = 25;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    std::set<std::string> withheldSuites; // "PF Handle Suite", ...
    bool abortRequested = false;

    // ---- Commands ----
    PF_Err command(PF_Cmd cmd, World *input = nullptr, World *output = nullptr, void *extra = nullptr);
    PF_Err about();
    PF_Err globalSetup();
    PF_Err globalSetdown();
    PF_Err paramsSetup();
    PF_Err doDialog();
    PF_Err render(World &input, World &output);
    // Hosts send user changes only for supervised parameters; asking for
    // another one is a fault of the test (std::logic_error).
    PF_Err userChangedParam(PF_ParamIndex index);
    PF_Err updateParamsUI();

    // ---- What the effect told the host ----
    A_u_long pluginVersion() const;
    PF_OutFlags outFlags() const;
    std::string lastMessage() const;          // out_data's message buffer after the last command
    PF_OutFlags lastCommandOutFlags() const;  // out_data's flags after the last command
    PF_Handle globalData() const;
    int paramCount() const;                   // input layer included
    A_long declaredParamCount() const;        // out_data's parameter count after parameter set-up
    // A copy; its texts are in `names` (the text pointers of the copy are null).
    HostParam param(int index) const;
    void setParam(int index, const PF_ParamDef &def); // the user changes a parameter
    std::vector<int> lastChangedParams() const;  // indexes flagged CHANGED_VALUE by the last command
    std::vector<UpdateParamUICall> updateParamUICalls() const;
    std::map<std::string, SuiteUse> suiteUse() const; // by "name/version"
    std::vector<std::string> registeredNames() const;  // names registered with the AEGP utility suite
    std::vector<std::string> reportedInfo() const;
    int liveHandles() const;
    int addParamCallsOutsideSetup() const;
    void clearRecords();

    // Internal: used by the callbacks and suites.
    std::recursive_mutex mutex;
    PF_Err addParam(PF_ParamIndex index, const PF_ParamDef *def);
    PF_Err checkoutParam(PF_ParamIndex index, PF_ParamDef *out);
    PF_Err updateParamUI(PF_ParamIndex index, const PF_ParamDef *def);
    PF_Err acquireSuite(const char *name, int32_t version, const void **suite);
    PF_Err releaseSuite(const char *name, int32_t version);
    void noteRegistered(const std::string &name) { registered_.push_back(name); }
    void noteInfo(const std::string &s) { info_.push_back(s); }
    bool inParamsSetup = false;
    World *currentInput = nullptr;

private:
    std::string path_;
    void *lib_ = nullptr;
    PF_EntryPointFunc entry_ = nullptr;

    PF_Handle globalData_ = nullptr;
    A_u_long version_ = 0;
    PF_OutFlags outFlags_ = 0;
    PF_OutFlags lastOutFlags_ = 0;
    A_long declaredParams_ = 0;
    std::string lastMessage_;
    std::vector<std::unique_ptr<HostParam>> params_; // index 0: the input layer
    std::vector<int> changed_;
    std::vector<UpdateParamUICall> updates_;
    std::map<std::string, SuiteUse> suites_;
    std::vector<std::string> registered_;
    std::vector<std::string> info_;
    int addOutsideSetup_ = 0;
};

// Handles made by the handle suite that are still alive (all hosts).
int liveHandleCount();

} // namespace Selvo::AEHarness
