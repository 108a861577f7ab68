// A small OpenFX filter that takes only part of what the standard offers,
// to see that a host gives it nothing else. Built in variants:
//   TEST_PICKY_RGBA   its clips take RGBA images only (at any depth)
//   TEST_PICKY_FLOAT  it takes float images only (RGB or RGBA)
//   TEST_PICKY_RGB    its clips take RGB images only (at any depth)
//   TEST_PICKY_SPLIT  its Source clip takes RGBA images only and its Output
//                     clip RGB images only (at any depth)
// With TEST_PICKY_ALPHA_ONLY set in the environment its clips declare
// Alpha images only, which no colour frame can become; with
// TEST_PICKY_DEPTHS_IN_CONTEXT it declares its depths when described in
// the filter context instead of at describe.
// It inverts the colour channels and keeps alpha. Handed an image it did
// not declare on that clip, it paints nothing, tells the host why through
// the message suite and fails the render, instead of reading or writing
// past the image.
#include "ofx/OfxApi.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(TEST_PICKY_RGBA) + defined(TEST_PICKY_FLOAT) + defined(TEST_PICKY_RGB) + defined(TEST_PICKY_SPLIT) != 1
#error "build with exactly one of TEST_PICKY_RGBA, TEST_PICKY_FLOAT, TEST_PICKY_RGB and TEST_PICKY_SPLIT"
#endif

namespace {

OfxHost *gHost = nullptr;
const OfxPropertySuiteV1 *gProps = nullptr;
const OfxImageEffectSuiteV1 *gEffect = nullptr;
const OfxMessageSuiteV1 *gMessage = nullptr;

using Names = std::vector<const char *>;

#if defined(TEST_PICKY_RGBA)
const Names kSourceComponents = {kOfxImageComponentRGBA};
const Names kOutputComponents = kSourceComponents;
const Names kDepths = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
const char *const kIdentifier = "net.velmora.test.picky.rgba";
#elif defined(TEST_PICKY_FLOAT)
const Names kSourceComponents = {kOfxImageComponentRGBA, kOfxImageComponentRGB};
const Names kOutputComponents = kSourceComponents;
const Names kDepths = {kOfxBitDepthFloat};
const char *const kIdentifier = "net.velmora.test.picky.float";
#elif defined(TEST_PICKY_RGB)
const Names kSourceComponents = {kOfxImageComponentRGB};
const Names kOutputComponents = kSourceComponents;
const Names kDepths = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
const char *const kIdentifier = "net.velmora.test.picky.rgb";
#else
const Names kSourceComponents = {kOfxImageComponentRGBA};
const Names kOutputComponents = {kOfxImageComponentRGB};
const Names kDepths = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
const char *const kIdentifier = "net.velmora.test.picky.split";
#endif

bool listed(const Names &list, const char *value)
{
    for (const char *v : list)
        if (std::strcmp(v, value) == 0)
            return true;
    return false;
}

void setHost(OfxHost *host)
{
    gHost = host;
    gProps = static_cast<const OfxPropertySuiteV1 *>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
    gEffect = static_cast<const OfxImageEffectSuiteV1 *>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
    gMessage = static_cast<const OfxMessageSuiteV1 *>(host->fetchSuite(host->host, kOfxMessageSuite, 1));
}

void declareDepths(OfxPropertySetHandle props)
{
    for (size_t i = 0; i < kDepths.size(); ++i)
        gProps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, int(i), kDepths[i]);
}

OfxStatus describe(OfxImageEffectHandle effect)
{
    if (!gProps || !gEffect)
        return kOfxStatErrMissingHostFeature;
    OfxPropertySetHandle props;
    gEffect->getPropertySet(effect, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, "Test Picky");
    gProps->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    if (!std::getenv("TEST_PICKY_DEPTHS_IN_CONTEXT"))
        declareDepths(props);
    gProps->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect)
{
    if (std::getenv("TEST_PICKY_DEPTHS_IN_CONTEXT")) {
        OfxPropertySetHandle props;
        gEffect->getPropertySet(effect, &props);
        declareDepths(props);
    }
    for (const char *name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
        OfxPropertySetHandle clip;
        if (gEffect->clipDefine(effect, name, &clip) != kOfxStatOK)
            return kOfxStatFailed;
        if (std::getenv("TEST_PICKY_ALPHA_ONLY")) {
            gProps->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentAlpha);
            continue;
        }
        const Names &components =
            std::strcmp(name, kOfxImageEffectOutputClipName) == 0 ? kOutputComponents : kSourceComponents;
        for (size_t i = 0; i < components.size(); ++i)
            gProps->propSetString(clip, kOfxImageEffectPropSupportedComponents, int(i), components[i]);
    }
    return kOfxStatOK;
}

struct View {
    int comps = 0, bytes = 0, rowBytes = 0;
    OfxRectI bounds{};
    unsigned char *data = nullptr;

    unsigned char *at(int x, int y, int c) const
    {
        return data + static_cast<std::ptrdiff_t>(y - bounds.y1) * rowBytes +
               (static_cast<std::ptrdiff_t>(x - bounds.x1) * comps + c) * bytes;
    }
};

// The image as the plug-in declared its clip's images may be, or a reason
// why not.
bool viewOf(OfxPropertySetHandle img, const Names &components, View &v, std::string &why)
{
    char *depth = nullptr, *comps = nullptr;
    void *data = nullptr;
    if (gProps->propGetString(img, kOfxImageEffectPropPixelDepth, 0, &depth) != kOfxStatOK ||
        gProps->propGetString(img, kOfxImageEffectPropComponents, 0, &comps) != kOfxStatOK ||
        gProps->propGetInt(img, kOfxImagePropRowBytes, 0, &v.rowBytes) != kOfxStatOK ||
        gProps->propGetIntN(img, kOfxImagePropBounds, 4, &v.bounds.x1) != kOfxStatOK ||
        gProps->propGetPointer(img, kOfxImagePropData, 0, &data) != kOfxStatOK || !data) {
        why = "an image without its properties";
        return false;
    }
    if (!listed(components, comps) || !listed(kDepths, depth)) {
        why = std::string("a ") + comps + " " + depth + " image it never declared";
        return false;
    }
    v.data = static_cast<unsigned char *>(data);
    v.comps = std::strcmp(comps, kOfxImageComponentRGBA) == 0 ? 4 : 3;
    v.bytes = std::strcmp(depth, kOfxBitDepthFloat) == 0 ? 4 : std::strcmp(depth, kOfxBitDepthShort) == 0 ? 2 : 1;
    return true;
}

// One component inverted (colour) or copied (alpha), at the image's depth.
void invert(const View &src, const View &dst, int x, int y, int c)
{
    const unsigned char *s = src.at(x, y, c);
    unsigned char *d = dst.at(x, y, c);
    const bool colour = c < 3;
    if (src.bytes == 4) {
        float f;
        std::memcpy(&f, s, 4);
        f = colour ? 1.0f - f : f;
        std::memcpy(d, &f, 4);
    } else if (src.bytes == 2) {
        unsigned short u;
        std::memcpy(&u, s, 2);
        u = static_cast<unsigned short>(colour ? 65535 - u : u);
        std::memcpy(d, &u, 2);
    } else {
        *d = static_cast<unsigned char>(colour ? 255 - *s : *s);
    }
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    double time = 0;
    OfxRectI win{};
    OfxImageClipHandle srcClip, dstClip;
    if (gProps->propGetDouble(in, kOfxPropTime, 0, &time) != kOfxStatOK ||
        gProps->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, &win.x1) != kOfxStatOK ||
        gEffect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &srcClip, nullptr) != kOfxStatOK ||
        gEffect->clipGetHandle(effect, kOfxImageEffectOutputClipName, &dstClip, nullptr) != kOfxStatOK)
        return kOfxStatFailed;
    OfxPropertySetHandle srcImg = nullptr, dstImg = nullptr;
    View src, dst;
    std::string why;
    OfxStatus st = kOfxStatFailed;
    if (gEffect->clipGetImage(srcClip, time, nullptr, &srcImg) == kOfxStatOK &&
        gEffect->clipGetImage(dstClip, time, nullptr, &dstImg) == kOfxStatOK &&
        viewOf(srcImg, kSourceComponents, src, why) && viewOf(dstImg, kOutputComponents, dst, why)) {
        if (src.bytes != dst.bytes) {
            why = "source and output at different depths";
        } else {
            for (int y = win.y1; y < win.y2; ++y)
                for (int x = win.x1; x < win.x2; ++x) {
                    for (int c = 0; c < 3; ++c)
                        invert(src, dst, x, y, c);
                    if (dst.comps == 4 && src.comps == 4)
                        invert(src, dst, x, y, 3);
                }
            st = kOfxStatOK;
        }
    }
    if (st != kOfxStatOK && gMessage)
        gMessage->message(effect, kOfxMessageError, "picky", "handed %s", why.empty() ? "no image" : why.c_str());
    if (srcImg)
        gEffect->clipReleaseImage(srcImg);
    if (dstImg)
        gEffect->clipReleaseImage(dstImg);
    return st;
}

OfxStatus mainEntry(const char *action, const void *handle, OfxPropertySetHandle in, OfxPropertySetHandle)
{
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void *>(handle));
    if (std::strcmp(action, kOfxActionDescribe) == 0)
        return describe(effect);
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
        return describeInContext(effect);
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0)
        return render(effect, in);
    if (std::strcmp(action, kOfxActionLoad) == 0 || std::strcmp(action, kOfxActionCreateInstance) == 0)
        return kOfxStatOK;
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, kIdentifier, 1, 0, setHost, mainEntry};

} // namespace

OfxExport int OfxGetNumberOfPlugins(void)
{
    return 1;
}

OfxExport OfxPlugin *OfxGetPlugin(int nth)
{
    return nth == 0 ? &gPlugin : nullptr;
}
