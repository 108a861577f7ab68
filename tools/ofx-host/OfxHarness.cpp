/*
 * Hosts OpenFX image-effect plug-ins for tests: it loads a plug-in binary, hands the plug-in C
 * suite tables, drives its actions and records what happens. Descriptors, context descriptors and
 * instances are Effects that own Params and Clips, each backed by a PropertySet. The suite
 * functions receive them back as opaque handles and accept a handle only if its address is in a
 * registry of live objects, all under one recursive harness mutex. Every action reaches the
 * plug-in through Plugin::action, which counts nesting per thread, records each call on the Host
 * and, after the outermost action, delivers the parameter-change notices that plug-in writes
 * queued. describe must precede describeInContext, and describeInContext must precede
 * createInstance for the same context, or the later call throws.
 */
#include "OfxHarness.h"

#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace Selvo::OFX::Harness {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// ---- Registries of live objects, so that a stale or foreign handle from a
// plug-in is refused instead of dereferenced. -------------------------------

std::set<Effect *> &liveEffects()
{
    // Function-local statics are built on first use, so each registry exists before any object
    // registers itself, whatever the order of static initialisation.
    static std::set<Effect *> s;
    return s;
}
std::set<Param *> &liveParams()
{
    static std::set<Param *> s;
    return s;
}
std::set<Clip *> &liveClips()
{
    static std::set<Clip *> s;
    return s;
}
// Kept in construction order; activeHost takes the last host still alive.
std::vector<Host *> &liveHosts()
{
    static std::vector<Host *> v;
    return v;
}

// Takes the handle as the object's address and gives it back only if that address is registered; a
// destroyed or unknown effect gives null.
Effect *effectOf(OfxImageEffectHandle h)
{
    auto *e = reinterpret_cast<Effect *>(h);
    return liveEffects().count(e) ? e : nullptr;
}

// A param-set handle cannot be looked up directly, so each live effect is asked for its own, one
// after another.
Effect *effectOfParamSet(OfxParamSetHandle h)
{
    for (Effect *e : liveEffects())
        if (e->paramSetHandle() == h)
            return e;
    return nullptr;
}

Param *paramOf(OfxParamHandle h)
{
    auto *p = reinterpret_cast<Param *>(h);
    return liveParams().count(p) ? p : nullptr;
}

Clip *clipOf(OfxImageClipHandle h)
{
    auto *c = reinterpret_cast<Clip *>(h);
    return liveClips().count(c) ? c : nullptr;
}

// The suites serve the most recently constructed host that is still alive, or null when there is
// none.
Host *activeHost()
{
    return liveHosts().empty() ? nullptr : liveHosts().back();
}

// An image handed out by clipGetImage, alive until clipReleaseImage.
struct FetchedImage {
    // The property set is what the plug-in holds as the image handle; the shared buffer keeps the
    // pixels alive until release, even if the clip's image is replaced in the meantime.
    FetchedImage() : props("image") {}
    PropertySet props;
    std::shared_ptr<ImageBuffer> buffer;
};
// Keyed by the address of each image's property set, which is what clipReleaseImage looks the
// handle up as.
std::map<PropertySet *, std::unique_ptr<FetchedImage>> &fetchedImages()
{
    static std::map<PropertySet *, std::unique_ptr<FetchedImage>> m;
    return m;
}

// Memory from the image-memory calls; locks counts lock calls that no unlock has matched yet.
struct ImageMemory {
    std::vector<unsigned char> bytes;
    int locks = 0;
};
// Keyed by the ImageMemory's own address, which is also the handle given to the plug-in.
std::map<void *, std::unique_ptr<ImageMemory>> &imageMemories()
{
    static std::map<void *, std::unique_ptr<ImageMemory>> m;
    return m;
}

// Blocks handed out by the memory suite, so free refuses any pointer it did not hand out and
// leaves it alone.
std::set<void *> &memoryBlocks()
{
    static std::set<void *> s;
    return s;
}

// Actions nest (a plug-in write may notify from inside an action); deferred
// notifications go out only when the outermost action has returned.
thread_local int tActionDepth = 0;
// Set while deliverPluginEdits runs on this thread, so a delivery reached from inside it returns
// at once instead of recursing.
thread_local bool tDelivering = false;

} // namespace

// ---- Library ---------------------------------------------------------------

std::string Library::binaryInBundle(const std::string &bundleDir)
{
    std::string dir = bundleDir;
    // Trailing slashes go first, so "/p/Blur.ofx.bundle/" has the leaf "Blur.ofx.bundle"; a path
    // without any slash uses the whole string as the leaf, since npos + 1 is 0.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string leaf = dir.substr(dir.find_last_of('/') + 1);
    const std::string suffix = ".ofx.bundle";
    // The leaf must be longer than the suffix, so a folder named only ".ofx.bundle" is refused.
    if (leaf.size() <= suffix.size() || leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
        throw std::runtime_error("not an OpenFX bundle folder: " + bundleDir);
    const std::string stem = leaf.substr(0, leaf.size() - suffix.size());
    // Example: "/p/Blur.ofx.bundle" gives "/p/Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx".
    return dir + "/Contents/Linux-x86-64/" + stem + ".ofx";
}

Library::Library(const std::string &path)
{
    const std::string suffix = ".ofx.bundle";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // A bundle folder resolves to its binary; any other path is opened as given.
    path_ = (p.size() > suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
                ? binaryInBundle(p)
                : p;
    // RTLD_NOW resolves every symbol at once, so a binary with unresolved references fails here
    // rather than during an action; RTLD_LOCAL keeps its symbols from resolving those of libraries
    // loaded later.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *err = dlerror();
        throw std::runtime_error(std::string("dlopen failed: ") + (err ? err : path_));
    }
    getNumber_ = reinterpret_cast<OfxGetNumberOfPluginsFunc>(dlsym(handle_, "OfxGetNumberOfPlugins"));
    getPlugin_ = reinterpret_cast<OfxGetPluginFunc>(dlsym(handle_, "OfxGetPlugin"));
    // Without both entry points the library is closed again before throwing, so the destructor
    // finds nothing to unload.
    if (!getNumber_ || !getPlugin_) {
        dlclose(handle_);
        handle_ = nullptr;
        throw std::runtime_error("binary lacks OfxGetNumberOfPlugins or OfxGetPlugin: " + path_);
    }
}

Library::~Library()
{
    unload();
}

int Library::numberOfPlugins() const
{
    if (!handle_)
        throw std::logic_error("library not loaded");
    return getNumber_();
}

OfxPlugin *Library::plugin(int nth) const
{
    if (!handle_)
        throw std::logic_error("library not loaded");
    return getPlugin_(nth);
}

void *Library::symbol(const char *name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

// Returns true when the binary has left the process. After closing, RTLD_NOLOAD asks whether the
// same path is still loaded without loading it again; a handle means other references keep it, and
// the probe's own reference is dropped before returning false.
bool Library::unload()
{
    if (!handle_)
        return true;
    dlclose(handle_);
    handle_ = nullptr;
    void *again = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again) {
        dlclose(again);
        return false;
    }
    return true;
}

// ---- Parameter kinds ---------------------------------------------------------

namespace {
struct KindName {
    ParamKind kind;
    const char *type;
};
// One table serves the lookups in both directions, between kinds and OpenFX type strings.
const KindName kKinds[] = {
    {ParamKind::Integer, kOfxParamTypeInteger},     {ParamKind::Double, kOfxParamTypeDouble},
    {ParamKind::Boolean, kOfxParamTypeBoolean},     {ParamKind::Choice, kOfxParamTypeChoice},
    {ParamKind::RGBA, kOfxParamTypeRGBA},           {ParamKind::RGB, kOfxParamTypeRGB},
    {ParamKind::Double2D, kOfxParamTypeDouble2D},   {ParamKind::Integer2D, kOfxParamTypeInteger2D},
    {ParamKind::String, kOfxParamTypeString},       {ParamKind::Group, kOfxParamTypeGroup},
    {ParamKind::Page, kOfxParamTypePage},           {ParamKind::PushButton, kOfxParamTypePushButton},
};
} // namespace

// Points into the static table, so the result stays valid for the whole run; null for a type
// string not in the table.
const ParamKind *paramKindFromType(const std::string &type)
{
    for (const auto &k : kKinds)
        if (type == k.type)
            return &k.kind;
    return nullptr;
}

const char *paramTypeName(ParamKind k)
{
    for (const auto &e : kKinds)
        if (e.kind == k)
            return e.type;
    // Empty string for a kind the table lacks.
    return "";
}

// Number of components a value of the kind has; 0 marks the kinds that hold no value, which
// hasValue relies on. String counts one, though its text is kept apart from the numbers.
int componentsOf(ParamKind k)
{
    switch (k) {
    case ParamKind::Integer:
    case ParamKind::Double:
    case ParamKind::Boolean:
    case ParamKind::Choice:
    case ParamKind::String:
        return 1;
    case ParamKind::Double2D:
    case ParamKind::Integer2D:
        return 2;
    case ParamKind::RGB:
        return 3;
    case ParamKind::RGBA:
        return 4;
    case ParamKind::Group:
    case ParamKind::Page:
    case ParamKind::PushButton:
        return 0;
    }
    return 0;
}

// Integer kinds step between keys and pass to and from the plug-in as int.
bool isIntValued(ParamKind k)
{
    return k == ParamKind::Integer || k == ParamKind::Boolean || k == ParamKind::Choice || k == ParamKind::Integer2D;
}

bool hasValue(ParamKind k)
{
    return componentsOf(k) > 0;
}

// ---- Param -------------------------------------------------------------------

Param::Param(Effect &owner, ParamKind kind, std::string name)
    : owner_(owner), kind_(kind), name_(std::move(name)), props_("param")
{
    // Every parameter gets the common properties; kinds that hold a value then get a default and
    // animation flags, and some kinds get their own ranges or lists.
    const int n = componentsOf(kind);
    props_.defineString(kOfxPropType, {kOfxTypeParameter});
    props_.defineString(kOfxPropName, {name_});
    props_.defineString(kOfxPropLabel, {name_});
    props_.defineString(kOfxPropShortLabel, {name_});
    props_.defineString(kOfxPropLongLabel, {name_});
    props_.defineString(kOfxParamPropType, {paramTypeName(kind)});
    props_.defineInt(kOfxParamPropSecret, {0});
    props_.defineString(kOfxParamPropHint, {""});
    props_.defineString(kOfxParamPropScriptName, {name_});
    props_.defineString(kOfxParamPropParent, {""});
    props_.defineInt(kOfxParamPropEnabled, {1});
    props_.definePointer(kOfxParamPropDataPtr, {nullptr});
    props_.defineString(kOfxPropIcon, {"", ""});
    if (hasValue(kind)) {
        props_.defineInt(kOfxParamPropCanUndo, {1});
        if (kind == ParamKind::String)
            props_.defineString(kOfxParamPropDefault, {""});
        else if (isIntValued(kind))
            props_.defineInt(kOfxParamPropDefault, std::vector<int>(n, 0));
        else
            props_.defineDouble(kOfxParamPropDefault, std::vector<double>(n, 0.0));
        props_.defineInt(kOfxParamPropAnimates, {1});
        props_.defineInt(kOfxParamPropIsAnimating, {0});
        props_.defineInt(kOfxParamPropIsAutoKeying, {0});
        props_.defineInt(kOfxParamPropPersistant, {1});
        props_.defineInt(kOfxParamPropEvaluateOnChange, {1});
        props_.defineInt(kOfxParamPropPluginMayWrite, {0});
        props_.defineString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange});
    }
    switch (kind) {
    case ParamKind::Double:
    case ParamKind::Double2D:
        props_.defineString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain});
        // The default range is unbounded: min and max are the extremes of double, one entry for
        // each component.
        props_.defineDouble(kOfxParamPropMin, std::vector<double>(n, -DBL_MAX));
        props_.defineDouble(kOfxParamPropMax, std::vector<double>(n, DBL_MAX));
        props_.defineDouble(kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX));
        props_.defineDouble(kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX));
        props_.defineDouble(kOfxParamPropIncrement, {1.0});
        props_.defineInt(kOfxParamPropDigits, {2});
        if (kind == ParamKind::Double)
            props_.defineInt(kOfxParamPropShowTimeMarker, {0});
        break;
    case ParamKind::Integer:
    case ParamKind::Integer2D:
        props_.defineInt(kOfxParamPropMin, std::vector<int>(n, INT_MIN));
        props_.defineInt(kOfxParamPropMax, std::vector<int>(n, INT_MAX));
        props_.defineInt(kOfxParamPropDisplayMin, std::vector<int>(n, INT_MIN));
        props_.defineInt(kOfxParamPropDisplayMax, std::vector<int>(n, INT_MAX));
        break;
    case ParamKind::Choice:
        // Options start empty on a property that may grow; a choice value must later lie below
        // their count.
        props_.defineString(kOfxParamPropChoiceOption, {}, true);
        break;
    case ParamKind::String:
        props_.defineString(kOfxParamPropStringMode, {"OfxParamStringIsSingleLine"});
        break;
    case ParamKind::Group:
        props_.defineInt(kOfxParamPropGroupOpen, {1});
        break;
    case ParamKind::Page:
        props_.defineString(kOfxParamPropPageChild, {}, true);
        break;
    default:
        break;
    }
    // Numeric kinds start at n zeros, three for RGB for example; strings and kinds without a value
    // keep no numbers.
    value_.assign(n == 0 ? 0 : (kind == ParamKind::String ? 0 : n), 0.0);
    Lock lock(harnessMutex());
    // Registered only at the end of construction, so the suites never see a half-built parameter.
    liveParams().insert(this);
}

// Copies the descriptor's properties, then seeds the value from the copied default: the text for
// strings, integer defaults converted to doubles, or the doubles themselves; kinds without a value
// keep none.
void Param::instantiateFrom(Param &descriptor)
{
    Lock lock(harnessMutex());
    props_.copyFrom(descriptor.props_);
    if (kind_ == ParamKind::String)
        text_ = props_.getString(kOfxParamPropDefault);
    else if (isIntValued(kind_)) {
        auto d = props_.ints(kOfxParamPropDefault);
        value_.assign(d.begin(), d.end());
    } else if (hasValue(kind_))
        value_ = props_.doubles(kOfxParamPropDefault);
}

// With no keys the static value holds everywhere. Before the first key and after the last, the
// nearest key's value holds; at a key, that key's value; between keys, integer kinds keep the
// earlier key and the other kinds interpolate linearly.
std::vector<double> Param::valueAt(double t) const
{
    Lock lock(harnessMutex());
    if (keys_.empty())
        return value_;
    auto after = keys_.lower_bound(t);
    if (after == keys_.begin())
        return after->second;
    if (after == keys_.end())
        return std::prev(after)->second;
    if (after->first == t)
        return after->second;
    auto before = std::prev(after);
    if (isIntValued(kind_))
        return before->second; // integers step at keys
    // Example: keys 0 → 0 and 10 → 100 at t = 2.5 give f = 0.25 and a value of 25.
    const double f = (t - before->first) / (after->first - before->first);
    std::vector<double> v(before->second.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = before->second[i] + f * (after->second[i] - before->second[i]);
    return v;
}

// Read at the owning effect's current time.
std::vector<double> Param::value() const
{
    return valueAt(owner_.time);
}

// Once the parameter has keys, a plain set writes or replaces the key at the owner's current time
// instead of the static value, which is then no longer read.
void Param::setValue(const std::vector<double> &v)
{
    Lock lock(harnessMutex());
    // Strings are refused here; their text goes through setText.
    if (v.size() != static_cast<size_t>(componentsOf(kind_)) || kind_ == ParamKind::String)
        throw std::logic_error("wrong number of components for " + name_);
    if (keys_.empty())
        value_ = v;
    else
        keys_[owner_.time] = v;
}

void Param::setKey(double t, const std::vector<double> &v)
{
    Lock lock(harnessMutex());
    if (v.size() != static_cast<size_t>(componentsOf(kind_)) || kind_ == ParamKind::String)
        throw std::logic_error("wrong number of components for " + name_);
    keys_[t] = v;
}

// upper_bound picks the segment that starts at t when t is a key time, so at a key the slope to
// its right is given. Example: keys 0 → 0 and 10 → 100 give 10 for any t from 0 up to 10, and 0 at
// 10 and beyond or before 0.
OfxStatus Param::derivative(double t, std::vector<double> &out) const
{
    Lock lock(harnessMutex());
    const int n = componentsOf(kind_);
    out.assign(n, 0.0);
    // Fewer than two keys make a constant curve, so every component's derivative is 0.
    if (keys_.size() < 2)
        return kOfxStatOK;
    auto after = keys_.upper_bound(t);
    if (after == keys_.begin() || after == keys_.end())
        return kOfxStatOK; // constant outside the keys
    auto before = std::prev(after);
    for (int i = 0; i < n; ++i)
        out[i] = (after->second[i] - before->second[i]) / (after->first - before->first);
    return kOfxStatOK;
}

// Negative when t2 < t1: the bounds are swapped, the integral taken forward and the sign applied
// at the end.
OfxStatus Param::integral(double t1, double t2, std::vector<double> &out) const
{
    const int n = componentsOf(kind_);
    out.assign(n, 0.0);
    if (t2 == t1)
        return kOfxStatOK;
    const double sign = t2 < t1 ? -1.0 : 1.0;
    if (t2 < t1)
        std::swap(t1, t2);
    // The curve is linear between consecutive breakpoints: integrate each
    // piece exactly with the trapezoid rule.
    std::vector<double> cuts{t1};
    {
        // Keys strictly inside the interval cut it into pieces, each of which is a straight line
        // or a constant; valueAt takes the lock again on its own for the values.
        Lock lock(harnessMutex());
        for (const auto &k : keys_)
            if (k.first > t1 && k.first < t2)
                cuts.push_back(k.first);
    }
    cuts.push_back(t2);
    // Example: keys 0 → 0 and 10 → 100 over 0..10 give 0.5 × (0 + 100) × 10 = 500; over 10..0 the
    // result is −500.
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const auto a = valueAt(cuts[c]);
        const auto b = valueAt(cuts[c + 1]);
        for (int i = 0; i < n; ++i)
            out[i] += 0.5 * (a[i] + b[i]) * (cuts[c + 1] - cuts[c]);
    }
    for (auto &v : out)
        v *= sign;
    return kOfxStatOK;
}

// ---- Clip --------------------------------------------------------------------

Clip::Clip(Effect &owner, std::string name) : owner_(owner), name_(std::move(name)), props_("clip")
{
    // Only the descriptor-time properties; instantiateFrom adds those that an instance clip
    // reports.
    props_.defineString(kOfxPropType, {kOfxTypeClip});
    props_.defineString(kOfxPropName, {name_});
    props_.defineString(kOfxPropLabel, {name_});
    props_.defineString(kOfxPropShortLabel, {name_});
    props_.defineString(kOfxPropLongLabel, {name_});
    props_.defineString(kOfxImageEffectPropSupportedComponents, {}, true);
    props_.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
    props_.defineInt(kOfxImageClipPropOptional, {0});
    props_.defineString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled});
    props_.defineInt(kOfxImageClipPropIsMask, {0});
    props_.defineInt(kOfxImageEffectPropSupportsTiles, {1});
    Lock lock(harnessMutex());
    liveClips().insert(this);
}

// Depth and components start as none until an image is set on the clip or clip preferences are
// applied.
void Clip::instantiateFrom(Clip &descriptor)
{
    Lock lock(harnessMutex());
    props_.copyFrom(descriptor.props_);
    props_.defineString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthNone});
    props_.defineString(kOfxImageEffectPropComponents, {kOfxImageComponentNone});
    props_.defineString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthNone});
    props_.defineString(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentNone});
    props_.defineString(kOfxImageEffectPropPreMultiplication, {kOfxImageOpaque});
    props_.defineDouble(kOfxImagePropPixelAspectRatio, {1.0});
    props_.defineDouble(kOfxImageEffectPropFrameRate, {25.0});
    props_.defineDouble(kOfxImageEffectPropFrameRange, {0.0, 100.0});
    props_.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
    // An optional input waits for the user to connect it.
    props_.defineInt(kOfxImageClipPropConnected, {props_.getInt(kOfxImageClipPropOptional) ? 0 : 1});
    props_.defineDouble(kOfxImageEffectPropUnmappedFrameRange, {0.0, 100.0});
    props_.defineDouble(kOfxImageEffectPropUnmappedFrameRate, {25.0});
    props_.defineInt(kOfxImageClipPropContinuousSamples, {0});
}

namespace {
// Only clips with a pixel-depth property, that is instance clips, are updated, so an image set on
// a descriptor clip leaves its properties as they were. RGBA images are reported as
// unpremultiplied and RGB ones as opaque.
void describeClipImage(PropertySet &props, const ImageBuffer &img)
{
    const char *depth = depthName(img.desc().depth);
    const char *comps = componentsName(img.desc().components);
    if (props.has(kOfxImageEffectPropPixelDepth)) {
        props.setString(kOfxImageEffectPropPixelDepth, 0, depth);
        props.setString(kOfxImageEffectPropComponents, 0, comps);
        props.setString(kOfxImageClipPropUnmappedPixelDepth, 0, depth);
        props.setString(kOfxImageClipPropUnmappedComponents, 0, comps);
        props.setString(kOfxImageEffectPropPreMultiplication, 0,
                        img.desc().components == Components::RGBA ? kOfxImageUnPreMultiplied : kOfxImageOpaque);
    }
}
} // namespace

// A clip without the connected property, such as a descriptor's, counts as connected.
bool Clip::connected() const
{
    Lock lock(harnessMutex());
    return !props_.has(kOfxImageClipPropConnected) || props_.getInt(kOfxImageClipPropConnected) != 0;
}

void Clip::setConnected(bool on)
{
    Lock lock(harnessMutex());
    if (props_.has(kOfxImageClipPropConnected))
        props_.setInt(kOfxImageClipPropConnected, 0, on ? 1 : 0);
}

// The image answered for every time that has no image of its own; passing null clears this
// fallback but still marks the clip connected.
void Clip::setImage(std::shared_ptr<ImageBuffer> img)
{
    Lock lock(harnessMutex());
    if (img)
        describeClipImage(props_, *img);
    anyTime_ = std::move(img);
    setConnected(true);
}

// An image for exactly this time, preferred over the any-time image by imageAt.
void Clip::setImage(double time, std::shared_ptr<ImageBuffer> img)
{
    Lock lock(harnessMutex());
    if (img)
        describeClipImage(props_, *img);
    byTime_[time] = std::move(img);
    setConnected(true);
}

// An exact time match comes first, else the any-time image, which may be null.
std::shared_ptr<ImageBuffer> Clip::imageAt(double time) const
{
    Lock lock(harnessMutex());
    auto it = byTime_.find(time);
    if (it != byTime_.end())
        return it->second;
    return anyTime_;
}

// ---- Effect --------------------------------------------------------------------

Effect::Effect(Host &host, Kind kind, std::string context)
    : host_(host), kind_(kind), context_(std::move(context)),
      props_(kind == Kind::Instance ? "instance" : "descriptor"), paramSetProps_("paramset")
{
    // Instances carry project and render settings; descriptors carry what a plug-in declares while
    // describing itself.
    if (kind == Kind::Instance) {
        props_.defineString(kOfxPropType, {kOfxTypeImageEffectInstance});
        props_.defineString(kOfxImageEffectPropContext, {context_});
        props_.definePointer(kOfxPropInstanceData, {nullptr});
        props_.defineDouble(kOfxImageEffectPropProjectSize, {1920.0, 1080.0});
        props_.defineDouble(kOfxImageEffectPropProjectOffset, {0.0, 0.0});
        props_.defineDouble(kOfxImageEffectPropProjectExtent, {1920.0, 1080.0});
        props_.defineDouble(kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
        props_.defineDouble(kOfxImageEffectInstancePropEffectDuration, {100.0});
        props_.defineInt(kOfxImageEffectInstancePropSequentialRender, {0});
        props_.defineInt(kOfxImageEffectPropSupportsTiles, {1});
        props_.defineDouble(kOfxImageEffectPropFrameRate, {25.0});
        props_.defineInt(kOfxPropIsInteractive, {1});
    } else {
        props_.defineString(kOfxPropType, {kOfxTypeImageEffect});
        props_.defineString(kOfxPropLabel, {""});
        props_.defineString(kOfxPropShortLabel, {""});
        props_.defineString(kOfxPropLongLabel, {""});
        props_.defineInt(kOfxPropVersion, {}, true);
        props_.defineString(kOfxPropVersionLabel, {""});
        props_.defineString(kOfxPropPluginDescription, {""});
        props_.defineString(kOfxImageEffectPropSupportedContexts, {}, true);
        props_.defineString(kOfxImageEffectPluginPropGrouping, {""});
        props_.defineInt(kOfxImageEffectPluginPropSingleInstance, {0});
        props_.defineString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe});
        props_.defineInt(kOfxImageEffectPluginPropHostFrameThreading, {1});
        props_.definePointer(kOfxImageEffectPluginPropOverlayInteractV1, {nullptr});
        props_.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1});
        props_.defineInt(kOfxImageEffectPropSupportsTiles, {1});
        props_.defineInt(kOfxImageEffectPropTemporalClipAccess, {0});
        props_.defineString(kOfxImageEffectPropSupportedPixelDepths, {}, true);
        props_.defineInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
        props_.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
        props_.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
        props_.defineString(kOfxImageEffectPropClipPreferencesSlaveParam, {}, true);
        props_.defineString(kOfxPluginPropFilePath, {""});
        // Only a context descriptor knows its context.
        if (kind == Kind::ContextDescriptor)
            props_.defineString(kOfxImageEffectPropContext, {context_});
    }
    Lock lock(harnessMutex());
    // Registered only at the end of construction, so the suites never see a half-built effect.
    liveEffects().insert(this);
}

// Params and clips are unregistered here, before the owned objects are destroyed with the member
// vectors, so a handle the plug-in kept is refused afterwards instead of used.
Effect::~Effect()
{
    Lock lock(harnessMutex());
    for (auto &p : params_)
        liveParams().erase(p.get());
    for (auto &c : clips_)
        liveClips().erase(c.get());
    liveEffects().erase(this);
}

// Linear search by name, where the first match wins; the define calls refuse duplicates, so there
// is at most one.
Param *Effect::findParam(const std::string &name)
{
    Lock lock(harnessMutex());
    for (auto &p : params_)
        if (p->name() == name)
            return p.get();
    return nullptr;
}

Clip *Effect::findClip(const std::string &name)
{
    Lock lock(harnessMutex());
    for (auto &c : clips_)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

// Throwing forms for test code; the suites use the find forms and return a status instead.
Param &Effect::param(const std::string &name)
{
    Param *p = findParam(name);
    if (!p)
        throw std::out_of_range("no parameter " + name);
    return *p;
}

Clip &Effect::clip(const std::string &name)
{
    Clip *c = findClip(name);
    if (!c)
        throw std::out_of_range("no clip " + name);
    return *c;
}

Param &Effect::addParam(ParamKind kind, const std::string &name)
{
    Lock lock(harnessMutex());
    params_.push_back(std::make_unique<Param>(*this, kind, name));
    return *params_.back();
}

Clip &Effect::addClip(const std::string &name)
{
    Lock lock(harnessMutex());
    clips_.push_back(std::make_unique<Clip>(*this, name));
    return *clips_.back();
}

// ---- Image-effect suite -----------------------------------------------------------

namespace {

// Each suite function locks the harness mutex and resolves its handles through the registries
// before touching any object.
OfxStatus ie_getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Effect *e = effectOf(h);
    if (!e || !props)
        return kOfxStatErrBadHandle;
    *props = e->props().handle();
    return kOfxStatOK;
}

OfxStatus ie_getParamSet(OfxImageEffectHandle h, OfxParamSetHandle *paramSet)
{
    Lock lock(harnessMutex());
    Effect *e = effectOf(h);
    if (!e || !paramSet)
        return kOfxStatErrBadHandle;
    *paramSet = e->paramSetHandle();
    return kOfxStatOK;
}

// Clips may be defined only while describing in a context; a repeated name gives kOfxStatErrExists
// and keeps the first clip.
OfxStatus ie_clipDefine(OfxImageEffectHandle h, const char *name, OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Effect *e = effectOf(h);
    if (!e || e->kind() != Effect::Kind::ContextDescriptor || !name)
        return kOfxStatErrBadHandle;
    if (e->findClip(name))
        return kOfxStatErrExists;
    Clip &c = e->addClip(name);
    if (props)
        *props = c.props().handle();
    return kOfxStatOK;
}

// An unknown clip name gives kOfxStatErrUnknown, not a bad-handle status.
OfxStatus ie_clipGetHandle(OfxImageEffectHandle h, const char *name, OfxImageClipHandle *clip,
                           OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Effect *e = effectOf(h);
    if (!e || !name || !clip)
        return kOfxStatErrBadHandle;
    Clip *c = e->findClip(name);
    if (!c)
        return kOfxStatErrUnknown;
    *clip = c->handle();
    if (props)
        *props = c->props().handle();
    return kOfxStatOK;
}

OfxStatus ie_clipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Clip *c = clipOf(h);
    if (!c || !props)
        return kOfxStatErrBadHandle;
    *props = c->props().handle();
    return kOfxStatOK;
}

// Only instance clips hand out images. The test can force a failure with failFetch; a disconnected
// clip, or one with no image at this time, fails too. The requested region is not consulted, and
// the whole buffer is described.
OfxStatus ie_clipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD *, OfxPropertySetHandle *image)
{
    Lock lock(harnessMutex());
    Clip *c = clipOf(h);
    if (!c || !image || c->owner().kind() != Effect::Kind::Instance)
        return kOfxStatErrBadHandle;
    if (c->failFetch || !c->connected())
        return kOfxStatFailed;
    std::shared_ptr<ImageBuffer> buf = c->imageAt(time);
    if (!buf)
        return kOfxStatFailed;
    // Counts across all clips and hosts, so each fetch gets a new unique identifier, even for the
    // same buffer.
    static unsigned long serial = 0;
    auto img = std::make_unique<FetchedImage>();
    img->buffer = buf;
    PropertySet &p = img->props;
    const OfxRectI &b = buf->bounds();
    p.defineString(kOfxPropType, {kOfxTypeImage});
    p.defineString(kOfxImageEffectPropPixelDepth, {depthName(buf->desc().depth)});
    p.defineString(kOfxImageEffectPropComponents, {componentsName(buf->desc().components)});
    p.defineString(kOfxImageEffectPropPreMultiplication,
                   {buf->desc().components == Components::RGBA ? kOfxImageUnPreMultiplied : kOfxImageOpaque});
    p.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    p.defineDouble(kOfxImagePropPixelAspectRatio, {1.0});
    // The data pointer is the pixel at the bounds' lower-left corner, and the row bytes may be
    // negative, as the image layouts allow.
    p.definePointer(kOfxImagePropData, {buf->data()});
    p.defineInt(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2});
    p.defineInt(kOfxImagePropRegionOfDefinition, {b.x1, b.y1, b.x2, b.y2});
    p.defineInt(kOfxImagePropRowBytes, {buf->rowBytes()});
    p.defineString(kOfxImagePropField, {kOfxImageFieldNone});
    p.defineString(kOfxImagePropUniqueIdentifier, {c->name() + "#" + std::to_string(++serial)});
    // A test hook may change the properties after they are filled and before the plug-in sees
    // them.
    if (c->imagePropsHook)
        c->imagePropsHook(p);
    *image = p.handle();
    PropertySet *key = &img->props;
    // The map now owns the fetched image; outstandingImages counts the entries left in it.
    fetchedImages()[key] = std::move(img);
    return kOfxStatOK;
}

// A handle not in the map, including one already released, gives a bad-handle status.
OfxStatus ie_clipReleaseImage(OfxPropertySetHandle image)
{
    Lock lock(harnessMutex());
    auto it = fetchedImages().find(reinterpret_cast<PropertySet *>(image));
    if (it == fetchedImages().end())
        return kOfxStatErrBadHandle;
    fetchedImages().erase(it);
    return kOfxStatOK;
}

// Answers from the buffer's bounds at that time, for a clip of any kind, without checking whether
// it is connected.
OfxStatus ie_clipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime time, OfxRectD *bounds)
{
    Lock lock(harnessMutex());
    Clip *c = clipOf(h);
    if (!c || !bounds)
        return kOfxStatErrBadHandle;
    auto buf = c->imageAt(time);
    if (!buf)
        return kOfxStatFailed;
    const OfxRectI &b = buf->bounds();
    *bounds = OfxRectD{double(b.x1), double(b.y1), double(b.x2), double(b.y2)};
    return kOfxStatOK;
}

// The host's abort flag, or 0 for an unknown effect.
int ie_abort(OfxImageEffectHandle h)
{
    Lock lock(harnessMutex());
    Effect *e = effectOf(h);
    return e ? e->host().abortFlag.load() : 0;
}

// Allocates before taking the lock; a request for zero bytes gets one, so the locked pointer is
// never null. The effect handle is not used.
OfxStatus ie_imageMemoryAlloc(OfxImageEffectHandle, size_t nBytes, OfxImageMemoryHandle *mem)
{
    if (!mem)
        return kOfxStatErrBadHandle;
    auto m = std::make_unique<ImageMemory>();
    try {
        m->bytes.assign(nBytes ? nBytes : 1, 0);
    } catch (const std::bad_alloc &) {
        return kOfxStatErrMemory;
    }
    Lock lock(harnessMutex());
    void *key = m.get();
    imageMemories()[key] = std::move(m);
    *mem = reinterpret_cast<OfxImageMemoryHandle>(key);
    return kOfxStatOK;
}

// An unknown or already freed handle is refused.
OfxStatus ie_imageMemoryFree(OfxImageMemoryHandle mem)
{
    Lock lock(harnessMutex());
    return imageMemories().erase(reinterpret_cast<void *>(mem)) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus ie_imageMemoryLock(OfxImageMemoryHandle mem, void **ptr)
{
    Lock lock(harnessMutex());
    auto it = imageMemories().find(reinterpret_cast<void *>(mem));
    if (it == imageMemories().end() || !ptr)
        return kOfxStatErrBadHandle;
    ++it->second->locks;
    *ptr = it->second->bytes.data();
    return kOfxStatOK;
}

// An unlock without a matching lock is refused, so the count never drops below zero.
OfxStatus ie_imageMemoryUnlock(OfxImageMemoryHandle mem)
{
    Lock lock(harnessMutex());
    auto it = imageMemories().find(reinterpret_cast<void *>(mem));
    if (it == imageMemories().end() || it->second->locks == 0)
        return kOfxStatErrBadHandle;
    --it->second->locks;
    return kOfxStatOK;
}

// The order follows the function-pointer fields of the suite structure.
const OfxImageEffectSuiteV1 kImageEffectSuite = {
    ie_getPropertySet,   ie_getParamSet,         ie_clipDefine,
    ie_clipGetHandle,    ie_clipGetPropertySet,  ie_clipGetImage,
    ie_clipReleaseImage, ie_clipGetRegionOfDefinition, ie_abort,
    ie_imageMemoryAlloc, ie_imageMemoryFree,     ie_imageMemoryLock,
    ie_imageMemoryUnlock,
};

// ---- Parameter suite -------------------------------------------------------------

OfxStatus pa_paramDefine(OfxParamSetHandle set, const char *type, const char *name, OfxPropertySetHandle *props)
{
    // Parameters are defined only on descriptors of either kind, never on instances; an unknown
    // type string gives kOfxStatErrUnknown and a repeated name kOfxStatErrExists.
    Lock lock(harnessMutex());
    Effect *e = effectOfParamSet(set);
    if (!e || e->kind() == Effect::Kind::Instance || !type || !name)
        return kOfxStatErrBadHandle;
    const ParamKind *kind = paramKindFromType(type);
    if (!kind)
        return kOfxStatErrUnknown;
    if (e->findParam(name))
        return kOfxStatErrExists;
    Param &p = e->addParam(*kind, name);
    if (props)
        *props = p.props().handle();
    return kOfxStatOK;
}

OfxStatus pa_paramGetHandle(OfxParamSetHandle set, const char *name, OfxParamHandle *param,
                            OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Effect *e = effectOfParamSet(set);
    if (!e || !name || !param)
        return kOfxStatErrBadHandle;
    Param *p = e->findParam(name);
    if (!p)
        return kOfxStatErrUnknown;
    *param = p->handle();
    if (props)
        *props = p->props().handle();
    return kOfxStatOK;
}

// The parameter set's own properties, apart from those of the effect.
OfxStatus pa_paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Effect *e = effectOfParamSet(set);
    if (!e || !props)
        return kOfxStatErrBadHandle;
    *props = e->paramSetProps().handle();
    return kOfxStatOK;
}

OfxStatus pa_paramGetPropertySet(OfxParamHandle h, OfxPropertySetHandle *props)
{
    Lock lock(harnessMutex());
    Param *p = paramOf(h);
    if (!p || !props)
        return kOfxStatErrBadHandle;
    *props = p->props().handle();
    return kOfxStatOK;
}

// A parameter whose value a plug-in may read or write through the suite.
Param *valueParam(OfxParamHandle h)
{
    // Refuses unknown handles, kinds without a value and parameters of descriptors.
    Param *p = paramOf(h);
    if (!p || !hasValue(p->kind()) || p->owner().kind() != Effect::Kind::Instance)
        return nullptr;
    return p;
}

// Writes a value to the caller's pointers: int* or double* per component,
// or const char** for a string parameter.
void storeValue(Param &p, const std::vector<double> &v, va_list ap)
{
    // Takes one pointer argument for each component, in order: int* for integer kinds and double*
    // for the others; a null pointer is skipped but still consumed. Example: an RGB read takes
    // three double*.
    if (p.kind() == ParamKind::String) {
        const char **out = va_arg(ap, const char **);
        if (out) {
            // Valid until this thread's next string read.
            static thread_local std::string holder;
            holder = p.text();
            *out = holder.c_str();
        }
        return;
    }
    for (int i = 0; i < componentsOf(p.kind()); ++i) {
        if (isIntValued(p.kind())) {
            int *out = va_arg(ap, int *);
            if (out)
                *out = static_cast<int>(v[i]);
        } else {
            double *out = va_arg(ap, double *);
            if (out)
                *out = v[i];
        }
    }
}

std::vector<double> readValue(Param &p, va_list ap, std::string *text)
{
    // Integer kinds are read as int and the others as double, as C passes variadic arguments; a
    // null string pointer becomes empty text.
    std::vector<double> v;
    if (p.kind() == ParamKind::String) {
        const char *s = va_arg(ap, const char *);
        *text = s ? s : "";
        return v;
    }
    for (int i = 0; i < componentsOf(p.kind()); ++i)
        v.push_back(isIntValued(p.kind()) ? double(va_arg(ap, int)) : va_arg(ap, double));
    return v;
}

OfxStatus pa_paramGetValue(OfxParamHandle h, ...)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p)
        return kOfxStatErrBadHandle;
    // failReads is a test switch that makes reads fail without touching the output pointers.
    if (p->failReads)
        return kOfxStatFailed;
    // Read at the owning instance's current time.
    const auto v = p->value();
    va_list ap;
    va_start(ap, h);
    storeValue(*p, v, ap);
    va_end(ap);
    return kOfxStatOK;
}

OfxStatus pa_paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p)
        return kOfxStatErrBadHandle;
    if (p->failReads)
        return kOfxStatFailed;
    // Read at the time the plug-in asked for, whatever the instance's current time.
    const auto v = p->valueAt(time);
    va_list ap;
    va_start(ap, time);
    storeValue(*p, v, ap);
    va_end(ap);
    return kOfxStatOK;
}

// Derivative and integral are offered only for these kinds; integer and string parameters get a
// bad-handle status.
bool isDoubleValued(ParamKind k)
{
    return k == ParamKind::Double || k == ParamKind::Double2D || k == ParamKind::RGB || k == ParamKind::RGBA;
}

OfxStatus pa_paramGetDerivative(OfxParamHandle h, OfxTime time, ...)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p || !isDoubleValued(p->kind()))
        return kOfxStatErrBadHandle;
    std::vector<double> d;
    p->derivative(time, d);
    va_list ap;
    va_start(ap, time);
    storeValue(*p, d, ap);
    va_end(ap);
    return kOfxStatOK;
}

OfxStatus pa_paramGetIntegral(OfxParamHandle h, OfxTime time1, OfxTime time2, ...)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p || !isDoubleValued(p->kind()))
        return kOfxStatErrBadHandle;
    std::vector<double> d;
    p->integral(time1, time2, d);
    va_list ap;
    va_start(ap, time2);
    storeValue(*p, d, ap);
    va_end(ap);
    return kOfxStatOK;
}

// A choice value must index an existing option: with three options, 0 to 2 pass, while 3 or −1
// give kOfxStatErrValue. No other kind is range-checked.
OfxStatus checkWritable(Param &p, const std::vector<double> &v)
{
    if (p.kind() == ParamKind::Choice) {
        const int n = p.props().dimension(kOfxParamPropChoiceOption);
        if (v[0] < 0 || v[0] >= n)
            return kOfxStatErrValue;
    }
    return kOfxStatOK;
}

// Any non-zero boolean is stored as 1, so 5 becomes 1.
std::vector<double> normalised(Param &p, std::vector<double> v)
{
    if (p.kind() == ParamKind::Boolean)
        v[0] = v[0] != 0 ? 1 : 0;
    return v;
}

// Only writes to instances notify. The host's setting picks how: not at all, queued until the
// outermost action returns, gathered until the outermost edit bracket ends, or reported at once.
void notifyWrite(Param &p)
{
    Effect &owner = p.owner();
    if (owner.kind() != Effect::Kind::Instance)
        return;
    auto &inst = static_cast<Instance &>(owner);
    switch (owner.host().editNotification) {
    case PluginEditNotification::None:
        break;
    case PluginEditNotification::Deferred:
        inst.queuePluginEdit(p.name());
        break;
    case PluginEditNotification::AtEditEnd:
        // Outside an open edit bracket this mode reports at once.
        if (inst.addToEditBlock(p.name()))
            break;
        inst.reportPluginEdits({p.name()});
        break;
    case PluginEditNotification::Synchronous:
        inst.reportPluginEdits({p.name()});
        break;
    }
}

// A null time writes the static value, or the key at the current time once the parameter is
// animated; otherwise it writes a key at *time. A value the check refuses returns before anything
// is written, recorded or notified.
OfxStatus writeValue(Param &p, const std::vector<double> &v, const std::string &text, const double *time)
{
    {
        Lock lock(harnessMutex());
        if (p.kind() == ParamKind::String) {
            p.setText(text);
        } else {
            const OfxStatus st = checkWritable(p, v);
            if (st != kOfxStatOK)
                return st;
            if (time)
                p.setKey(*time, normalised(p, v));
            else
                p.setValue(normalised(p, v));
        }
        // Recorded for strings as well, inside the lock together with the write.
        p.notePluginWrite();
    }
    notifyWrite(p); // outside the lock: it may call into the plug-in
    return kOfxStatOK;
}

OfxStatus pa_paramSetValue(OfxParamHandle h, ...)
{
    Param *p;
    std::vector<double> v;
    std::string text;
    {
        // The arguments are read under the lock while the handle is checked; writeValue then takes
        // the lock again for the write itself.
        Lock lock(harnessMutex());
        p = valueParam(h);
        if (!p)
            return kOfxStatErrBadHandle;
        va_list ap;
        va_start(ap, h);
        v = readValue(*p, ap, &text);
        va_end(ap);
    }
    return writeValue(*p, v, text, nullptr);
}

OfxStatus pa_paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...)
{
    Param *p;
    std::vector<double> v;
    std::string text;
    {
        // Same as a plain set, except that the value becomes a key at the given time.
        Lock lock(harnessMutex());
        p = valueParam(h);
        if (!p)
            return kOfxStatErrBadHandle;
        va_list ap;
        va_start(ap, time);
        v = readValue(*p, ap, &text);
        va_end(ap);
    }
    return writeValue(*p, v, text, &time);
}

OfxStatus pa_paramGetNumKeys(OfxParamHandle h, unsigned int *n)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p || !n)
        return kOfxStatErrBadHandle;
    *n = static_cast<unsigned int>(p->keys().size());
    return kOfxStatOK;
}

// nth counts keys in time order; an index past the last gives kOfxStatErrBadIndex.
OfxStatus pa_paramGetKeyTime(OfxParamHandle h, unsigned int nth, OfxTime *time)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p || !time)
        return kOfxStatErrBadHandle;
    if (nth >= p->keys().size())
        return kOfxStatErrBadIndex;
    *time = std::next(p->keys().begin(), nth)->first;
    return kOfxStatOK;
}

// Direction 0 wants a key exactly at the time, a negative one the last key before it and a
// positive one the first key after it; none gives kOfxStatFailed. Example: keys at 0, 10 and 20
// with time 10 give 1, 0 and 2 for directions 0, −1 and +1.
OfxStatus pa_paramGetKeyIndex(OfxParamHandle h, OfxTime time, int direction, int *index)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p || !index)
        return kOfxStatErrBadHandle;
    const auto &keys = p->keys();
    int i = 0, found = -1;
    for (const auto &k : keys) {
        if (direction == 0 && k.first == time)
            found = i;
        else if (direction < 0 && k.first < time)
            found = i;
        else if (direction > 0 && k.first > time && found < 0)
            found = i;
        ++i;
    }
    if (found < 0)
        return kOfxStatFailed;
    *index = found;
    return kOfxStatOK;
}

OfxStatus pa_paramDeleteKey(OfxParamHandle h, OfxTime time)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p)
        return kOfxStatErrBadHandle;
    // Only a key at exactly this time is removed; anything else gives kOfxStatErrBadIndex.
    return p->mutableKeys().erase(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus pa_paramDeleteAllKeys(OfxParamHandle h)
{
    Lock lock(harnessMutex());
    Param *p = valueParam(h);
    if (!p)
        return kOfxStatErrBadHandle;
    if (!p->keys().empty()) {
        // The value at the owner's current time becomes the static value, so removing the curve
        // does not bring back an older static value.
        p->staticValue() = p->value();
        p->clearKeys();
    }
    return kOfxStatOK;
}

// Kinds must match. Strings copy their text and unanimated sources their static value. Otherwise
// each source key inside the frame range, ends included and all keys when the range is null, is
// added at its time plus dstOffset; it replaces a destination key at the same time, and the
// destination's other keys stay.
OfxStatus pa_paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime dstOffset, const OfxRangeD *frameRange)
{
    Lock lock(harnessMutex());
    Param *dst = valueParam(to);
    Param *src = valueParam(from);
    if (!dst || !src)
        return kOfxStatErrBadHandle;
    if (dst->kind() != src->kind())
        return kOfxStatErrValue;
    if (src->kind() == ParamKind::String) {
        dst->setText(src->text());
        return kOfxStatOK;
    }
    if (src->keys().empty()) {
        dst->staticValue() = src->staticValue();
        return kOfxStatOK;
    }
    for (const auto &k : src->keys())
        if (!frameRange || (k.first >= frameRange->min && k.first <= frameRange->max))
            dst->mutableKeys()[k.first + dstOffset] = k.second;
    return kOfxStatOK;
}

// Brackets nest by a counter, and each begin and end is logged, a null name as empty.
OfxStatus pa_paramEditBegin(OfxParamSetHandle set, const char *name)
{
    Lock lock(harnessMutex());
    Effect *e = effectOfParamSet(set);
    if (!e)
        return kOfxStatErrBadHandle;
    ++e->editDepth;
    e->editLog.push_back(std::string("begin:") + (name ? name : ""));
    return kOfxStatOK;
}

// An end without a begin fails. Only the outermost end on an instance collects the parameters
// written inside the bracket.
OfxStatus pa_paramEditEnd(OfxParamSetHandle set)
{
    Instance *inst = nullptr;
    std::vector<std::string> block;
    {
        Lock lock(harnessMutex());
        Effect *e = effectOfParamSet(set);
        if (!e)
            return kOfxStatErrBadHandle;
        if (e->editDepth == 0)
            return kOfxStatFailed;
        --e->editDepth;
        e->editLog.push_back("end");
        if (e->editDepth == 0 && e->kind() == Effect::Kind::Instance) {
            inst = static_cast<Instance *>(e);
            block = inst->takeEditBlock();
        }
    }
    // Outside the lock: the notices call into the plug-in.
    if (!block.empty())
        inst->reportPluginEdits(block);
    return kOfxStatOK;
}

const OfxParameterSuiteV1 kParameterSuite = {
    pa_paramDefine,      pa_paramGetHandle,      pa_paramSetGetPropertySet, pa_paramGetPropertySet,
    pa_paramGetValue,    pa_paramGetValueAtTime, pa_paramGetDerivative,     pa_paramGetIntegral,
    pa_paramSetValue,    pa_paramSetValueAtTime, pa_paramGetNumKeys,        pa_paramGetKeyTime,
    pa_paramGetKeyIndex, pa_paramDeleteKey,      pa_paramDeleteAllKeys,     pa_paramCopy,
    pa_paramEditBegin,   pa_paramEditEnd,
};

// ---- Message suite -------------------------------------------------------------------

// A message as the suite's calls give it, its text formatted.
MessageRecord messageOf(void *handle, const char *type, const char *id, const char *format, va_list ap)
{
    MessageRecord r;
    r.handle = handle;
    r.type = type ? type : "";
    r.id = id ? id : "";
    // Text longer than the 4095 characters the buffer holds is cut off; a null format leaves the
    // text empty.
    if (format) {
        char buf[4096];
        std::vsnprintf(buf, sizeof buf, format, ap);
        r.text = buf;
    }
    return r;
}

// `f`'s answer with the host the suites serve, under the harness's lock;
// kOfxStatFailed when there is none.
template <class F> OfxStatus onActiveHost(F f)
{
    Lock lock(harnessMutex());
    Host *host = activeHost();
    return host ? f(*host) : kOfxStatFailed;
}

// Every message is recorded on the active host; a question is answered with the host's
// questionReply, any other type with kOfxStatOK.
OfxStatus me_message(void *handle, const char *type, const char *id, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const MessageRecord r = messageOf(handle, type, id, format, ap);
    va_end(ap);
    return onActiveHost([&](Host &host) {
        host.recordMessage(r);
        return r.type == kOfxMessageQuestion ? host.questionReply : kOfxStatOK;
    });
}

// A message that stays is an error, a warning or a plain message.
OfxStatus me_setPersistentMessage(void *handle, const char *type, const char *id, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const MessageRecord r = messageOf(handle, type, id, format, ap);
    va_end(ap);
    // Any other type, a question included, is refused without being recorded.
    if (r.type != kOfxMessageError && r.type != kOfxMessageWarning && r.type != kOfxMessageMessage)
        return kOfxStatFailed;
    return onActiveHost([&](Host &host) {
        host.setPersistentMessage(r);
        return kOfxStatOK;
    });
}

// Removes the message that stood on this handle, if any; without an active host it fails.
OfxStatus me_clearPersistentMessage(void *handle)
{
    return onActiveHost([&](Host &host) {
        host.clearPersistentMessage(handle);
        return kOfxStatOK;
    });
}

// One table for both versions: version 2 begins as version 1 does.
const OfxMessageSuiteV2 kMessageSuite = {me_message, me_setPersistentMessage, me_clearPersistentMessage};

// ---- Memory suite ----------------------------------------------------------------------

OfxStatus mem_alloc(void *, size_t n, void **out)
{
    // A request for zero bytes still gets a distinct block, so the pointer can be registered and
    // freed.
    if (!out)
        return kOfxStatErrBadHandle;
    void *p = std::malloc(n ? n : 1);
    if (!p)
        return kOfxStatErrMemory;
    Lock lock(harnessMutex());
    memoryBlocks().insert(p);
    *out = p;
    return kOfxStatOK;
}

// Only pointers from mem_alloc are freed; anything else gets a bad-handle status and stays
// untouched.
OfxStatus mem_free(void *p)
{
    Lock lock(harnessMutex());
    if (!memoryBlocks().erase(p))
        return kOfxStatErrBadHandle;
    std::free(p);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemorySuite = {mem_alloc, mem_free};

// ---- Multi-thread suite ------------------------------------------------------------------

thread_local int tSpawnedIndex = -1;

// The calling thread only waits: all nThreads calls run on new threads, each finding its index
// through tSpawnedIndex. A call from a spawned thread is refused, and 0 threads means 1. If a
// thread cannot be started, those already started are joined and the call fails.
OfxStatus mt_multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void *arg)
{
    if (!func)
        return kOfxStatFailed;
    if (tSpawnedIndex >= 0)
        return kOfxStatErrExists; // no recursion
    if (nThreads == 0)
        nThreads = 1;
    std::vector<std::thread> threads;
    try {
        for (unsigned int i = 0; i < nThreads; ++i)
            threads.emplace_back([=] {
                tSpawnedIndex = static_cast<int>(i);
                func(i, nThreads, arg);
                tSpawnedIndex = -1;
            });
    } catch (...) {
        for (auto &t : threads)
            t.join();
        return kOfxStatFailed;
    }
    for (auto &t : threads)
        t.join();
    return kOfxStatOK;
}

// hardware_concurrency may report 0 when the count is unknown; one CPU is reported then.
OfxStatus mt_numCPUs(unsigned int *n)
{
    if (!n)
        return kOfxStatErrBadHandle;
    const unsigned int hc = std::thread::hardware_concurrency();
    *n = hc ? hc : 1;
    return kOfxStatOK;
}

// Gives 0 on a thread that multiThread did not spawn.
OfxStatus mt_index(unsigned int *i)
{
    if (!i)
        return kOfxStatErrBadHandle;
    *i = tSpawnedIndex >= 0 ? static_cast<unsigned int>(tSpawnedIndex) : 0;
    return kOfxStatOK;
}

int mt_isSpawned()
{
    return tSpawnedIndex >= 0;
}

std::set<std::recursive_mutex *> &liveMutexes()
{
    static std::set<std::recursive_mutex *> s;
    return s;
}

// Only the lookup holds the harness mutex; the plug-in's own lock is taken after it is released,
// so a thread waiting on a plug-in mutex does not block every suite call.
std::recursive_mutex *mutexOf(OfxMutexHandle h)
{
    Lock lock(harnessMutex());
    auto *m = reinterpret_cast<std::recursive_mutex *>(h);
    return liveMutexes().count(m) ? m : nullptr;
}

// lockCount pre-locks on the creating thread; being recursive, the mutex can be locked again by
// that same thread.
OfxStatus mt_mutexCreate(OfxMutexHandle *out, int lockCount)
{
    if (!out)
        return kOfxStatErrBadHandle;
    auto *m = new std::recursive_mutex;
    for (int i = 0; i < lockCount; ++i)
        m->lock();
    Lock lock(harnessMutex());
    liveMutexes().insert(m);
    *out = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

// Removed from the registry before it is deleted, so a later call with the same handle is refused.
OfxStatus mt_mutexDestroy(const OfxMutexHandle h)
{
    Lock lock(harnessMutex());
    auto *m = reinterpret_cast<std::recursive_mutex *>(h);
    if (!liveMutexes().erase(m))
        return kOfxStatErrBadHandle;
    delete m;
    return kOfxStatOK;
}

OfxStatus mt_mutexLock(const OfxMutexHandle h)
{
    std::recursive_mutex *m = mutexOf(h);
    if (!m)
        return kOfxStatErrBadHandle;
    m->lock();
    return kOfxStatOK;
}

OfxStatus mt_mutexUnLock(const OfxMutexHandle h)
{
    std::recursive_mutex *m = mutexOf(h);
    if (!m)
        return kOfxStatErrBadHandle;
    m->unlock();
    return kOfxStatOK;
}

OfxStatus mt_mutexTryLock(const OfxMutexHandle h)
{
    std::recursive_mutex *m = mutexOf(h);
    if (!m)
        return kOfxStatErrBadHandle;
    return m->try_lock() ? kOfxStatOK : kOfxStatFailed;
}

const OfxMultiThreadSuiteV1 kMultiThreadSuite = {
    mt_multiThread, mt_numCPUs,    mt_index,      mt_isSpawned,   mt_mutexCreate,
    mt_mutexDestroy, mt_mutexLock, mt_mutexUnLock, mt_mutexTryLock,
};

// ---- Interact suite ------------------------------------------------------------------------
// This host opens no viewers or custom parameter panels, so no interact
// handle is ever valid.

OfxStatus in_swap(OfxInteractHandle)
{
    return kOfxStatErrBadHandle;
}
OfxStatus in_redraw(OfxInteractHandle)
{
    return kOfxStatErrBadHandle;
}
OfxStatus in_props(OfxInteractHandle, OfxPropertySetHandle *)
{
    return kOfxStatErrBadHandle;
}

const OfxInteractSuiteV1 kInteractSuite = {in_swap, in_redraw, in_props};

// The plug-in passes the host property set it was given through setHost; that set identifies the
// host whose suites are returned.
const void *hostFetchSuite(OfxPropertySetHandle hostProps, const char *name, int version)
{
    Host *host = Host::fromHostProps(hostProps);
    return host ? host->fetchSuite(name, version) : nullptr;
}

} // namespace

// ---- Instance ------------------------------------------------------------------------

Instance::Instance(Plugin &plugin, Effect &ctx)
    : Effect(plugin.host(), Kind::Instance, ctx.context()), plugin_(plugin)
{
    // Each clip and parameter of the context descriptor is recreated by name and kind and then
    // copies its descriptor's properties and default; the tiles flag comes over from the
    // descriptor too.
    Lock lock(harnessMutex());
    for (auto &c : ctx.clips())
        addClip(c->name()).instantiateFrom(*c);
    for (auto &p : ctx.params())
        addParam(p->kind(), p->name()).instantiateFrom(*p);
    props().setInt(kOfxImageEffectPropSupportsTiles, 0, ctx.props().getInt(kOfxImageEffectPropSupportsTiles));
}

Instance::~Instance() = default;

namespace {
void defineRenderScale(PropertySet &in)
{
    // The harness always renders at full resolution.
    in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
}
} // namespace

// Renders the given window at time t in a single unfielded call that is neither sequential nor
// interactive.
OfxStatus Instance::render(double t, const OfxRectI &window)
{
    PropertySet in("render args");
    in.defineDouble(kOfxPropTime, {t});
    in.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    in.defineInt(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
    defineRenderScale(in);
    in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {0});
    in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {0});
    return plugin_.action(kOfxImageEffectActionRender, handle(), &in, nullptr);
}

namespace {

// Clip-preference and region-of-interest arguments name one property for each clip: one of these
// prefixes followed by the clip name.
const char *const kClipComponentsPrefix = "OfxImageClipPropComponents_";
const char *const kClipDepthPrefix = "OfxImageClipPropDepth_";
const char *const kClipParPrefix = "OfxImageClipPropPAR_";
const char *const kClipRoiPrefix = "OfxImageClipPropRoI_";

bool isOutput(const Clip &c)
{
    return c.name() == kOfxImageEffectOutputClipName;
}

// Half-open rectangles: zero width or height counts as empty, and so does an inverted one.
bool emptyRect(const OfxRectI &r)
{
    return r.x2 <= r.x1 || r.y2 <= r.y1;
}

OfxRectD toRectD(const OfxRectI &r)
{
    return OfxRectD{double(r.x1), double(r.y1), double(r.x2), double(r.y2)};
}

// The window cut to a region, whole pixels that the region touches.
OfxRectI cutTo(const OfxRectI &w, const OfxRectD &r)
{
    // Region edges are clamped to the int range before rounding outward. Example: window
    // 0,0,100,100 and region −0.5,10.2,50.5,200 give 0,10,51,100; an empty result becomes all
    // zeros.
    OfxRectI out{std::max(w.x1, int(std::floor(std::max(r.x1, double(INT_MIN))))),
                 std::max(w.y1, int(std::floor(std::max(r.y1, double(INT_MIN))))),
                 std::min(w.x2, int(std::ceil(std::min(r.x2, double(INT_MAX))))),
                 std::min(w.y2, int(std::ceil(std::min(r.y2, double(INT_MAX)))))};
    if (emptyRect(out))
        out = OfxRectI{0, 0, 0, 0};
    return out;
}

// Component values from one image into another over a window, scaled
// between depths; an output alpha without a source alpha is opaque.
void copyWindow(const ImageBuffer &from, ImageBuffer &to, const OfxRectI &w)
{
    // Example: Byte to Float scales by 1/255, so 255 becomes 1.0. RGB into RGBA writes alpha as
    // the target's maximum, and RGBA into RGB drops alpha. Only pixels inside the window and both
    // images' bounds are written.
    const int fromN = componentCount(from.desc().components), toN = componentCount(to.desc().components);
    const double scale = depthMax(to.desc().depth) / depthMax(from.desc().depth);
    const OfxRectI a = from.bounds(), b = to.bounds();
    for (int y = std::max({w.y1, a.y1, b.y1}); y < std::min({w.y2, a.y2, b.y2}); ++y)
        for (int x = std::max({w.x1, a.x1, b.x1}); x < std::min({w.x2, a.x2, b.x2}); ++x)
            for (int c = 0; c < toN; ++c)
                to.set(x, y, c, c < fromN ? from.get(x, y, c) * scale : depthMax(to.desc().depth));
}

} // namespace

// kOfxStatReplyDefault asks for the host's default behaviour, which counts as success for every
// action except render.
bool actionSucceeded(const std::string &action, OfxStatus status)
{
    if (status == kOfxStatOK)
        return true;
    return status == kOfxStatReplyDefault && action != kOfxImageEffectActionRender;
}

// Fills the out arguments with what the host would choose: each clip's current components (or the
// first it supports when it has none), its depth, a pixel aspect of 1, and the output's
// premultiplication. The plug-in may change them. On kOfxStatOK the answers are written back into
// the clips' properties; on kOfxStatReplyDefault they are kept only in clipPreferences_.
OfxStatus Instance::getClipPreferences()
{
    PropertySet out("clip preferences args");
    for (auto &c : clips()) {
        const std::vector<std::string> supported = c->props().strings(kOfxImageEffectPropSupportedComponents);
        std::string comps = c->props().has(kOfxImageEffectPropComponents)
                                ? c->props().getString(kOfxImageEffectPropComponents)
                                : kOfxImageComponentNone;
        if (comps == kOfxImageComponentNone && !supported.empty())
            comps = supported.front();
        std::string depth = c->props().has(kOfxImageEffectPropPixelDepth)
                                ? c->props().getString(kOfxImageEffectPropPixelDepth)
                                : kOfxBitDepthNone;
        out.defineString(kClipComponentsPrefix + c->name(), {comps});
        out.defineString(kClipDepthPrefix + c->name(), {depth});
        out.defineDouble(kClipParPrefix + c->name(), {1.0});
    }
    Clip *output = findClip(kOfxImageEffectOutputClipName);
    out.defineString(kOfxImageEffectPropPreMultiplication,
                     {output && output->props().has(kOfxImageEffectPropPreMultiplication)
                          ? output->props().getString(kOfxImageEffectPropPreMultiplication)
                          : kOfxImageOpaque});
    out.defineString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
    out.defineDouble(kOfxImageEffectPropFrameRate, {props().getDouble(kOfxImageEffectPropFrameRate)});
    out.defineInt(kOfxImageClipPropContinuousSamples, {0});
    out.defineInt(kOfxImageEffectFrameVarying, {0});
    const OfxStatus st = plugin_.action(kOfxImageEffectActionGetClipPreferences, handle(), nullptr, &out);
    if (!actionSucceeded(kOfxImageEffectActionGetClipPreferences, st))
        return st;
    Lock lock(harnessMutex());
    // Kept for tests whichever kind of success it was.
    clipPreferences_.copyFrom(out);
    if (st == kOfxStatOK) {
        // What the plug-in prefers becomes what the clips say they deliver.
        for (auto &c : clips()) {
            PropertySet &p = c->props();
            if (p.has(kOfxImageEffectPropComponents))
                p.setString(kOfxImageEffectPropComponents, 0, out.getString(kClipComponentsPrefix + c->name()));
            if (p.has(kOfxImageEffectPropPixelDepth))
                p.setString(kOfxImageEffectPropPixelDepth, 0, out.getString(kClipDepthPrefix + c->name()));
            if (p.has(kOfxImagePropPixelAspectRatio))
                p.setDouble(kOfxImagePropPixelAspectRatio, 0, out.getDouble(kClipParPrefix + c->name()));
        }
        if (output && output->props().has(kOfxImageEffectPropPreMultiplication))
            output->props().setString(kOfxImageEffectPropPreMultiplication, 0,
                                      out.getString(kOfxImageEffectPropPreMultiplication));
    }
    return st;
}

// Asks the plug-in in turn for the region of definition, the regions of interest and whether the
// frame is an identity, then renders; a failing action ends the frame with its status in
// frame.status.
OfxStatus Instance::renderOne(double t, const OfxRectI &window, FrameRecord &frame)
{
    frame = FrameRecord();
    frame.time = t;
    std::vector<Clip *> inputs;
    for (auto &c : clips())
        if (!isOutput(*c) && c->connected())
            inputs.push_back(c.get());

    // The default region of definition: all that the connected inputs
    // cover, else the output image, else the window.
    OfxRectD rod{0, 0, 0, 0};
    bool any = false;
    // Example: inputs with bounds 0,0,100,100 and 50,50,200,80 give 0,0,200,100.
    for (Clip *c : inputs)
        if (auto img = c->imageAt(t)) {
            const OfxRectD b = toRectD(img->bounds());
            rod = any ? OfxRectD{std::min(rod.x1, b.x1), std::min(rod.y1, b.y1), std::max(rod.x2, b.x2),
                                 std::max(rod.y2, b.y2)}
                      : b;
            any = true;
        }
    Clip *output = findClip(kOfxImageEffectOutputClipName);
    std::shared_ptr<ImageBuffer> outImage = output ? output->imageAt(t) : nullptr;
    if (!any)
        rod = toRectD(outImage ? outImage->bounds() : window);

    PropertySet rodIn("region of definition args"), rodOut("region of definition answer");
    rodIn.defineDouble(kOfxPropTime, {t});
    rodIn.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    // Preset with the default, so a plug-in answering kOfxStatReplyDefault leaves the default in
    // place.
    rodOut.defineDouble(kOfxImageEffectPropRegionOfDefinition, {rod.x1, rod.y1, rod.x2, rod.y2});
    OfxStatus st = plugin_.action(kOfxImageEffectActionGetRegionOfDefinition, handle(), &rodIn, &rodOut);
    if (!actionSucceeded(kOfxImageEffectActionGetRegionOfDefinition, st))
        return frame.status = st;
    const std::vector<double> r = rodOut.doubles(kOfxImageEffectPropRegionOfDefinition);
    frame.regionOfDefinition = OfxRectD{r[0], r[1], r[2], r[3]};
    frame.renderWindow = cutTo(window, frame.regionOfDefinition);
    // A window outside the region of definition leaves nothing to render: the frame succeeds
    // without a render call.
    if (emptyRect(frame.renderWindow))
        return frame.status = kOfxStatOK;

    PropertySet roiIn("regions of interest args"), roiOut("regions of interest answer");
    const OfxRectD w = toRectD(frame.renderWindow);
    roiIn.defineDouble(kOfxPropTime, {t});
    roiIn.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    roiIn.defineDouble(kOfxImageEffectPropRegionOfInterest, {w.x1, w.y1, w.x2, w.y2});
    // Each input's region of interest defaults to the render window.
    for (Clip *c : inputs)
        roiOut.defineDouble(kClipRoiPrefix + c->name(), {w.x1, w.y1, w.x2, w.y2});
    st = plugin_.action(kOfxImageEffectActionGetRegionsOfInterest, handle(), &roiIn, &roiOut);
    if (!actionSucceeded(kOfxImageEffectActionGetRegionsOfInterest, st))
        return frame.status = st;
    for (Clip *c : inputs) {
        const std::vector<double> q = roiOut.doubles(kClipRoiPrefix + c->name());
        frame.regionsOfInterest[c->name()] = OfxRectD{q[0], q[1], q[2], q[3]};
    }

    PropertySet idIn("is identity args"), idOut("is identity answer");
    const OfxRectI &rw = frame.renderWindow;
    idIn.defineDouble(kOfxPropTime, {t});
    idIn.defineString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    idIn.defineInt(kOfxImageEffectPropRenderWindow, {rw.x1, rw.y1, rw.x2, rw.y2});
    idIn.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    idOut.defineString(kOfxPropName, {""});
    idOut.defineDouble(kOfxPropTime, {t});
    st = plugin_.action(kOfxImageEffectActionIsIdentity, handle(), &idIn, &idOut);
    if (!actionSucceeded(kOfxImageEffectActionIsIdentity, st))
        return frame.status = st;
    // kOfxStatOK from the identity action makes the frame a copy, while kOfxStatReplyDefault falls
    // through to render.
    if (st == kOfxStatOK) {
        // The output is the named input at the named time.
        frame.identity = true;
        frame.identityClip = idOut.getString(kOfxPropName);
        frame.identityTime = idOut.getDouble(kOfxPropTime);
        Clip *from = findClip(frame.identityClip);
        std::shared_ptr<ImageBuffer> src = from && !isOutput(*from) && from->connected()
                                               ? from->imageAt(frame.identityTime)
                                               : nullptr;
        // A named clip that is missing, is the output, is disconnected or has no image at that
        // time fails the frame, and so does a missing output image.
        if (!src || !outImage)
            return frame.status = kOfxStatFailed;
        copyWindow(*src, *outImage, rw);
        return frame.status = kOfxStatOK;
    }
    return frame.status = render(t, rw);
}

// Clip preferences are asked for first, even with no times. Frames render in the given order
// inside one begin/end sequence bracket whose range runs from the earliest to the latest time; the
// first failing frame stops the loop, and its status wins over a failure of the end action.
OfxStatus Instance::renderFrames(const std::vector<double> &times, const OfxRectI &window,
                                 std::vector<FrameRecord> *frames)
{
    if (frames)
        frames->clear();
    OfxStatus st = getClipPreferences();
    if (!actionSucceeded(kOfxImageEffectActionGetClipPreferences, st))
        return st;
    if (times.empty())
        return kOfxStatOK;
    const double first = *std::min_element(times.begin(), times.end());
    const double last = *std::max_element(times.begin(), times.end());
    auto sequenceArgs = [&](PropertySet &in) {
        in.defineDouble(kOfxImageEffectPropFrameRange, {first, last});
        in.defineDouble(kOfxImageEffectPropFrameStep, {1.0});
        in.defineInt(kOfxPropIsInteractive, {0});
        in.defineDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
        in.defineInt(kOfxImageEffectPropSequentialRenderStatus, {0});
        in.defineInt(kOfxImageEffectPropInteractiveRenderStatus, {0});
    };
    PropertySet beginIn("begin sequence render args");
    sequenceArgs(beginIn);
    st = plugin_.action(kOfxImageEffectActionBeginSequenceRender, handle(), &beginIn, nullptr);
    if (!actionSucceeded(kOfxImageEffectActionBeginSequenceRender, st))
        return st;
    OfxStatus result = kOfxStatOK;
    for (double t : times) {
        FrameRecord frame;
        const OfxStatus fs = renderOne(t, window, frame);
        if (frames)
            frames->push_back(frame);
        if (fs != kOfxStatOK) {
            result = fs;
            break;
        }
    }
    // A begun sequence is always ended, also after a failed frame.
    PropertySet endIn("end sequence render args");
    sequenceArgs(endIn);
    st = plugin_.action(kOfxImageEffectActionEndSequenceRender, handle(), &endIn, nullptr);
    if (result == kOfxStatOK && !actionSucceeded(kOfxImageEffectActionEndSequenceRender, st))
        result = st;
    return result;
}

OfxStatus Instance::renderFrame(double t, const OfxRectI &window, FrameRecord *frame)
{
    std::vector<FrameRecord> frames;
    // frames stays empty when the clip preferences or the sequence begin fail, and *frame is then
    // left as it was.
    const OfxStatus st = renderFrames({t}, window, &frames);
    if (frame && !frames.empty())
        *frame = frames.front();
    return st;
}

OfxStatus Instance::beginInstanceChanged(const std::string &reason)
{
    PropertySet in("begin instance changed args");
    in.defineString(kOfxPropChangeReason, {reason});
    return plugin_.action(kOfxActionBeginInstanceChanged, handle(), &in, nullptr);
}

OfxStatus Instance::instanceChanged(const std::string &type, const std::string &name, const std::string &reason,
                                    double t)
{
    PropertySet in("instance changed args");
    in.defineString(kOfxPropType, {type});
    in.defineString(kOfxPropName, {name});
    in.defineString(kOfxPropChangeReason, {reason});
    in.defineDouble(kOfxPropTime, {t});
    defineRenderScale(in);
    return plugin_.action(kOfxActionInstanceChanged, handle(), &in, nullptr);
}

OfxStatus Instance::endInstanceChanged(const std::string &reason)
{
    PropertySet in("end instance changed args");
    in.defineString(kOfxPropChangeReason, {reason});
    return plugin_.action(kOfxActionEndInstanceChanged, handle(), &in, nullptr);
}

// One edit in its own begin/end bracket.
OfxStatus Instance::userEdit(const std::string &name, const std::vector<double> &value)
{
    return userEdits({{name, value}});
}

namespace {
// Holds deferred notifications for the length of a user's bracket and
// delivers them after it.
struct HoldNotifications {
    // While any hold is open, Plugin::action delivers no queued notices; the last hold to close
    // delivers them, so notices from plug-in writes come after the user's bracket has ended.
    explicit HoldNotifications(Instance &i) : inst(i) { ++inst.hold; }
    ~HoldNotifications()
    {
        if (--inst.hold == 0)
            inst.deliverPluginEdits();
    }
    Instance &inst;
};
} // namespace

// Each value is set and announced inside one begin/end bracket; a failed notice still closes the
// bracket before its status is returned.
OfxStatus Instance::userEdits(const std::vector<std::pair<std::string, std::vector<double>>> &edits)
{
    HoldNotifications hold(*this);
    OfxStatus st = beginInstanceChanged(kOfxChangeUserEdited);
    if (!actionSucceeded(kOfxActionBeginInstanceChanged, st))
        return st;
    for (const auto &e : edits) {
        param(e.first).setValue(e.second);
        st = instanceChanged(kOfxTypeParameter, e.first, kOfxChangeUserEdited, time);
        if (!actionSucceeded(kOfxActionInstanceChanged, st)) {
            endInstanceChanged(kOfxChangeUserEdited);
            return st;
        }
    }
    return endInstanceChanged(kOfxChangeUserEdited);
}

// The end action is sent even when the notice fails, and the notice's failure takes precedence
// over the end's status.
OfxStatus Instance::pressButton(const std::string &name)
{
    if (param(name).kind() != ParamKind::PushButton)
        throw std::logic_error(name + " is not a push button");
    HoldNotifications hold(*this);
    OfxStatus st = beginInstanceChanged(kOfxChangeUserEdited);
    if (!actionSucceeded(kOfxActionBeginInstanceChanged, st))
        return st;
    st = instanceChanged(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    const OfxStatus end = endInstanceChanged(kOfxChangeUserEdited);
    return !actionSucceeded(kOfxActionInstanceChanged, st) ? st : end;
}

void Instance::queuePluginEdit(const std::string &name)
{
    // Guarded by its own mutex rather than the harness mutex, so queuing and draining never need
    // the harness lock.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.push_back(name);
}

void Instance::deliverPluginEdits()
{
    if (tDelivering)
        return;
    tDelivering = true;
    // A plug-in that answers its own writes with more writes would loop for
    // ever; a real host would too, so stop after a bounded number of rounds.
    for (int round = 0; round < 16; ++round) {
        std::vector<std::string> names;
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            // Swapping empties the queue under the lock, so names queued by the notices themselves
            // make up the next round.
            names.swap(pending_);
        }
        if (names.empty())
            break;
        reportPluginEdits(names);
    }
    tDelivering = false;
}

// False when no edit bracket is open, which tells the caller to report at once.
bool Instance::addToEditBlock(const std::string &name)
{
    Lock lock(harnessMutex());
    if (editDepth == 0)
        return false;
    editBlock_.push_back(name);
    return true;
}

std::vector<std::string> Instance::takeEditBlock()
{
    Lock lock(harnessMutex());
    std::vector<std::string> names;
    names.swap(editBlock_);
    return names;
}

// All names share one begin/end bracket with the host's pluginEditReason, and the statuses of
// these notices are not checked.
void Instance::reportPluginEdits(const std::vector<std::string> &names)
{
    const std::string reason = host().pluginEditReason;
    beginInstanceChanged(reason);
    for (const auto &n : names)
        instanceChanged(kOfxTypeParameter, n, reason, time);
    endInstanceChanged(reason);
}

// ---- Plugin ----------------------------------------------------------------------------------

Plugin::Plugin(Host &host, OfxPlugin *record) : host_(host), record_(record)
{
    if (!record)
        throw std::invalid_argument("null plug-in record");
    // The host knows one plug-in at a time; a Plugin constructed later takes over this link.
    host_.plugin = this;
    // setHost is optional in a plug-in record, so it is called only when present.
    if (record->setHost)
        record->setHost(host.record());
}

Plugin::~Plugin()
{
    // Cleared only if no later Plugin has taken over the host's link.
    if (host_.plugin == this)
        host_.plugin = nullptr;
}

OfxStatus Plugin::action(const char *name, const void *handle, PropertySet *inArgs, PropertySet *outArgs)
{
    ActionRecord r;
    r.action = name;
    r.handle = handle;
    // The change reason, type and name from the in arguments are recorded next to the status.
    if (inArgs) {
        if (inArgs->has(kOfxPropChangeReason))
            r.reason = inArgs->getString(kOfxPropChangeReason);
        if (inArgs->has(kOfxPropType))
            r.type = inArgs->getString(kOfxPropType);
        if (inArgs->has(kOfxPropName))
            r.name = inArgs->getString(kOfxPropName);
    }
    // Counts nested actions on this thread, such as an instance-changed notice sent from inside a
    // render.
    ++tActionDepth;
    r.status = record_->mainEntry(name, handle, inArgs ? inArgs->handle() : nullptr,
                                  outArgs ? outArgs->handle() : nullptr);
    --tActionDepth;
    host_.recordAction(r);
    // Only back at the outermost action, and only when no user bracket holds them, are the queued
    // notices for this handle's instance delivered.
    if (tActionDepth == 0) {
        Instance *inst = nullptr;
        {
            Lock lock(harnessMutex());
            // The handle is an effect handle or null; effectOf refuses anything else, so load and
            // unload deliver nothing.
            Effect *e = effectOf(reinterpret_cast<OfxImageEffectHandle>(const_cast<void *>(handle)));
            if (e && e->kind() == Effect::Kind::Instance)
                inst = static_cast<Instance *>(e);
        }
        if (inst && inst->hold.load() == 0)
            inst->deliverPluginEdits();
    }
    return r.status;
}

OfxStatus Plugin::load()
{
    return action(kOfxActionLoad, nullptr, nullptr, nullptr);
}

OfxStatus Plugin::unload()
{
    return action(kOfxActionUnload, nullptr, nullptr, nullptr);
}

OfxStatus Plugin::describe()
{
    // A fresh descriptor replaces any earlier one.
    descriptor_ = std::make_unique<Effect>(host_, Effect::Kind::Descriptor, "");
    return action(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
}

OfxStatus Plugin::describeInContext(const std::string &context)
{
    if (!descriptor_)
        throw std::logic_error("describe before describing in a context");
    // A context descriptor starts as a copy of the general descriptor's properties and replaces
    // any earlier one for the same context.
    auto ctx = std::make_unique<Effect>(host_, Effect::Kind::ContextDescriptor, context);
    ctx->props().copyFrom(descriptor_->props());
    ctx->props().defineString(kOfxImageEffectPropContext, {context});
    Effect *raw = ctx.get();
    contexts_[context] = std::move(ctx);
    PropertySet in("describe in context args");
    in.defineString(kOfxImageEffectPropContext, {context});
    return action(kOfxImageEffectActionDescribeInContext, raw->handle(), &in, nullptr);
}

Effect *Plugin::contextDescriptor(const std::string &context)
{
    auto it = contexts_.find(context);
    return it == contexts_.end() ? nullptr : it->second.get();
}

Instance &Plugin::createInstance(const std::string &context, OfxStatus *status)
{
    Effect *ctx = contextDescriptor(context);
    if (!ctx)
        throw std::logic_error("no descriptor for context " + context);
    // The instance is kept even when the create action fails; the status goes to *status when
    // asked for.
    instances_.push_back(std::make_unique<Instance>(*this, *ctx));
    Instance &inst = *instances_.back();
    const OfxStatus st = action(kOfxActionCreateInstance, inst.handle(), nullptr, nullptr);
    if (status)
        *status = st;
    return inst;
}

OfxStatus Plugin::destroyInstance(Instance &instance)
{
    // The destroy action runs while the instance still exists; only afterwards is it erased and
    // destroyed.
    const OfxStatus st = action(kOfxActionDestroyInstance, instance.handle(), nullptr, nullptr);
    // What stood on the instance goes with it, not to a later one at its address.
    host_.clearPersistentMessage(instance.handle());
    for (auto it = instances_.begin(); it != instances_.end(); ++it)
        if (it->get() == &instance) {
            instances_.erase(it);
            break;
        }
    return st;
}

// ---- Host -----------------------------------------------------------------------------------

Host::Host() : props_("host")
{
    props_.defineString(kOfxPropType, {kOfxTypeImageEffectHost});
    props_.defineString(kOfxPropName, {"net.velmora.testhost"});
    props_.defineString(kOfxPropLabel, {"Velmora test host"});
    props_.defineInt(kOfxPropAPIVersion, {1, 0});
    props_.defineInt(kOfxPropVersion, {1, 0, 0});
    props_.defineString(kOfxPropVersionLabel, {"1.0"});
    props_.defineInt(kOfxImageEffectHostPropIsBackground, {0});
    props_.defineInt(kOfxImageEffectPropSupportsOverlays, {0});
    props_.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1});
    props_.defineInt(kOfxImageEffectPropSupportsTiles, {1});
    props_.defineInt(kOfxImageEffectPropTemporalClipAccess, {1});
    props_.defineString(kOfxImageEffectPropSupportedComponents,
                        {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
    props_.defineString(kOfxImageEffectPropSupportedContexts,
                        {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    props_.defineString(kOfxImageEffectPropSupportedPixelDepths,
                        {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat});
    props_.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {1});
    props_.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    props_.defineInt(kOfxImageEffectPropSetableFrameRate, {0});
    props_.defineInt(kOfxImageEffectPropSetableFielding, {0});
    props_.defineInt(kOfxParamHostPropSupportsCustomInteract, {0});
    props_.defineInt(kOfxParamHostPropSupportsStringAnimation, {0});
    props_.defineInt(kOfxParamHostPropSupportsChoiceAnimation, {0});
    props_.defineInt(kOfxParamHostPropSupportsBooleanAnimation, {0});
    props_.defineInt(kOfxParamHostPropSupportsCustomAnimation, {0});
    props_.defineInt(kOfxParamHostPropMaxParameters, {-1});
    props_.defineInt(kOfxParamHostPropMaxPages, {0});
    props_.defineInt(kOfxParamHostPropPageRowColumnCount, {0, 0});
    props_.definePointer(kOfxPropHostOSHandle, {nullptr});
    // The record hands the plug-in this host's property set and the fetch function; hostFetchSuite
    // finds the host again by that property set.
    record_.host = props_.handle();
    record_.fetchSuite = hostFetchSuite;
    Lock lock(harnessMutex());
    // The newest host becomes the one the message suite reports to.
    liveHosts().push_back(this);
}

Host::~Host()
{
    Lock lock(harnessMutex());
    auto &v = liveHosts();
    // Removes only this host; an earlier host still alive becomes the active one again.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Host *Host::fromHostProps(OfxPropertySetHandle h)
{
    Lock lock(harnessMutex());
    for (Host *host : liveHosts())
        if (host->props_.handle() == h)
            return host;
    return nullptr;
}

// Every request is logged, those refused included. A test can withhold a suite by name. The
// message suite is given at version 1, and at version 2 when that is offered; every other suite
// only at version 1, and unknown names give null.
const void *Host::fetchSuite(const char *name, int version)
{
    const std::string n = name ? name : "";
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        fetched_.emplace_back(n, version);
    }
    if (withheldSuites.count(n))
        return nullptr;
    if (n == kOfxMessageSuite && (version == 1 || (version == 2 && offersMessageSuiteV2)))
        return &kMessageSuite;
    if (version != 1)
        return nullptr;
    if (n == kOfxPropertySuite)
        return propertySuite();
    if (n == kOfxImageEffectSuite)
        return &kImageEffectSuite;
    if (n == kOfxParameterSuite)
        return &kParameterSuite;
    if (n == kOfxMemorySuite)
        return &kMemorySuite;
    if (n == kOfxMultiThreadSuite)
        return &kMultiThreadSuite;
    if (n == kOfxInteractSuite)
        return &kInteractSuite;
    return nullptr;
}

std::vector<ActionRecord> Host::actions() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return actions_;
}

std::vector<MessageRecord> Host::messages() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return messages_;
}

// At most one message per handle; a newer one replaces it.
std::optional<PersistentMessage> Host::persistentMessage(void *handle) const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    const auto it = persistent_.find(handle);
    if (it == persistent_.end())
        return std::nullopt;
    return it->second;
}

// Counts every persistent message ever set and is never reset, so a test can tell whether one was
// set since an earlier reading.
std::uint64_t Host::persistentMessagesSet() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return persistentSet_;
}

std::vector<std::pair<std::string, int>> Host::fetchedSuites() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return fetched_;
}

// Persistent messages and their count are left as they are.
void Host::clearRecords()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    actions_.clear();
    messages_.clear();
    fetched_.clear();
}

void Host::recordAction(const ActionRecord &r)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    actions_.push_back(r);
}

void Host::recordMessage(const MessageRecord &r)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    messages_.push_back(r);
}

void Host::setPersistentMessage(const MessageRecord &r)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // The counter goes up before it is stored, so the first message gets number 1.
    persistent_[r.handle] = PersistentMessage{r, ++persistentSet_};
}

void Host::clearPersistentMessage(void *handle)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    persistent_.erase(handle);
}

// Counts images not yet released across all hosts, since the registry is shared.
int Host::outstandingImages() const
{
    Lock lock(harnessMutex());
    return static_cast<int>(fetchedImages().size());
}

// Memory-suite blocks plus image-memory allocations that are still unfreed.
int Host::outstandingMemory() const
{
    Lock lock(harnessMutex());
    return static_cast<int>(memoryBlocks().size() + imageMemories().size());
}

// Shared ownership lets a clip and any fetched images hold the same buffer.
std::shared_ptr<ImageBuffer> makeImage(const ImageDesc &desc)
{
    return std::make_shared<ImageBuffer>(desc);
}

} // namespace Selvo::OFX::Harness
