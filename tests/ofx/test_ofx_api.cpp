// The interface declarations: binary layout as hosts expect it, C and C++
// agreeing, status codes, and every name equal to the standard's string.
#include "ofx/OfxApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" size_t velmora_ofx_c_layout(int what);

TEST(OfxApiLayout, CAndCppAgreeOnEveryPinnedRecord)
{
    EXPECT_EQ(velmora_ofx_c_layout(0), sizeof(OfxPlugin));
    EXPECT_EQ(velmora_ofx_c_layout(0), 48u);
    EXPECT_EQ(velmora_ofx_c_layout(1), 40u);
    EXPECT_EQ(velmora_ofx_c_layout(2), 16u);
    EXPECT_EQ(velmora_ofx_c_layout(3), sizeof(OfxPropertySuiteV1));
    EXPECT_EQ(velmora_ofx_c_layout(4), sizeof(OfxImageEffectSuiteV1));
    EXPECT_EQ(velmora_ofx_c_layout(5), sizeof(OfxParameterSuiteV1));
    EXPECT_EQ(velmora_ofx_c_layout(6), 17 * sizeof(void *));
    EXPECT_EQ(velmora_ofx_c_layout(7), 16u);
    EXPECT_EQ(velmora_ofx_c_layout(8), sizeof(OfxMultiThreadSuiteV1));
}

TEST(OfxApiLayout, StatusCodesHaveTheStandardsValues)
{
    const int codes[] = {kOfxStatOK,          kOfxStatFailed,        kOfxStatErrFatal,
                         kOfxStatErrUnknown,  kOfxStatErrMissingHostFeature, kOfxStatErrUnsupported,
                         kOfxStatErrExists,   kOfxStatErrFormat,     kOfxStatErrMemory,
                         kOfxStatErrBadHandle, kOfxStatErrBadIndex,  kOfxStatErrValue,
                         kOfxStatReplyYes,    kOfxStatReplyNo,       kOfxStatReplyDefault};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(codes[i], i);
}

// Most names of the standard are their macro's name without the leading 'k'.
#define SELF_NAMED(m) {#m, m}

TEST(OfxApiNames, SelfNamedStringsMatchTheirMacro)
{
    const std::pair<const char *, const char *> names[] = {
        SELF_NAMED(kOfxActionLoad), SELF_NAMED(kOfxActionUnload), SELF_NAMED(kOfxActionDescribe),
        SELF_NAMED(kOfxActionCreateInstance), SELF_NAMED(kOfxActionDestroyInstance),
        SELF_NAMED(kOfxActionInstanceChanged), SELF_NAMED(kOfxActionBeginInstanceChanged),
        SELF_NAMED(kOfxActionEndInstanceChanged), SELF_NAMED(kOfxActionPurgeCaches),
        SELF_NAMED(kOfxActionSyncPrivateData), SELF_NAMED(kOfxImageEffectActionDescribeInContext),
        SELF_NAMED(kOfxImageEffectActionRender), SELF_NAMED(kOfxImageEffectActionGetRegionOfDefinition),
        SELF_NAMED(kOfxImageEffectActionGetRegionsOfInterest), SELF_NAMED(kOfxImageEffectActionIsIdentity),
        SELF_NAMED(kOfxImageEffectActionGetClipPreferences), SELF_NAMED(kOfxImageEffectActionBeginSequenceRender),
        SELF_NAMED(kOfxImageEffectActionEndSequenceRender),
        SELF_NAMED(kOfxPropertySuite), SELF_NAMED(kOfxImageEffectSuite), SELF_NAMED(kOfxParameterSuite),
        SELF_NAMED(kOfxMessageSuite), SELF_NAMED(kOfxMemorySuite), SELF_NAMED(kOfxMultiThreadSuite),
        SELF_NAMED(kOfxInteractSuite),
        SELF_NAMED(kOfxPropTime), SELF_NAMED(kOfxPropType), SELF_NAMED(kOfxPropName), SELF_NAMED(kOfxPropLabel),
        SELF_NAMED(kOfxPropIcon), SELF_NAMED(kOfxPropChangeReason), SELF_NAMED(kOfxPropPluginDescription),
        SELF_NAMED(kOfxPropInstanceData), SELF_NAMED(kOfxPluginPropFilePath), SELF_NAMED(kOfxPropAPIVersion),
        SELF_NAMED(kOfxChangeUserEdited), SELF_NAMED(kOfxChangePluginEdited), SELF_NAMED(kOfxChangeTime),
        SELF_NAMED(kOfxTypeParameter), SELF_NAMED(kOfxTypeClip), SELF_NAMED(kOfxTypeImage),
        SELF_NAMED(kOfxTypeImageEffect), SELF_NAMED(kOfxTypeImageEffectInstance),
        SELF_NAMED(kOfxTypeImageEffectHost),
        SELF_NAMED(kOfxImageEffectPropSupportedPixelDepths), SELF_NAMED(kOfxImageEffectPropSupportedContexts),
        SELF_NAMED(kOfxImageEffectPropSupportedComponents), SELF_NAMED(kOfxImageEffectPluginPropGrouping),
        SELF_NAMED(kOfxImageEffectPluginRenderThreadSafety), SELF_NAMED(kOfxImageEffectPluginPropHostFrameThreading),
        SELF_NAMED(kOfxImageEffectPropSupportsTiles), SELF_NAMED(kOfxImageEffectPropContext),
        SELF_NAMED(kOfxImageEffectPropPixelDepth), SELF_NAMED(kOfxImageEffectPropComponents),
        SELF_NAMED(kOfxImageEffectPropRenderWindow), SELF_NAMED(kOfxImageEffectPropRenderScale),
        SELF_NAMED(kOfxImageEffectPropFieldToRender),
        SELF_NAMED(kOfxImagePropRowBytes), SELF_NAMED(kOfxImagePropBounds), SELF_NAMED(kOfxImagePropData),
        SELF_NAMED(kOfxImagePropRegionOfDefinition), SELF_NAMED(kOfxImagePropPixelAspectRatio),
        SELF_NAMED(kOfxImageEffectContextFilter), SELF_NAMED(kOfxImageEffectContextGeneral),
        SELF_NAMED(kOfxImageEffectRenderFullySafe), SELF_NAMED(kOfxImageEffectRenderInstanceSafe),
        SELF_NAMED(kOfxImageEffectRenderUnsafe),
        SELF_NAMED(kOfxBitDepthByte), SELF_NAMED(kOfxBitDepthShort), SELF_NAMED(kOfxBitDepthFloat),
        SELF_NAMED(kOfxBitDepthNone), SELF_NAMED(kOfxImageComponentRGBA), SELF_NAMED(kOfxImageComponentRGB),
        SELF_NAMED(kOfxImageComponentAlpha), SELF_NAMED(kOfxImageOpaque),
        SELF_NAMED(kOfxParamTypeDouble), SELF_NAMED(kOfxParamTypeInteger), SELF_NAMED(kOfxParamTypeBoolean),
        SELF_NAMED(kOfxParamTypeChoice), SELF_NAMED(kOfxParamTypeRGB), SELF_NAMED(kOfxParamTypeRGBA),
        SELF_NAMED(kOfxParamTypeGroup), SELF_NAMED(kOfxParamTypePushButton), SELF_NAMED(kOfxParamTypePage),
        SELF_NAMED(kOfxParamTypeString),
        SELF_NAMED(kOfxParamPropDefault), SELF_NAMED(kOfxParamPropMin), SELF_NAMED(kOfxParamPropMax),
        SELF_NAMED(kOfxParamPropDisplayMin), SELF_NAMED(kOfxParamPropDisplayMax),
        SELF_NAMED(kOfxParamPropDoubleType), SELF_NAMED(kOfxParamDoubleTypePlain),
        SELF_NAMED(kOfxParamDoubleTypeAngle), SELF_NAMED(kOfxParamPropEnabled), SELF_NAMED(kOfxParamPropSecret),
        SELF_NAMED(kOfxParamPropParent), SELF_NAMED(kOfxParamPropChoiceOption),
        SELF_NAMED(kOfxParamPropPluginMayWrite), SELF_NAMED(kOfxParamPropType), SELF_NAMED(kOfxParamPropHint),
        SELF_NAMED(kOfxParamPropAnimates), SELF_NAMED(kOfxParamPropPersistant),
        SELF_NAMED(kOfxParamPropEvaluateOnChange), SELF_NAMED(kOfxParamPropScriptName),
        SELF_NAMED(kOfxMessageError), SELF_NAMED(kOfxMessageMessage), SELF_NAMED(kOfxMessageQuestion),
        SELF_NAMED(kOfxMessageFatal), SELF_NAMED(kOfxMessageLog),
    };
    for (const auto &n : names)
        EXPECT_STREQ(n.first + 1, n.second) << n.first;
}

TEST(OfxApiNames, NamesThatAreNotTheirMacro)
{
    EXPECT_STREQ(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(kOfxImageEffectPluginApiVersion, 1);
    EXPECT_STREQ(kOfxImageEffectOutputClipName, "Output");
    EXPECT_STREQ(kOfxImageEffectSimpleSourceClipName, "Source");
}
