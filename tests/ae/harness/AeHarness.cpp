/*
 * Loads an effect binary with dlopen and drives it through its entry point the way a host would,
 * recording what the effect does so tests can inspect it. Each Host builds the in-data, gives the
 * effect copies of its parameters and takes back only the values flagged as changed. The callbacks
 * in the in-data find their Host through the effect reference, which must belong to a live Host.
 * Suites come from a basic suite whose acquire and release go to the most recently created live
 * Host. Handles live in a process-wide registry that a Host's destructor sweeps for the blocks it
 * handed out, and World frames pixel storage with guard bytes so a test can see writes outside the
 * rows.
 */
#include "AeHarness.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Selvo::AEHarness {

namespace {

// Number of guard bytes placed before the first row and after the last row of every World.
constexpr int kGuard = 64;
// Fill for the guards; the padding at the end of each row gets the same byte, so guardsIntact can
// check both with one value.
constexpr unsigned char kGuardByte = 0x5A;

// The callbacks and suites are plain C functions; the effect reference
// names the host for the callbacks, and suites (which get no reference)
// serve the most recently created host.
std::recursive_mutex &registryMutex()
{
    // Recursive because hs_new calls activeHost while it already holds this lock.
    static std::recursive_mutex m;
    return m;
}
std::vector<Host *> &liveHosts()
{
    // Hosts in creation order; the back element is the one suites serve.
    static std::vector<Host *> v;
    return v;
}
Host *hostOf(PF_ProgPtr ref)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    // The reference is the Host pointer that command stores in in_data.effect_ref. It is only
    // trusted if it is still in the live list, so a reference kept past a Host's destruction
    // yields null, and callers answer PF_Err_BAD_CALLBACK_PARAM.
    auto *h = reinterpret_cast<Host *>(ref);
    for (Host *live : liveHosts())
        if (live == h)
            return h;
    return nullptr;
}
Host *activeHost()
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    // Null when no Host is alive; the suite functions then return an error instead of calling
    // through it.
    return liveHosts().empty() ? nullptr : liveHosts().back();
}

// ---- Handles: a handle points at the block's address, so *handle is the
// block while it lives. ------------------------------------------------------

struct HandleBlock {
    const Host *owner = nullptr; // the host that handed it out frees it at the latest when it ends
    // The handle is the address of this field, so a resize that moves the block changes what
    // *handle reads while the handle itself stays the same.
    void *ptr = nullptr;
    size_t size = 0;
    // Raised by hs_lock and lowered by hs_unlock; hs_resize refuses while it is above zero.
    int locks = 0;
};
std::map<PF_Handle, std::unique_ptr<HandleBlock>> &handles()
{
    // Each HandleBlock is its own heap object held by unique_ptr, so &ptr, the key, stays valid
    // however the map changes.
    static std::map<PF_Handle, std::unique_ptr<HandleBlock>> m;
    return m;
}
HandleBlock *blockOf(PF_Handle h)
{
    auto it = handles().find(h);
    return it == handles().end() ? nullptr : it->second.get();
}

PF_Handle hs_new(A_HandleSize size)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto b = std::make_unique<HandleBlock>();
    // A zero size still allocates one byte, so *handle is never null for a live block; the
    // recorded size stays 0.
    b->ptr = std::calloc(size ? size : 1, 1);
    if (!b->ptr)
        return nullptr;
    b->size = size;
    // The newest live Host at allocation time, or null when none exists; a null-owned block is
    // only freed by hs_dispose.
    b->owner = activeHost();
    PF_Handle h = &b->ptr;
    handles()[h] = std::move(b);
    return h;
}

void *hs_lock(PF_Handle h)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    HandleBlock *b = blockOf(h);
    if (!b)
        return nullptr;
    // Returns null for an unknown handle. Each lock must be matched by hs_unlock before hs_resize
    // will move the block.
    ++b->locks;
    return b->ptr;
}

void hs_unlock(PF_Handle h)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    // Unlocking an unknown or unlocked handle does nothing, so the count never goes below zero.
    if (HandleBlock *b = blockOf(h))
        if (b->locks > 0)
            --b->locks;
}

void hs_dispose(PF_Handle h)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    auto it = handles().find(h);
    // An unknown handle is ignored, so disposing of the same handle twice frees only once.
    if (it == handles().end())
        return;
    std::free(it->second->ptr);
    handles().erase(it);
}

A_HandleSize hs_size(PF_Handle h)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    HandleBlock *b = blockOf(h);
    // An unknown handle reports 0, the same as a zero-size block.
    return b ? b->size : 0;
}

PF_Err hs_resize(A_HandleSize size, PF_Handle *hp)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    HandleBlock *b = hp ? blockOf(*hp) : nullptr;
    if (!b)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (b->locks > 0)
        return PF_Err_BAD_CALLBACK_PARAM; // a locked block cannot move
    // Zero becomes one byte, as in hs_new. On failure realloc leaves the old block in place and b
    // unchanged.
    void *p = std::realloc(b->ptr, size ? size : 1);
    if (!p)
        return PF_Err_OUT_OF_MEMORY;
    // Growth is zero-filled to match calloc in hs_new: from 16 to 24 bytes, bytes 16 through 23
    // are cleared. A shrink keeps the leading bytes.
    if (size > b->size)
        std::memset(static_cast<char *>(p) + b->size, 0, size - b->size);
    b->ptr = p;
    b->size = size;
    return PF_Err_NONE;
}

// Positional aggregate initialization, so the order must follow the members of PF_HandleSuite1.
const PF_HandleSuite1 kHandleSuite = {hs_new, hs_lock, hs_unlock, hs_dispose, hs_size, hs_resize};

// ---- ANSI suite -----------------------------------------------------------

A_FpLong an_atan(A_FpLong x) { return std::atan(x); }
// Each of these math wrappers forwards straight to the <cmath> function of the same name, with
// that function's domain and error behaviour.
A_FpLong an_atan2(A_FpLong y, A_FpLong x) { return std::atan2(y, x); }
A_FpLong an_ceil(A_FpLong x) { return std::ceil(x); }
A_FpLong an_cos(A_FpLong x) { return std::cos(x); }
A_FpLong an_exp(A_FpLong x) { return std::exp(x); }
A_FpLong an_fabs(A_FpLong x) { return std::fabs(x); }
A_FpLong an_floor(A_FpLong x) { return std::floor(x); }
A_FpLong an_fmod(A_FpLong x, A_FpLong y) { return std::fmod(x, y); }
A_FpLong an_hypot(A_FpLong x, A_FpLong y) { return std::hypot(x, y); }
A_FpLong an_log(A_FpLong x) { return std::log(x); }
A_FpLong an_log10(A_FpLong x) { return std::log10(x); }
A_FpLong an_pow(A_FpLong x, A_FpLong y) { return std::pow(x, y); }
A_FpLong an_sin(A_FpLong x) { return std::sin(x); }
A_FpLong an_sqrt(A_FpLong x) { return std::sqrt(x); }
A_FpLong an_tan(A_FpLong x) { return std::tan(x); }
A_FpLong an_asin(A_FpLong x) { return std::asin(x); }
A_FpLong an_acos(A_FpLong x) { return std::acos(x); }

int an_sprintf(A_char *buffer, const A_char *format, ...)
{
    // A null buffer or format returns -1 without writing anything.
    if (!buffer || !format)
        return -1;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsprintf(buffer, format, ap);
    va_end(ap);
    return n;
}

A_char *an_strcpy(A_char *dest, const A_char *src)
{
    // If either pointer is null, nothing is copied and dest is returned as it was.
    return (dest && src) ? std::strcpy(dest, src) : dest;
}

// Positional: the two text functions sit between tan and asin because that is where the suite's
// members place them.
const PF_ANSICallbacksSuite1 kAnsiSuite = {
    an_atan, an_atan2, an_ceil, an_cos,  an_exp, an_fabs,    an_floor,   an_fmod, an_hypot, an_log,
    an_log10, an_pow,  an_sin,  an_sqrt, an_tan, an_sprintf, an_strcpy, an_asin, an_acos,
};

// ---- Parameter utility suite ---------------------------------------------

PF_Err pu_updateParamUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef *def)
{
    // Resolves the Host from the effect reference; a missing Host or def is refused before
    // anything is recorded.
    Host *h = hostOf(ref);
    if (!h || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    return h->updateParamUI(index, def);
}

PF_Err pu_getCurrentState(PF_ProgPtr ref, PF_ParamIndex index, const A_Time *, const A_Time *, PF_State *state)
{
    Host *h = hostOf(ref);
    if (!h || !state)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Index 0, the input layer, counts as a valid index here.
    if (index < 0 || index >= h->paramCount())
        return PF_Err_INVALID_INDEX;
    // The harness keeps no animation: a parameter's state is its value.
    const HostParam p = h->param(index);
    // The whole state is zeroed first, so every byte not written below is equal in any two states,
    // and only the index and the hash decide pu_areStatesIdentical.
    std::memset(state, 0, sizeof *state);
    // Hash over the bytes of the value union: xor each byte in, then multiply. Host::param clears
    // the text pointers of popup, button and checkbox copies, so string addresses never enter it.
    // A slider at index 1 moved from 5 to 6 changes the union bytes and so the state, while an
    // unchanged value gives the same state each time.
    unsigned long long hash = 1469598103934665603ULL;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&p.def.u);
    for (size_t i = 0; i < sizeof p.def.u; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    // The 64-bit hash is split across two 32-bit slots, low half first.
    state->reserved[0] = index;
    state->reserved[1] = static_cast<A_long>(hash & 0xffffffffu);
    state->reserved[2] = static_cast<A_long>(hash >> 32);
    return PF_Err_NONE;
}

PF_Err pu_areStatesIdentical(PF_ProgPtr ref, const PF_State *a, const PF_State *b, A_Boolean *same)
{
    if (!hostOf(ref) || !a || !b || !same)
        return PF_Err_BAD_CALLBACK_PARAM;
    *same = std::memcmp(a, b, sizeof *a) == 0;
    return PF_Err_NONE;
}

const PF_ParamUtilsSuite3 kParamUtilsSuite = {pu_updateParamUI, pu_getCurrentState, pu_areStatesIdentical};

// ---- AEGP utility suite -----------------------------------------------------

int gQuietErrors = 0;
// Nesting counters shared by every Host in the process; clearRecords does not reset them, and ids
// from gNextPluginId keep rising across Hosts.
int gUndoDepth = 0;
AEGP_PluginID gNextPluginId = 7001;

A_Err ut_reportInfo(AEGP_PluginID, const A_char *info)
{
    // Info goes to the newest Host and is dropped when none is alive.
    if (Host *h = activeHost())
        h->noteInfo(info ? info : "");
    return 0;
}
A_Err ut_initFuncVersion(A_short *major, A_short *minor)
{
    if (!major || !minor)
        return PF_Err_BAD_CALLBACK_PARAM;
    *major = 1;
    *minor = 0;
    return 0;
}
A_Err ut_implementationVersion(A_short *major, A_short *minor)
{
    return ut_initFuncVersion(major, minor);
}
A_Err ut_startQuiet(AEGP_ErrReportState *state)
{
    if (!state)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The new nesting depth is stored in the caller's state.
    state->reserved[0] = ++gQuietErrors;
    return 0;
}
A_Err ut_endQuiet(A_Boolean, AEGP_ErrReportState *state)
{
    // Ending with no quiet section open fails, so the counter never goes negative.
    if (!state || gQuietErrors == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    --gQuietErrors;
    return 0;
}
A_Err ut_lastError(A_long size, A_char *text, A_Err *num)
{
    // The harness keeps no last error: the text comes back empty and the number comes back as 0.
    if (text && size > 0)
        text[0] = 0;
    if (num)
        *num = 0;
    return 0;
}
A_Err ut_startUndo(const A_char *)
{
    ++gUndoDepth;
    return 0;
}
A_Err ut_endUndo()
{
    // An end without a matching start fails instead of underflowing.
    if (gUndoDepth == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    --gUndoDepth;
    return 0;
}
A_Err ut_register(AEGP_GlobalRefcon, const A_char *name, AEGP_PluginID *id)
{
    if (!name || !id)
        return PF_Err_BAD_CALLBACK_PARAM;
    Host *h = activeHost();
    if (!h)
        return PF_Err_INVALID_CALLBACK;
    // Held because the recorded names are read back through registeredNames.
    std::lock_guard<std::recursive_mutex> lock(h->mutex);
    h->noteRegistered(name);
    *id = gNextPluginId++;
    return 0;
}

// Positional, in the member order of AEGP_UtilitySuite3.
const AEGP_UtilitySuite3 kUtilitySuite = {
    ut_reportInfo, ut_initFuncVersion, ut_implementationVersion, ut_startQuiet, ut_endQuiet,
    ut_lastError,  ut_startUndo,       ut_endUndo,               ut_register,
};

// ---- Basic suite ------------------------------------------------------------

SPErr sp_acquire(const char *name, int32_t version, const void **suite)
{
    // Suites carry no effect reference, so the request goes to the newest Host.
    Host *h = activeHost();
    if (!h || !name || !suite)
        return kSPBadParameterError;
    return h->acquireSuite(name, version, suite);
}

SPErr sp_release(const char *name, int32_t version)
{
    Host *h = activeHost();
    if (!h || !name)
        return kSPBadParameterError;
    return h->releaseSuite(name, version);
}

SPBoolean sp_isEqual(const char *a, const char *b)
{
    // A null on either side never compares equal.
    return a && b && std::strcmp(a, b) == 0;
}

SPErr sp_allocate(size_t size, void **block)
{
    if (!block)
        return kSPBadParameterError;
    *block = std::malloc(size ? size : 1);
    // A zero size allocates one byte, so a successful call never hands back null.
    return *block ? kSPNoError : kSPOutOfMemoryError;
}

SPErr sp_free(void *block)
{
    std::free(block);
    return kSPNoError;
}

SPErr sp_reallocate(void *block, size_t size, void **out)
{
    if (!out)
        return kSPBadParameterError;
    // On failure the original block stays valid and *out is not written.
    void *p = std::realloc(block, size ? size : 1);
    if (!p)
        return kSPOutOfMemoryError;
    *out = p;
    return kSPNoError;
}

SPErr sp_undefined()
{
    // Filler slot that reports success.
    return kSPNoError;
}

SPBasicSuite kBasicSuite = {sp_acquire, sp_release, sp_isEqual, sp_allocate, sp_free, sp_reallocate, sp_undefined};

// ---- Callbacks in in_data ------------------------------------------------------

PF_Err cb_checkout(PF_ProgPtr ref, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef *param)
{
    // The time arguments are ignored: the harness has no animation, so every time gives the
    // current value.
    Host *h = hostOf(ref);
    if (!h || !param)
        return PF_Err_BAD_CALLBACK_PARAM;
    return h->checkoutParam(index, param);
}

PF_Err cb_checkin(PF_ProgPtr ref, PF_ParamDef *param)
{
    // Nothing is tracked, since what the effect checked out is its own copy.
    return (hostOf(ref) && param) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err cb_addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def)
{
    Host *h = hostOf(ref);
    if (!h || !def)
        return PF_Err_BAD_CALLBACK_PARAM;
    return h->addParam(index, def);
}

PF_Err cb_abort(PF_ProgPtr ref)
{
    Host *h = hostOf(ref);
    if (!h)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The test sets abortRequested; while it is set every abort or progress poll answers
    // PF_Interrupt_CANCEL.
    return h->abortRequested ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

PF_Err cb_progress(PF_ProgPtr ref, A_long, A_long)
{
    return cb_abort(ref);
}

PF_Err cb_pixelData8(PF_EffectWorld *world, PF_PixelPtr, PF_Pixel8 **out)
{
    if (!world || !out)
        return PF_Err_BAD_CALLBACK_PARAM;
    *out = nullptr;
    // The deep flag alone decides; for an 8-bit world the data pointer is handed out as it is.
    if (world->world_flags & PF_WorldFlag_DEEP)
        return PF_Err_BAD_CALLBACK_PARAM; // a deep world has no 8-bit pixels
    *out = world->data;
    return PF_Err_NONE;
}

PF_Err cb_pixelData16(PF_EffectWorld *world, PF_PixelPtr, PF_Pixel16 **out)
{
    if (!world || !out)
        return PF_Err_BAD_CALLBACK_PARAM;
    *out = nullptr;
    // Only a deep world yields 16-bit pixels; otherwise *out stays null.
    if (!(world->world_flags & PF_WorldFlag_DEEP))
        return PF_Err_BAD_CALLBACK_PARAM;
    *out = reinterpret_cast<PF_Pixel16 *>(world->data);
    return PF_Err_NONE;
}

// Positional: only the first two callbacks are filled, and the rest stay zero.
PF_UtilCallbacks kUtils = {cb_pixelData8, cb_pixelData16};

std::string suiteKey(const std::string &name, int32_t version)
{
    // For example, name "X" with version 2 becomes "X/2", so two versions of one suite are counted
    // apart.
    return name + "/" + std::to_string(version);
}

} // namespace

int liveHandleCount()
{
    // Counts blocks from every Host, including those allocated when no Host was alive.
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    return static_cast<int>(handles().size());
}

// ---- World ---------------------------------------------------------------------

World::World(int width, int height, int padding, bool deep) : pixelBytes_(deep ? 8 : 4)
{
    // Rejected before any storage is touched.
    if (width < 0 || height < 0 || padding < 0)
        throw std::invalid_argument("negative world size");
    // For example, width 3, padding 4, 8-bit: rowBytes = 3*4+4 = 16, with 12 pixel bytes and 4
    // padding bytes per row; height 2 gives storage of 2*64+32 = 160 bytes.
    const int rowBytes = width * pixelBytes_ + padding;
    // Everything starts as guard fill; the loop below zeroes only the pixel bytes of each row,
    // which leaves the ends and the row padding as guards.
    storage_.assign(static_cast<size_t>(kGuard) * 2 + static_cast<size_t>(rowBytes) * height, kGuardByte);
    for (int y = 0; y < height; ++y)
        std::memset(storage_.data() + kGuard + static_cast<size_t>(y) * rowBytes, 0,
                    static_cast<size_t>(width) * pixelBytes_);
    // Deep worlds use 8 bytes per pixel, 16 bits per channel.
    def_.world_flags = PF_WorldFlag_WRITEABLE | (deep ? PF_WorldFlag_DEEP : 0);
    // Data starts right after the leading guard.
    def_.data = reinterpret_cast<PF_PixelPtr>(storage_.data() + kGuard);
    def_.rowbytes = rowBytes;
    def_.width = width;
    def_.height = height;
    def_.extent_hint = PF_LRect{0, 0, width, height};
    def_.pix_aspect_ratio = PF_RationalScale{1, 1};
}

PF_Pixel8 World::pixel(int x, int y) const
{
    if (deep() || x < 0 || y < 0 || x >= width() || y >= height())
        throw std::out_of_range("pixel outside the world");
    PF_Pixel8 p;
    // Four bytes per 8-bit pixel; the row stride includes the padding. Deep worlds are refused
    // above.
    std::memcpy(&p, storage_.data() + kGuard + static_cast<size_t>(y) * def_.rowbytes + x * 4, 4);
    return p;
}

void World::setPixel(int x, int y, PF_Pixel8 p)
{
    if (deep() || x < 0 || y < 0 || x >= width() || y >= height())
        throw std::out_of_range("pixel outside the world");
    std::memcpy(storage_.data() + kGuard + static_cast<size_t>(y) * def_.rowbytes + x * 4, &p, 4);
}

void World::fill(const std::function<PF_Pixel8(int, int)> &f)
{
    // Row by row through setPixel, so a deep world throws on the first pixel.
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            setPixel(x, y, f(x, y));
}

bool World::guardsIntact() const
{
    // The trailing guard starts right after the last row's padding.
    const size_t span = static_cast<size_t>(def_.rowbytes) * def_.height;
    for (int k = 0; k < kGuard; ++k)
        if (storage_[k] != kGuardByte || storage_[kGuard + span + k] != kGuardByte)
            return false;
    // The padding of each row runs from the end of its pixels to rowbytes.
    const int used = def_.width * pixelBytes_;
    for (int y = 0; y < def_.height; ++y)
        for (int k = used; k < def_.rowbytes; ++k)
            if (storage_[kGuard + static_cast<size_t>(y) * def_.rowbytes + k] != kGuardByte)
                return false;
    return true;
}

// ---- Host --------------------------------------------------------------------

std::string Host::binaryInBundle(const std::string &bundleDir)
{
    std::string dir = bundleDir;
    // Trailing slashes are removed, but a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // With no slash, npos+1 wraps to 0 and the whole name is the leaf.
    const std::string leaf = dir.substr(dir.find_last_of('/') + 1);
    const std::string suffix = ".plugin";
    // A leaf that is only ".plugin" has no name left and is refused.
    if (leaf.size() <= suffix.size() || leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
        throw std::runtime_error("not an effect bundle folder: " + bundleDir);
    // For example, "/x/Foo.plugin/" becomes "/x/Foo.plugin/Contents/Linux-x86-64/Foo.so".
    return dir + "/Contents/Linux-x86-64/" + leaf.substr(0, leaf.size() - suffix.size()) + ".so";
}

Host::Host(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::string suffix = ".plugin";
    // A ".plugin" folder is resolved to the binary inside it; any other path is loaded as given.
    path_ = (p.size() > suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
                ? binaryInBundle(p)
                : p;
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here; RTLD_LOCAL
    // keeps the effect's symbols out of later loads.
    lib_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
        const char *err = dlerror();
        throw std::runtime_error(std::string("dlopen failed: ") + (err ? err : path_));
    }
    entry_ = reinterpret_cast<PF_EntryPointFunc>(dlsym(lib_, "EntryPointFunc"));
    if (!entry_) {
        // The library is closed before throwing, because a destructor never runs for a constructor
        // that throws.
        dlclose(lib_);
        lib_ = nullptr;
        throw std::runtime_error("binary lacks EntryPointFunc: " + path_);
    }
    // Parameter 0 is always the input layer, defaulting to the effect's own layer.
    auto layer = std::make_unique<HostParam>();
    layer->def.param_type = PF_Param_LAYER;
    layer->def.u.ld.dephault = PF_LayerDefault_MYSELF;
    params_.push_back(std::move(layer));
    // Registration comes last, so a constructor that throws never leaves this Host in the live
    // list.
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    liveHosts().push_back(this);
}

Host::~Host()
{
    // The effect is unloaded before its leftover handles are freed and the Host is deregistered.
    unload();
    std::lock_guard<std::recursive_mutex> lock(registryMutex());
    // Like a host that quits, free what the effect never disposed of.
    for (auto it = handles().begin(); it != handles().end();) {
        // Only blocks this Host handed out are freed; others stay for their own owners.
        if (it->second->owner == this) {
            std::free(it->second->ptr);
            it = handles().erase(it);
        } else {
            ++it;
        }
    }
    auto &v = liveHosts();
    // After removal hostOf rejects this Host's reference, and activeHost falls back to the
    // previous Host.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool Host::unload()
{
    // A second unload reports success without touching the loader.
    if (!lib_)
        return true;
    dlclose(lib_);
    lib_ = nullptr;
    entry_ = nullptr;
    // RTLD_NOLOAD only returns a handle if the library is still mapped, and the dlclose balances
    // that probe. False means something else still holds it, for example another Host loaded from
    // the same path.
    void *again = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (again) {
        dlclose(again);
        return false;
    }
    return true;
}

PF_Err Host::command(PF_Cmd cmd, World *input, World *output, void *extra)
{
    // Commands after unload throw instead of calling a dangling entry point.
    if (!entry_)
        throw std::logic_error("effect not loaded");
    PF_InData in{};
    PF_OutData out{};
    std::vector<PF_ParamDef> copies;
    {
        // The lock covers building the in-data and is released while the effect runs; the
        // callbacks take it themselves and are resolved through effect_ref.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        in.inter.checkout_param = cb_checkout;
        in.inter.checkin_param = cb_checkin;
        in.inter.add_param = cb_addParam;
        in.inter.abort = cb_abort;
        in.inter.progress = cb_progress;
        in.utils = &kUtils;
        in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
        in.quality = PF_Quality_HI;
        in.version = interfaceVersion;
        in.appl_id = applId;
        in.num_params = static_cast<A_long>(params_.size());
        in.current_time = currentTime;
        in.time_step = timeStep;
        // A fixed length of 100 time steps.
        in.total_time = 100 * timeStep;
        in.local_time_step = timeStep;
        in.time_scale = timeScale;
        in.field = PF_Field_FRAME;
        // Without an input world the layer size fields are used.
        in.width = input ? input->width() : layerWidth;
        in.height = input ? input->height() : layerHeight;
        in.extent_hint = PF_LRect{0, 0, in.width, in.height};
        in.downsample_x = downsampleX;
        in.downsample_y = downsampleY;
        in.pixel_aspect_ratio = PF_RationalScale{1, 1};
        // The global data kept from the previous command is passed in again.
        in.global_data = globalData_;
        in.pica_basicP = &kBasicSuite;
        out.global_data = globalData_;
        out.num_params = in.num_params;

        // The effect gets copies; only values it flags as changed come back.
        for (const auto &p : params_) {
            // The effect works on copies, with change flags cleared so only flags it sets itself
            // are seen after the call.
            copies.push_back(p->def);
            copies.back().uu.change_flags = PF_ChangeFlag_NONE;
        }
        if (input)
            copies[0].u.ld = input->def();
        currentInput = input;
        // addParam accepts parameters only while this is set.
        inParamsSetup = cmd == PF_Cmd_PARAMS_SETUP;
        changed_.clear();
    }
    std::vector<PF_ParamDef *> ptrs;
    for (auto &c : copies)
        ptrs.push_back(&c);
    // The effect receives a null-terminated array of pointers to the copies.
    ptrs.push_back(nullptr);

    // Commands without an output world pass null.
    const PF_Err err = entry_(cmd, &in, &out, ptrs.data(), output ? &output->def() : nullptr, extra);

    std::lock_guard<std::recursive_mutex> lock(mutex);
    inParamsSetup = false;
    currentInput = nullptr;
    // Forces termination at the maximum message length before the message is copied.
    out.return_msg[PF_MAX_EFFECT_MSG_LEN] = 0;
    lastMessage_ = out.return_msg;
    lastOutFlags_ = out.out_flags;
    if (cmd == PF_Cmd_PARAMS_SETUP)
        declaredParams_ = out.num_params;
    if (cmd == PF_Cmd_GLOBAL_SETUP) {
        version_ = out.my_version;
        outFlags_ = out.out_flags;
    }
    // The host keeps the global data the effect hands back; set-down ends it.
    globalData_ = cmd == PF_Cmd_GLOBAL_SETDOWN ? nullptr : out.global_data;
    // Starts at 1, so the layer is never written back. Both sizes bound the loop because
    // PARAMS_SETUP grows params_ during the call while copies keeps the old count.
    for (size_t i = 1; i < copies.size() && i < params_.size(); ++i)
        if (copies[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
            // Only the value union comes back; name, flags and texts stay the host's own.
            params_[i]->def.u = copies[i].u;
            changed_.push_back(static_cast<int>(i));
        }
    return err;
}

PF_Err Host::about()
{
    return command(PF_Cmd_ABOUT);
}

PF_Err Host::globalSetup()
{
    return command(PF_Cmd_GLOBAL_SETUP);
}

PF_Err Host::globalSetdown()
{
    return command(PF_Cmd_GLOBAL_SETDOWN);
}

PF_Err Host::paramsSetup()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Keeps only the layer at index 0.
        params_.resize(1); // a new set-up replaces what an earlier one added
    }
    return command(PF_Cmd_PARAMS_SETUP);
}

PF_Err Host::doDialog()
{
    return command(PF_Cmd_DO_DIALOG);
}

PF_Err Host::render(World &input, World &output)
{
    return command(PF_Cmd_RENDER, &input, &output);
}

PF_Err Host::userChangedParam(PF_ParamIndex index)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Index 0 and out-of-range indices throw, as do parameters without PF_ParamFlag_SUPERVISE.
        if (index <= 0 || index >= static_cast<PF_ParamIndex>(params_.size()) ||
            !(params_[index]->def.flags & PF_ParamFlag_SUPERVISE))
            throw std::logic_error("user changes are sent only for supervised parameters");
    }
    // The extra tells the effect which parameter the user changed.
    PF_UserChangedParamExtra extra{index};
    return command(PF_Cmd_USER_CHANGED_PARAM, nullptr, nullptr, &extra);
}

PF_Err Host::updateParamsUI()
{
    return command(PF_Cmd_UPDATE_PARAMS_UI);
}

PF_Err Host::addParam(PF_ParamIndex index, const PF_ParamDef *def)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A call outside PARAMS_SETUP is counted for addParamCallsOutsideSetup and refused.
    if (!inParamsSetup) {
        ++addOutsideSetup_;
        return PF_Err_INVALID_CALLBACK;
    }
    // Only -1 or the next free index appends: with just the layer present, 1 or -1 is accepted and
    // 2 gives PF_Err_INVALID_INDEX.
    if (index != -1 && index != static_cast<PF_ParamIndex>(params_.size()))
        return PF_Err_INVALID_INDEX;
    auto p = std::make_unique<HostParam>();
    p->def = *def;
    p->id = def->uu.id;
    // The name is forced to end within its limit.
    p->def.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = 0;
    // Texts the effect points to are its own scratch: keep a copy.
    switch (def->param_type) {
    case PF_Param_POPUP:
        // A null text is stored as empty. params_ holds unique_ptrs, so this string does not move
        // when the vector grows, and the pointer stays valid.
        p->names = def->u.pd.u.namesptr ? def->u.pd.u.namesptr : "";
        p->def.u.pd.u.namesptr = p->names.c_str();
        break;
    case PF_Param_BUTTON:
        p->names = def->u.button_d.u.namesptr ? def->u.button_d.u.namesptr : "";
        p->def.u.button_d.u.namesptr = p->names.c_str();
        break;
    case PF_Param_CHECKBOX:
        p->names = def->u.bd.u.nameptr ? def->u.bd.u.nameptr : "";
        p->def.u.bd.u.nameptr = p->names.c_str();
        break;
    case PF_Param_LAYER:
    case PF_Param_ANGLE:
    case PF_Param_COLOR:
    case PF_Param_FLOAT_SLIDER:
    case PF_Param_GROUP_START:
    case PF_Param_GROUP_END:
        break;
    // Any type not listed above is refused before anything is stored.
    default:
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    params_.push_back(std::move(p));
    return PF_Err_NONE;
}

PF_Err Host::checkoutParam(PF_ParamIndex index, PF_ParamDef *out)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (index < 0 || index >= static_cast<PF_ParamIndex>(params_.size()))
        return PF_Err_INVALID_INDEX;
    *out = params_[index]->def;
    // While a command with an input world runs, checking out index 0 returns that world.
    if (index == 0 && currentInput)
        out->u.ld = currentInput->def();
    return PF_Err_NONE;
}

PF_Err Host::updateParamUI(PF_ParamIndex index, const PF_ParamDef *def)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The layer cannot be updated through this path.
    if (index <= 0 || index >= static_cast<PF_ParamIndex>(params_.size()))
        return PF_Err_INVALID_INDEX;
    if (def->param_type != params_[index]->def.param_type)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_ParamDef &mine = params_[index]->def;
    // Only the UI flags and the name are taken; the value is left alone.
    mine.ui_flags = def->ui_flags;
    std::memcpy(mine.name, def->name, sizeof mine.name);
    mine.name[PF_MAX_EFFECT_PARAM_NAME_LEN] = 0;
    // Each update is kept for updateParamUICalls.
    updates_.push_back(UpdateParamUICall{index, def->ui_flags, mine.name});
    return PF_Err_NONE;
}

PF_Err Host::acquireSuite(const char *name, int32_t version, const void **suite)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    *suite = nullptr;
    const std::string n = name;
    // A suite the test withholds is refused even when the harness supports it.
    if (withheldSuites.count(n))
        return kSPSuiteNotFoundError;
    // Only the exact versions below are served; any other version is not found.
    if (n == kPFANSISuite && version == kPFANSISuiteVersion1)
        *suite = &kAnsiSuite;
    else if (n == kPFHandleSuite && version == kPFHandleSuiteVersion2)
        *suite = &kHandleSuite;
    else if (n == kPFParamUtilsSuite && version == kPFParamUtilsSuiteVersion3)
        *suite = &kParamUtilsSuite;
    else if (n == kAEGPUtilitySuite && version == kAEGPUtilitySuiteVersion3)
        *suite = &kUtilitySuite;
    else
        return kSPSuiteNotFoundError;
    // Successful acquisitions are counted per name and version; releaseSuite checks against this
    // count.
    ++suites_[suiteKey(n, version)].acquired;
    return kSPNoError;
}

PF_Err Host::releaseSuite(const char *name, int32_t version)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Releasing a suite never acquired, or releasing it more often than it was acquired, fails
    // without counting.
    auto it = suites_.find(suiteKey(name, version));
    if (it == suites_.end() || it->second.released >= it->second.acquired)
        return kSPSuiteNotFoundError; // released more often than acquired
    ++it->second.released;
    return kSPNoError;
}

A_u_long Host::pluginVersion() const
{
    return version_;
}

PF_OutFlags Host::outFlags() const
{
    return outFlags_;
}

std::string Host::lastMessage() const
{
    return lastMessage_;
}

A_long Host::declaredParamCount() const
{
    return declaredParams_;
}

PF_OutFlags Host::lastCommandOutFlags() const
{
    return lastOutFlags_;
}

PF_Handle Host::globalData() const
{
    return globalData_;
}

int Host::paramCount() const
{
    // The const_cast lets a const method take the same lock as the mutating ones.
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex &>(mutex));
    return static_cast<int>(params_.size());
}

HostParam Host::param(int index) const
{
    std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex &>(mutex));
    // at() throws out_of_range for a bad index.
    const HostParam &p = *params_.at(index);
    HostParam copy;
    copy.def = p.def;
    copy.id = p.id;
    // The text pointers are cleared below, so the copy never points into the host's strings; the
    // text itself is in names.
    copy.names = p.names;
    // Point the copy's texts at its own strings.
    if (p.def.param_type == PF_Param_POPUP)
        copy.def.u.pd.u.namesptr = nullptr;
    if (p.def.param_type == PF_Param_BUTTON)
        copy.def.u.button_d.u.namesptr = nullptr;
    if (p.def.param_type == PF_Param_CHECKBOX)
        copy.def.u.bd.u.nameptr = nullptr;
    return copy;
}

void Host::setParam(int index, const PF_ParamDef &def)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The layer at index 0 and out-of-range indices throw.
    if (index <= 0 || index >= static_cast<int>(params_.size()))
        throw std::out_of_range("no parameter at that index");
    HostParam &p = *params_[index];
    if (def.param_type != p.def.param_type)
        throw std::logic_error("parameter type differs");
    // Only the value union is taken. The text pointers in it belong to the caller, so they are
    // pointed back at this parameter's own names below.
    p.def.u = def.u;
    // Keep the host's own copies of the texts.
    if (p.def.param_type == PF_Param_POPUP)
        p.def.u.pd.u.namesptr = p.names.c_str();
    if (p.def.param_type == PF_Param_BUTTON)
        p.def.u.button_d.u.namesptr = p.names.c_str();
    if (p.def.param_type == PF_Param_CHECKBOX)
        p.def.u.bd.u.nameptr = p.names.c_str();
}

std::vector<int> Host::lastChangedParams() const
{
    // Indices whose values the last command sent back as changed.
    return changed_;
}

std::vector<UpdateParamUICall> Host::updateParamUICalls() const
{
    return updates_;
}

std::map<std::string, SuiteUse> Host::suiteUse() const
{
    return suites_;
}

std::vector<std::string> Host::registeredNames() const
{
    return registered_;
}

std::vector<std::string> Host::reportedInfo() const
{
    return info_;
}

int Host::liveHandles() const
{
    // Counts handles across the whole process, not only those of this Host.
    return liveHandleCount();
}

int Host::addParamCallsOutsideSetup() const
{
    return addOutsideSetup_;
}

void Host::clearRecords()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Only the records are cleared; parameters, global data and the global counters stay as they
    // were.
    updates_.clear();
    suites_.clear();
    registered_.clear();
    info_.clear();
    changed_.clear();
    addOutsideSetup_ = 0;
}

} // namespace Selvo::AEHarness
