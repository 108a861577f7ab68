// A small OpenFX image effect used only by the harness tests: it inverts
// its source (blended by "amount"), defines one parameter of each kind the
// harness hosts, reacts to user edits by writing parameters, posts a
// message, and spreads its render over the host's threads.
//
// TEST_OFX_ANSWERS (comma-separated) changes its answers, so tests can see
// how the host treats every answer the standard allows:
//   load=default, create=default   kOfxStatReplyDefault from those actions
//   prefs=<depth>                  clip preferences: the output at that depth
//   rod=x1:y1:x2:y2                that region of definition
//   roi=<n>                        needs the source n pixels around the window
//   identity=<time>                is the source at that time
//   begin=failed                   begin sequence render fails
//   mask                           defines an optional clip "Mask"
#include "ofx/OfxApi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An OpenFX plugin that the host finds through OfxGetPlugin; the host then hands setHost its
// suites, which are kept in these globals, and sends every action as a string to mainEntry.
// mainEntry sends describe, context description, parameter changes and render to their own
// functions and everything else to aroundRender. render wraps the host images in ImageView records
// with viewOf, packs them with the clipped window and parameter values into a RenderJob, and
// renderRows does the per-pixel work on interleaved rows. The suite pointers are set once before
// any action, while answer reads the environment again on each call.
OfxHost *gHost = nullptr;
// Any of these can be null when the host lacks the suite; load and describe refuse to go on
// without the property, effect and parameter suites, while render and the "hello" button check for
// the optional ones.
const OfxPropertySuiteV1 *gProps = nullptr;
const OfxImageEffectSuiteV1 *gEffect = nullptr;
const OfxParameterSuiteV1 *gParams = nullptr;
const OfxMessageSuiteV1 *gMessage = nullptr;
const OfxMemorySuiteV1 *gMemory = nullptr;
const OfxMultiThreadSuiteV1 *gThreads = nullptr;
const OfxInteractSuiteV1 *gInteract = nullptr;

// Writes a line to the file named by TEST_OFX_UNLOAD_MARKER when the binary
// is unloaded, so tests can tell that unloading really ran our destructors.
struct UnloadMarker {
    // Runs during static destruction when the library is unloaded; append mode means each unload
    // in one test run adds its own line.
    ~UnloadMarker()
    {
        if (const char *path = std::getenv("TEST_OFX_UNLOAD_MARKER")) {
            if (FILE *f = std::fopen(path, "a")) {
                std::fputs("unloaded\n", f);
                std::fclose(f);
            }
        }
    }
} gUnloadMarker;

// The value of one TEST_OFX_ANSWERS entry ("" for a bare key); false when
// the entry is not there.
bool answer(const std::string &key, std::string *value = nullptr)
{
    // The environment is read on every call, so a test can change answers between actions.
    // Example: with "prefs=float,mask", key "prefs" yields "float" and key "mask" yields "".
    const char *all = std::getenv("TEST_OFX_ANSWERS");
    std::string rest = all ? all : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string entry = rest.substr(0, comma);
        // Without a comma this is the last entry, and clearing rest ends the loop after it.
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const size_t eq = entry.find('=');
        // For a bare key eq is npos and substr takes the whole entry, so only an exact key matches
        // ("masks" does not match "mask"); the first matching entry wins.
        if (entry.substr(0, eq) != key)
            continue;
        if (value)
            *value = eq == std::string::npos ? "" : entry.substr(eq + 1);
        return true;
    }
    return false;
}

// fetchSuite may return null for any suite; the globals then stay null and the actions check them
// before use.
void setHost(OfxHost *host)
{
    gHost = host;
    gProps = static_cast<const OfxPropertySuiteV1 *>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
    gEffect = static_cast<const OfxImageEffectSuiteV1 *>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
    gParams = static_cast<const OfxParameterSuiteV1 *>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
    gMessage = static_cast<const OfxMessageSuiteV1 *>(host->fetchSuite(host->host, kOfxMessageSuite, 1));
    gMemory = static_cast<const OfxMemorySuiteV1 *>(host->fetchSuite(host->host, kOfxMemorySuite, 1));
    gThreads = static_cast<const OfxMultiThreadSuiteV1 *>(host->fetchSuite(host->host, kOfxMultiThreadSuite, 1));
    gInteract = static_cast<const OfxInteractSuiteV1 *>(host->fetchSuite(host->host, kOfxInteractSuite, 1));
}

// Declares only the filter context and turns off host frame threading and tiles; the render thread
// safety is declared fully safe.
OfxStatus describe(OfxImageEffectHandle effect)
{
    if (!gProps || !gEffect || !gParams)
        return kOfxStatErrMissingHostFeature;
    OfxPropertySetHandle props;
    gEffect->getPropertySet(effect, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, "Test Invert");
    gProps->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "Velmora Tests");
    gProps->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    const char *depths[] = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
    // The count of 3 must match the depths array, which lists the three depths viewOf can read.
    gProps->propSetStringN(props, kOfxImageEffectPropSupportedPixelDepths, 3, depths);
    gProps->propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    gProps->propSetInt(props, kOfxImageEffectPluginPropHostFrameThreading, 0, 0);
    gProps->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    return kOfxStatOK;
}

// Defines Source and Output, the optional Mask when asked, and one parameter of each kind; mode
// and strength are put under the "options" group by naming it as their parent.
OfxStatus describeInContext(OfxImageEffectHandle effect)
{
    OfxPropertySetHandle clip;
    for (const char *name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
        if (gEffect->clipDefine(effect, name, &clip) != kOfxStatOK)
            return kOfxStatFailed;
        // Indices 0 and 1 build a two-entry list, so these clips accept RGBA or RGB, the two
        // layouts viewOf accepts.
        gProps->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
        gProps->propSetString(clip, kOfxImageEffectPropSupportedComponents, 1, kOfxImageComponentRGB);
    }
    if (answer("mask")) {
        if (gEffect->clipDefine(effect, "Mask", &clip) != kOfxStatOK)
            return kOfxStatFailed;
        gProps->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
        gProps->propSetInt(clip, kOfxImageClipPropOptional, 0, 1);
    }
    OfxParamSetHandle set;
    gEffect->getParamSet(effect, &set);
    OfxPropertySetHandle p;

    gParams->paramDefine(set, kOfxParamTypeDouble, "amount", &p);
    gProps->propSetString(p, kOfxPropLabel, 0, "Amount");
    gProps->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
    gProps->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
    gProps->propSetDouble(p, kOfxParamPropMax, 0, 1.0);
    gProps->propSetDouble(p, kOfxParamPropDisplayMin, 0, 0.0);
    gProps->propSetDouble(p, kOfxParamPropDisplayMax, 0, 1.0);
    // amount is written back by setParams when the user edits mode or presses reset.
    gProps->propSetInt(p, kOfxParamPropPluginMayWrite, 0, 1);

    gParams->paramDefine(set, kOfxParamTypeGroup, "options", &p);
    gProps->propSetString(p, kOfxPropLabel, 0, "Options");

    gParams->paramDefine(set, kOfxParamTypeChoice, "mode", &p);
    gProps->propSetString(p, kOfxParamPropChoiceOption, 0, "Invert");
    gProps->propSetString(p, kOfxParamPropChoiceOption, 1, "Copy");
    gProps->propSetInt(p, kOfxParamPropDefault, 0, 0);
    gProps->propSetString(p, kOfxParamPropParent, 0, "options");

    gParams->paramDefine(set, kOfxParamTypeInteger, "strength", &p);
    gProps->propSetInt(p, kOfxParamPropDefault, 0, 3);
    gProps->propSetInt(p, kOfxParamPropMin, 0, 0);
    gProps->propSetInt(p, kOfxParamPropMax, 0, 10);
    gProps->propSetString(p, kOfxParamPropParent, 0, "options");

    gParams->paramDefine(set, kOfxParamTypeBoolean, "keepAlpha", &p);
    gProps->propSetInt(p, kOfxParamPropDefault, 0, 1);

    gParams->paramDefine(set, kOfxParamTypeRGB, "tint", &p);
    const double tint[] = {1.0, 0.5, 0.0};
    // RGB defaults take all three components at once.
    gProps->propSetDoubleN(p, kOfxParamPropDefault, 3, tint);

    gParams->paramDefine(set, kOfxParamTypePushButton, "reset", &p);
    gProps->propSetString(p, kOfxPropLabel, 0, "Reset");
    gProps->propSetString(p, kOfxPropIcon, 0, "reset.svg");

    gParams->paramDefine(set, kOfxParamTypePushButton, "hello", &p);
    return kOfxStatOK;
}

// Writes amount and, when mode is zero or more, mode; a negative mode leaves the choice untouched.
OfxStatus setParams(OfxImageEffectHandle effect, double amount, int mode)
{
    OfxParamSetHandle set;
    OfxStatus st = gEffect->getParamSet(effect, &set);
    if (st != kOfxStatOK)
        return st;
    OfxParamHandle pAmount, pMode;
    if (gParams->paramGetHandle(set, "amount", &pAmount, nullptr) != kOfxStatOK ||
        gParams->paramGetHandle(set, "mode", &pMode, nullptr) != kOfxStatOK)
        return kOfxStatFailed;
    // The begin/end pair groups the writes into one host edit named "test edit"; end runs even if
    // a write fails so the pair stays balanced.
    gParams->paramEditBegin(set, "test edit");
    // paramSetValue is variadic, so amount must arrive as a double and mode as an int to match the
    // parameter kinds.
    st = gParams->paramSetValue(pAmount, amount);
    if (st == kOfxStatOK && mode >= 0)
        st = gParams->paramSetValue(pMode, mode);
    gParams->paramEditEnd(set);
    return st;
}

// Reacts only to user edits of parameters; changes the plugin makes itself are reported with
// another reason, so the writes from setParams do not start another round.
OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    char *reason = nullptr, *type = nullptr, *name = nullptr;
    if (gProps->propGetString(in, kOfxPropChangeReason, 0, &reason) != kOfxStatOK ||
        gProps->propGetString(in, kOfxPropType, 0, &type) != kOfxStatOK ||
        gProps->propGetString(in, kOfxPropName, 0, &name) != kOfxStatOK)
        return kOfxStatFailed;
    if (std::strcmp(reason, kOfxChangeUserEdited) != 0 || std::strcmp(type, kOfxTypeParameter) != 0)
        return kOfxStatOK;
    const std::string n = name;
    // Picking Copy (index 1) sets amount to 0 so render passes the source through; Invert sets it
    // back to 1.
    if (n == "mode") {
        OfxParamSetHandle set;
        gEffect->getParamSet(effect, &set);
        OfxParamHandle pMode;
        gParams->paramGetHandle(set, "mode", &pMode, nullptr);
        int mode = 0;
        gParams->paramGetValue(pMode, &mode);
        return setParams(effect, mode == 1 ? 0.0 : 1.0, -1);
    }
    // reset restores amount 1 and mode 0 (Invert).
    if (n == "reset")
        return setParams(effect, 1.0, 0);
    // The host formats the message printf-style, giving "Hello world 42".
    if (n == "hello")
        return gMessage ? gMessage->message(effect, kOfxMessageMessage, "hello", "Hello %s %d", "world", 42)
                        : kOfxStatErrMissingHostFeature;
    return kOfxStatOK;
}

// ---- Render -------------------------------------------------------------

struct ImageView {
    // Bytes per component; also selects how read and write convert values.
    int depthBytes = 0; // 1, 2 or 4 (float)
    int comps = 0;
    int rowBytes = 0;
    OfxRectI bounds{};
    unsigned char *data = nullptr;

    // Addresses are relative to the bounds origin. Example: bounds starting at (10,20), rowBytes
    // 400, float RGBA: (12,21) is data + 1*400 + 2*16 = data + 432. The ptrdiff_t casts keep the
    // offset from overflowing int on large images.
    unsigned char *at(int x, int y) const
    {
        return data + static_cast<std::ptrdiff_t>(y - bounds.y1) * rowBytes +
               static_cast<std::ptrdiff_t>(x - bounds.x1) * comps * depthBytes;
    }
    // Integer depths are scaled to 0..1 while float is returned as stored; memcpy avoids unaligned
    // or type-punned reads.
    double read(int x, int y, int c) const
    {
        const unsigned char *p = at(x, y) + c * depthBytes;
        if (depthBytes == 1)
            return *p / 255.0;
        if (depthBytes == 2) {
            unsigned short s;
            std::memcpy(&s, p, 2);
            return s / 65535.0;
        }
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    // Float values are stored unclamped; integer depths are clamped to 0..1 and rounded, e.g. 0.5
    // becomes lround(127.5) = 128 in a byte image.
    void write(int x, int y, int c, double v) const
    {
        unsigned char *p = at(x, y) + c * depthBytes;
        if (depthBytes == 4) {
            const float f = static_cast<float>(v);
            std::memcpy(p, &f, 4);
            return;
        }
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        if (depthBytes == 1) {
            *p = static_cast<unsigned char>(std::lround(v * 255.0));
        } else {
            const auto s = static_cast<unsigned short>(std::lround(v * 65535.0));
            std::memcpy(p, &s, 2);
        }
    }
};

// Fails when a property is missing, data is null, or depth or components are not among the ones
// described; bounds are read as four ints starting at x1, relying on OfxRectI holding x1, y1, x2,
// y2 in that order.
bool viewOf(OfxPropertySetHandle img, ImageView &v)
{
    char *depth = nullptr, *comps = nullptr;
    void *data = nullptr;
    if (gProps->propGetString(img, kOfxImageEffectPropPixelDepth, 0, &depth) != kOfxStatOK ||
        gProps->propGetString(img, kOfxImageEffectPropComponents, 0, &comps) != kOfxStatOK ||
        gProps->propGetInt(img, kOfxImagePropRowBytes, 0, &v.rowBytes) != kOfxStatOK ||
        gProps->propGetIntN(img, kOfxImagePropBounds, 4, &v.bounds.x1) != kOfxStatOK ||
        gProps->propGetPointer(img, kOfxImagePropData, 0, &data) != kOfxStatOK || !data)
        return false;
    v.data = static_cast<unsigned char *>(data);
    if (!std::strcmp(depth, kOfxBitDepthByte))
        v.depthBytes = 1;
    else if (!std::strcmp(depth, kOfxBitDepthShort))
        v.depthBytes = 2;
    else if (!std::strcmp(depth, kOfxBitDepthFloat))
        v.depthBytes = 4;
    else
        return false;
    if (!std::strcmp(comps, kOfxImageComponentRGBA))
        v.comps = 4;
    else if (!std::strcmp(comps, kOfxImageComponentRGB))
        v.comps = 3;
    else
        return false;
    return true;
}

// Copied byte for byte into host memory by render, so it holds only plain values and pointers into
// the host images.
struct RenderJob {
    ImageView src, dst;
    OfxRectI win;
    double amount;
    int keepAlpha;
};

// Each thread starts at its own offset and steps by the thread count, so rows are shared out
// without two threads writing one row. Example: rows 0..4 with two threads give rows 0,2,4 and
// 1,3.
void renderRows(unsigned int index, unsigned int count, void *arg)
{
    const RenderJob &j = *static_cast<RenderJob *>(arg);
    for (int y = j.win.y1 + static_cast<int>(index); y < j.win.y2; y += static_cast<int>(count))
        for (int x = j.win.x1; x < j.win.x2; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = j.src.read(x, y, c);
                // amount 0 copies, amount 1 inverts; v = 0.2 with amount 0.5 gives 0.2*0.5 +
                // 0.8*0.5 = 0.5.
                j.dst.write(x, y, c, v * (1.0 - j.amount) + (1.0 - v) * j.amount);
            }
            if (j.dst.comps == 4) {
                // An RGB source counts as opaque, so with keepAlpha off an RGBA output from it
                // gets alpha 0.
                const double a = j.src.comps == 4 ? j.src.read(x, y, 3) : 1.0;
                j.dst.write(x, y, 3, j.keepAlpha ? a : 1.0 - a);
            }
        }
}

// Returns failed unless both images and both parameter values are obtained, and releases whichever
// image was fetched on every path.
OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    double time = 0;
    RenderJob job{};
    if (gProps->propGetDouble(in, kOfxPropTime, 0, &time) != kOfxStatOK ||
        gProps->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, &job.win.x1) != kOfxStatOK)
        return kOfxStatFailed;
    OfxImageClipHandle srcClip, dstClip;
    if (gEffect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &srcClip, nullptr) != kOfxStatOK ||
        gEffect->clipGetHandle(effect, kOfxImageEffectOutputClipName, &dstClip, nullptr) != kOfxStatOK)
        return kOfxStatFailed;
    OfxPropertySetHandle srcImg = nullptr, dstImg = nullptr;
    OfxStatus st = kOfxStatFailed;
    if (gEffect->clipGetImage(dstClip, time, nullptr, &dstImg) == kOfxStatOK &&
        gEffect->clipGetImage(srcClip, time, nullptr, &srcImg) == kOfxStatOK && viewOf(srcImg, job.src) &&
        viewOf(dstImg, job.dst)) {
        OfxParamSetHandle set;
        OfxParamHandle pAmount, pAlpha;
        gEffect->getParamSet(effect, &set);
        if (gParams->paramGetHandle(set, "amount", &pAmount, nullptr) == kOfxStatOK &&
            gParams->paramGetHandle(set, "keepAlpha", &pAlpha, nullptr) == kOfxStatOK &&
            gParams->paramGetValueAtTime(pAmount, time, &job.amount) == kOfxStatOK &&
            gParams->paramGetValueAtTime(pAlpha, time, &job.keepAlpha) == kOfxStatOK) {
            // Only the part of the window that both images cover is touched.
            for (const ImageView *v : {&job.src, &job.dst}) {
                // If the window misses an image entirely it becomes empty and renderRows writes
                // nothing.
                if (job.win.x1 < v->bounds.x1) job.win.x1 = v->bounds.x1;
                if (job.win.y1 < v->bounds.y1) job.win.y1 = v->bounds.y1;
                if (job.win.x2 > v->bounds.x2) job.win.x2 = v->bounds.x2;
                if (job.win.y2 > v->bounds.y2) job.win.y2 = v->bounds.y2;
            }
            unsigned int cpus = 1;
            if (gThreads)
                gThreads->multiThreadNumCPUs(&cpus);
            // At most four threads are used whatever the host reports.
            if (cpus > 4)
                cpus = 4;
            // The job record lives in host memory to exercise the memory suite.
            void *mem = nullptr;
            if (gMemory && gMemory->memoryAlloc(effect, sizeof(RenderJob), &mem) == kOfxStatOK) {
                std::memcpy(mem, &job, sizeof job);
                // With the thread suite the host's status is returned; without it the job runs
                // once on this thread.
                st = gThreads ? gThreads->multiThread(renderRows, cpus, mem) : kOfxStatOK;
                if (!gThreads)
                    renderRows(0, 1, mem);
                gMemory->memoryFree(mem);
            } else {
                // Without the memory suite, or if allocation fails, the stack copy is rendered on
                // this thread.
                renderRows(0, 1, &job);
                st = kOfxStatOK;
            }
        }
    }
    if (srcImg)
        gEffect->clipReleaseImage(srcImg);
    if (dstImg)
        gEffect->clipReleaseImage(dstImg);
    return st;
}

// ---- The actions around a render -------------------------------------------

// Up to four numbers separated by ':'; returns how many there were.
int numbers(const std::string &text, double (&out)[4])
{
    // Values are parsed with atof, so non-numeric text reads as 0. Example: "0:0:1920:1080" gives
    // 4, "1:2" gives 2, and empty text gives one 0.
    int n = 0;
    size_t at = 0;
    while (n < 4 && at <= text.size()) {
        const size_t colon = text.find(':', at);
        // When no colon is left, colon - at is huge and substr takes the rest of the text.
        out[n++] = std::atof(text.substr(at, colon - at).c_str());
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return n;
}

// Each action answers only when its key is present; otherwise kOfxStatReplyDefault asks the host
// to use its default behaviour.
OfxStatus aroundRender(const std::string &a, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    std::string v;
    if (a == kOfxImageEffectActionGetClipPreferences && answer("prefs", &v)) {
        // The clip preference names are the property prefix followed by the clip name, here the
        // output clip.
        gProps->propSetString(out, "OfxImageClipPropDepth_Output", 0, v.c_str());
        return kOfxStatOK;
    }
    if (a == kOfxImageEffectActionGetRegionOfDefinition && answer("rod", &v)) {
        double r[4] = {};
        // A region needs exactly four numbers; fewer fail the action.
        if (numbers(v, r) != 4)
            return kOfxStatFailed;
        return gProps->propSetDoubleN(out, kOfxImageEffectPropRegionOfDefinition, 4, r);
    }
    if (a == kOfxImageEffectActionGetRegionsOfInterest && answer("roi", &v)) {
        double r[4] = {};
        if (gProps->propGetDoubleN(in, kOfxImageEffectPropRegionOfInterest, 4, r) != kOfxStatOK)
            return kOfxStatFailed;
        const double n = std::atof(v.c_str());
        // Grows the window on every side: roi=2 turns 0,0,100,100 into -2,-2,102,102 for the
        // Source clip.
        const double grown[4] = {r[0] - n, r[1] - n, r[2] + n, r[3] + n};
        return gProps->propSetDoubleN(out, "OfxImageClipPropRoI_Source", 4, grown);
    }
    if (a == kOfxImageEffectActionIsIdentity && answer("identity", &v)) {
        // Answers that the output is the Source clip at the given time.
        gProps->propSetString(out, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
        gProps->propSetDouble(out, kOfxPropTime, 0, std::atof(v.c_str()));
        return kOfxStatOK;
    }
    // Only the value "failed" makes begin sequence render fail.
    if (a == kOfxImageEffectActionBeginSequenceRender && answer("begin", &v) && v == "failed")
        return kOfxStatFailed;
    return kOfxStatReplyDefault;
}

OfxStatus mainEntry(const char *action, const void *handle, OfxPropertySetHandle in, OfxPropertySetHandle out)
{
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void *>(handle));
    const std::string a = action;
    std::string v;
    // Load repeats the check for the three core suites that describe needs.
    if (a == kOfxActionLoad) {
        if (!gProps || !gEffect || !gParams)
            return kOfxStatErrMissingHostFeature;
        return answer("load", &v) && v == "default" ? kOfxStatReplyDefault : kOfxStatOK;
    }
    if (a == kOfxActionCreateInstance)
        return answer("create", &v) && v == "default" ? kOfxStatReplyDefault : kOfxStatOK;
    // These actions need no work here but are acknowledged as handled rather than defaulted.
    if (a == kOfxActionUnload || a == kOfxActionDestroyInstance || a == kOfxActionBeginInstanceChanged ||
        a == kOfxActionEndInstanceChanged)
        return kOfxStatOK;
    if (a == kOfxActionDescribe)
        return describe(effect);
    if (a == kOfxImageEffectActionDescribeInContext)
        return describeInContext(effect);
    if (a == kOfxActionInstanceChanged)
        return instanceChanged(effect, in);
    if (a == kOfxImageEffectActionRender)
        return render(effect, in);
    // Every remaining action, including unknown ones, goes to aroundRender.
    return aroundRender(a, in, out);
}

// API version 1, plugin version 1.2, with setHost and mainEntry as the entry points.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "net.velmora.test.invert", 1, 2, setHost, mainEntry};

} // namespace

OfxExport int OfxGetNumberOfPlugins(void)
{
    return 1;
}

OfxExport OfxPlugin *OfxGetPlugin(int nth)
{
    // Only index 0 exists; any other index gives null.
    return nth == 0 ? &gPlugin : nullptr;
}
