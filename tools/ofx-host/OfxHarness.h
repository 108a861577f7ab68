// A small OpenFX host for tests: loads a plug-in binary through its two
// exported entry points, gives it the host record and the suites (property,
// image effect, parameter, message, memory, multi-thread, interact), and
// drives its actions the way an image-effect host in the filter context
// does.
#pragma once

#include "ImageBuffer.h"
#include "PropertySet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Selvo::OFX::Harness {

class Host;
class Effect;
class Instance;

// Whether `status` is one the standard lets `action` answer on success:
// kOfxStatOK, and kOfxStatReplyDefault ("not trapped: do the default") for
// every action but render, which must say kOfxStatOK.
bool actionSucceeded(const std::string &action, OfxStatus status);

// ---- The plug-in binary -----------------------------------------------------

class Library {
public:
    // path: a binary, or a bundle folder "<Name>.ofx.bundle" whose binary is
    // Contents/Linux-x86-64/<Name>.ofx. Throws std::runtime_error on failure.
    explicit Library(const std::string &path);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    static std::string binaryInBundle(const std::string &bundleDir);

    const std::string &path() const { return path_; }
    bool loaded() const { return handle_ != nullptr; }
    int numberOfPlugins() const;
    OfxPlugin *plugin(int nth) const;
    void *symbol(const char *name) const;
    // dlclose; true when the binary is really gone from the process.
    bool unload();

private:
    std::string path_;
    void *handle_ = nullptr;
    OfxGetNumberOfPluginsFunc getNumber_ = nullptr;
    OfxGetPluginFunc getPlugin_ = nullptr;
};

// ---- Parameters -------------------------------------------------------------

enum class ParamKind { Integer, Double, Boolean, Choice, RGBA, RGB, Double2D, Integer2D, String, Group, Page, PushButton };

// Null when the type name is not one the harness hosts.
const ParamKind *paramKindFromType(const std::string &type);
const char *paramTypeName(ParamKind k);
int componentsOf(ParamKind k);  // value components (0 for valueless kinds)
bool isIntValued(ParamKind k);  // values pass as int (integer, boolean, choice, integer 2D)
bool hasValue(ParamKind k);

class Param {
public:
    Param(Effect &owner, ParamKind kind, std::string name);

    Effect &owner() { return owner_; }
    ParamKind kind() const { return kind_; }
    const std::string &name() const { return name_; }
    PropertySet &props() { return props_; }
    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }

    // Host side. Values are raw numbers per component (int kinds hold whole
    // numbers); a string parameter keeps its text in text().
    std::vector<double> value() const;          // static value, or the value at the owner's time when animated
    std::vector<double> valueAt(double t) const;
    void setValue(const std::vector<double> &v); // host write: no notification
    void setKey(double t, const std::vector<double> &v);
    const std::map<double, std::vector<double>> &keys() const { return keys_; }
    void clearKeys() { keys_.clear(); }
    std::string text() const { return text_; }
    void setText(const std::string &s) { text_ = s; }
    // Number of successful value writes by the plug-in.
    int pluginWrites() const { return pluginWrites_; }
    // When set, every value read by the plug-in fails, as with a host that
    // cannot give the value.
    bool failReads = false;

    // Copies the descriptor's definition into this instance parameter and
    // takes the default as the value.
    void instantiateFrom(Param &descriptor);

    // Suite helpers
    OfxStatus derivative(double t, std::vector<double> &out) const;
    OfxStatus integral(double t1, double t2, std::vector<double> &out) const;
    void notePluginWrite() { ++pluginWrites_; }
    std::map<double, std::vector<double>> &mutableKeys() { return keys_; }
    std::vector<double> &staticValue() { return value_; }

private:
    Effect &owner_;
    ParamKind kind_;
    std::string name_;
    PropertySet props_;
    std::vector<double> value_;
    std::string text_;
    std::map<double, std::vector<double>> keys_;
    int pluginWrites_ = 0;
};

// ---- Clips --------------------------------------------------------------------

class Clip {
public:
    Clip(Effect &owner, std::string name);

    Effect &owner() { return owner_; }
    const std::string &name() const { return name_; }
    PropertySet &props() { return props_; }
    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }

    // An instance's optional clip starts unconnected; giving it an image
    // connects it. An unconnected clip delivers no image.
    bool connected() const;
    void setConnected(bool on);

    // The image the clip delivers at any time, or at one time (and the clip
    // is connected from then on).
    void setImage(std::shared_ptr<ImageBuffer> img);
    void setImage(double time, std::shared_ptr<ImageBuffer> img);
    std::shared_ptr<ImageBuffer> imageAt(double time) const;

    // Make every clipGetImage of this clip fail.
    bool failFetch = false;
    // Applied to the property set of every image handed out (e.g. to drop
    // or corrupt a property).
    std::function<void(PropertySet &)> imagePropsHook;

    void instantiateFrom(Clip &descriptor);

private:
    Effect &owner_;
    std::string name_;
    PropertySet props_;
    std::shared_ptr<ImageBuffer> anyTime_;
    std::map<double, std::shared_ptr<ImageBuffer>> byTime_;
};

// ---- Effects: descriptors and instances --------------------------------

class Effect {
public:
    enum class Kind { Descriptor, ContextDescriptor, Instance };
    Effect(Host &host, Kind kind, std::string context);
    virtual ~Effect();
    Effect(const Effect &) = delete;
    Effect &operator=(const Effect &) = delete;

    Host &host() { return host_; }
    Kind kind() const { return kind_; }
    const std::string &context() const { return context_; }
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
    PropertySet &props() { return props_; }
    PropertySet &paramSetProps() { return paramSetProps_; }
    OfxParamSetHandle paramSetHandle() { return reinterpret_cast<OfxParamSetHandle>(&paramSetProps_); }

    // In definition order.
    const std::vector<std::unique_ptr<Param>> &params() const { return params_; }
    const std::vector<std::unique_ptr<Clip>> &clips() const { return clips_; }
    Param *findParam(const std::string &name);
    Clip *findClip(const std::string &name);
    Param &param(const std::string &name); // throws when missing
    Clip &clip(const std::string &name);   // throws when missing

    Param &addParam(ParamKind kind, const std::string &name);
    Clip &addClip(const std::string &name);

    // paramEditBegin/End bookkeeping.
    int editDepth = 0;
    std::vector<std::string> editLog; // "begin:<name>", "end"

    double time = 0.0; // the host's current time for this effect

private:
    Host &host_;
    Kind kind_;
    std::string context_;
    PropertySet props_;
    PropertySet paramSetProps_;
    std::vector<std::unique_ptr<Param>> params_;
    std::vector<std::unique_ptr<Clip>> clips_;
};

// One action sent to the plug-in.
struct ActionRecord {
    std::string action;
    const void *handle = nullptr;
    std::string reason; // change reason, when the action has one
    std::string type;   // OfxPropType of an instance change
    std::string name;   // OfxPropName of an instance change
    OfxStatus status = kOfxStatOK;
};

// What the plug-in answered around one frame of a rendered sequence.
struct FrameRecord {
    double time = 0;
    OfxRectD regionOfDefinition{0, 0, 0, 0};
    OfxRectI renderWindow{0, 0, 0, 0};                 // the window rendered; empty when nothing was
    std::map<std::string, OfxRectD> regionsOfInterest; // input clip -> region it needs
    bool identity = false;                             // the output was copied from identityClip
    std::string identityClip;
    double identityTime = 0;
    OfxStatus status = kOfxStatOK;
};

// One message posted through the message suite.
struct MessageRecord {
    void *handle = nullptr;
    std::string type, id, text;
};

// The message a plug-in set to stay on an effect (message suite version 2)
// and the number of that setting among all settings of the host, counted
// from 1: a caller that noted persistentMessagesSet() before an action can
// tell one set during it.
struct PersistentMessage {
    MessageRecord message;
    std::uint64_t serial = 0;
};

// How plug-in writes of parameter values are reported back to it.
enum class PluginEditNotification {
    None,        // not at all
    Deferred,    // after the action that wrote returns: begin, one change each, end
    Synchronous, // from inside the write, as some hosts do
    AtEditEnd,   // from inside the paramEditEnd that closes the plug-in's outermost edit block: begin, one
                 // change each, end, as hosts that deliver a block's notices when it ends (a write outside
                 // a block is reported from inside it)
};

class Plugin;

class Instance : public Effect {
public:
    Instance(Plugin &plugin, Effect &contextDescriptor);
    ~Instance() override;

    Plugin &plugin() { return plugin_; }

    // The render action alone.
    OfxStatus render(double time, const OfxRectI &window);
    // Renders frames as hosts do: clip preferences, begin sequence render,
    // then per frame region of definition, regions of interest, is-identity
    // and render (or, for an identity, a copy of the clip it names), and end
    // sequence render. The window is cut to the region of definition.
    // Returns kOfxStatOK, or the first status that is not a success.
    OfxStatus renderFrames(const std::vector<double> &times, const OfxRectI &window,
                           std::vector<FrameRecord> *frames = nullptr);
    OfxStatus renderFrame(double time, const OfxRectI &window, FrameRecord *frame = nullptr);
    OfxStatus getClipPreferences();
    // The plug-in's answer to the last clip preferences action.
    PropertySet &clipPreferences() { return clipPreferences_; }
    OfxStatus beginInstanceChanged(const std::string &reason);
    OfxStatus instanceChanged(const std::string &type, const std::string &name, const std::string &reason,
                              double time);
    OfxStatus endInstanceChanged(const std::string &reason);

    // A user edit of one parameter: the value is written, then begin,
    // change and end are sent with the reason "user edited".
    OfxStatus userEdit(const std::string &name, const std::vector<double> &value);
    // Several user edits in one begin/end bracket.
    OfxStatus userEdits(const std::vector<std::pair<std::string, std::vector<double>>> &edits);
    // A press of a push button.
    OfxStatus pressButton(const std::string &name);

    // Plug-in writes waiting for their deferred notification.
    void queuePluginEdit(const std::string &name);
    void deliverPluginEdits();
    // Plug-in writes inside its open edit block, told when the block ends;
    // false when no block is open.
    bool addToEditBlock(const std::string &name);
    std::vector<std::string> takeEditBlock();
    // Tells the plug-in of its writes: begin, one change each, end, with
    // the host's reason for them.
    void reportPluginEdits(const std::vector<std::string> &names);

    // While positive, deferred notifications wait: a user's begin/end
    // bracket is never interleaved with the plug-in's own.
    std::atomic<int> hold{0};

private:
    OfxStatus renderOne(double time, const OfxRectI &window, FrameRecord &frame);

    Plugin &plugin_;
    PropertySet clipPreferences_{"clip preferences"};
    std::mutex pendingMutex_;
    std::vector<std::string> pending_;
    std::vector<std::string> editBlock_; // guarded by the harness mutex, as editDepth
};

// ---- The plug-in as the host sees it -----------------------------------

class Plugin {
public:
    // Calls the record's setHost with the host's record.
    Plugin(Host &host, OfxPlugin *record);
    ~Plugin();

    Host &host() { return host_; }
    OfxPlugin *record() { return record_; }

    OfxStatus action(const char *action, const void *handle, PropertySet *inArgs, PropertySet *outArgs);

    OfxStatus load();
    OfxStatus unload();
    OfxStatus describe();
    OfxStatus describeInContext(const std::string &context);
    // Creates an instance from the context's descriptor and sends the
    // create-instance action; the instance is kept even when the action fails.
    Instance &createInstance(const std::string &context, OfxStatus *status = nullptr);
    OfxStatus destroyInstance(Instance &instance);

    Effect &descriptor() { return *descriptor_; }
    Effect *contextDescriptor(const std::string &context);
    const std::vector<std::unique_ptr<Instance>> &instances() const { return instances_; }

private:
    Host &host_;
    OfxPlugin *record_;
    std::unique_ptr<Effect> descriptor_;
    std::map<std::string, std::unique_ptr<Effect>> contexts_;
    std::vector<std::unique_ptr<Instance>> instances_;
};

// ---- The host -----------------------------------------------------------

class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    OfxHost *record() { return &record_; }
    PropertySet &props() { return props_; }

    // Suites the host pretends not to have.
    std::set<std::string> withheldSuites;
    // Whether the message suite is offered at version 2 too (messages that
    // stay on an instance), as well as at version 1.
    bool offersMessageSuiteV2 = true;
    PluginEditNotification editNotification = PluginEditNotification::Deferred;
    // The reason given when the plug-in is told of its own writes; some
    // hosts give the user's.
    std::string pluginEditReason = kOfxChangePluginEdited;
    // Answer of the message suite to a question.
    OfxStatus questionReply = kOfxStatReplyYes;
    // What the image-effect suite's abort answers.
    std::atomic<int> abortFlag{0};

    // Records (thread-safe copies).
    std::vector<ActionRecord> actions() const;
    std::vector<MessageRecord> messages() const;
    // The message standing on `handle`, if one is set and not cleared.
    std::optional<PersistentMessage> persistentMessage(void *handle) const;
    // How many persistent messages were set so far, on any handle.
    std::uint64_t persistentMessagesSet() const;
    std::vector<std::pair<std::string, int>> fetchedSuites() const;
    void clearRecords();
    // Images fetched and not yet released.
    int outstandingImages() const;
    // Blocks handed out by the memory suite and not freed.
    int outstandingMemory() const;

    // Internal: used by the suites and the plug-in wrapper.
    void recordAction(const ActionRecord &r);
    void recordMessage(const MessageRecord &r);
    void setPersistentMessage(const MessageRecord &r);
    void clearPersistentMessage(void *handle);
    const void *fetchSuite(const char *name, int version);
    Plugin *plugin = nullptr; // the plug-in being driven (for notifications)

    static Host *fromHostProps(OfxPropertySetHandle h);

private:
    PropertySet props_;
    OfxHost record_;
    mutable std::mutex recordMutex_;
    std::vector<ActionRecord> actions_;
    std::vector<MessageRecord> messages_;
    std::map<void *, PersistentMessage> persistent_;
    std::uint64_t persistentSet_ = 0;
    std::vector<std::pair<std::string, int>> fetched_;
};

// Common filter-context helpers for tests.
std::shared_ptr<ImageBuffer> makeImage(const ImageDesc &desc);

} // namespace Selvo::OFX::Harness
