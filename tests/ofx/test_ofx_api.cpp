// The interface declarations: binary layout as hosts expect it, C and C++
// agreeing, status codes, and every name equal to the standard's string.
#include "ofx/OfxApi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

// Compiled in the C translation unit and given C linkage here, so each call returns a size or
// offset as the C compiler laid it out; indices 0 to 9 pick the record or member, and any other
// index returns 0.
extern "C" size_t velmora_ofx_c_layout(int what);

// Each C answer is held either to the C++ sizeof of the same record or to a fixed byte count, so a
// header change that makes the two languages disagree, or that moves a pinned member, fails here.
TEST(OfxApiLayout, CAndCppAgreeOnEveryPinnedRecord)
{
    EXPECT_EQ(velmora_ofx_c_layout(0), sizeof(OfxPlugin));
    // Index 0 must match both the C++ size above and a fixed 48 bytes, so the record's size is
    // pinned rather than just agreed on.
    EXPECT_EQ(velmora_ofx_c_layout(0), 48u);
    // Index 1 is the offset of mainEntry inside OfxPlugin, pinned at 40 bytes.
    EXPECT_EQ(velmora_ofx_c_layout(1), 40u);
    // Index 2 is sizeof(OfxHost), pinned at 16 bytes.
    EXPECT_EQ(velmora_ofx_c_layout(2), 16u);
    EXPECT_EQ(velmora_ofx_c_layout(3), sizeof(OfxPropertySuiteV1));
    EXPECT_EQ(velmora_ofx_c_layout(4), sizeof(OfxImageEffectSuiteV1));
    EXPECT_EQ(velmora_ofx_c_layout(5), sizeof(OfxParameterSuiteV1));
    // Index 6 is the offset of paramEditEnd; expressed in pointer widths, the pin follows the
    // platform's pointer size rather than a byte count, e.g. 136 bytes where a pointer takes 8.
    EXPECT_EQ(velmora_ofx_c_layout(6), 17 * sizeof(void *));
    // Index 7 is sizeof(OfxRectI), pinned at 16 bytes.
    EXPECT_EQ(velmora_ofx_c_layout(7), 16u);
    EXPECT_EQ(velmora_ofx_c_layout(8), sizeof(OfxMultiThreadSuiteV1));
    // Version 2 of the message suite begins as version 1 does.
    EXPECT_EQ(offsetof(OfxMessageSuiteV2, message), offsetof(OfxMessageSuiteV1, message));
    // Index 9 is the offset of clearPersistentMessage in version 2 of the message suite, two
    // pointer widths from the record's start.
    EXPECT_EQ(velmora_ofx_c_layout(9), 2 * sizeof(void *));
}

TEST(OfxApiLayout, StatusCodesHaveTheStandardsValues)
{
    // Listed so that each code's position is its standard value, from kOfxStatOK at 0 to
    // kOfxStatReplyDefault at 14.
    const int codes[] = {kOfxStatOK,          kOfxStatFailed,        kOfxStatErrFatal,
                         kOfxStatErrUnknown,  kOfxStatErrMissingHostFeature, kOfxStatErrUnsupported,
                         kOfxStatErrExists,   kOfxStatErrFormat,     kOfxStatErrMemory,
                         kOfxStatErrBadHandle, kOfxStatErrBadIndex,  kOfxStatErrValue,
                         kOfxStatReplyYes,    kOfxStatReplyNo,       kOfxStatReplyDefault};
    // The bound 15 is the array's length, so a code added to the list needs it raised; each code
    // must equal its position, e.g. kOfxStatErrMemory, ninth in the list, must be 8.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(codes[i], i);
}

// Every string the interface headers declare, with its text as the
// standard publishes it. Most are their macro's name without the leading
// 'k'; the standard's exceptions are written out in kExceptions, including
// those our headers do not declare, so that a later declaration is held to
// them too.
#define SELF_NAMED(m) {#m, m, #m + 1}
// NAMED spells out the standard's text for an exception; SELF_NAMED above derives it from the
// stringized macro name starting at its second character, so SELF_NAMED(kOfxActionLoad) yields the
// name "kOfxActionLoad", the compiled value and the text "OfxActionLoad".
#define NAMED(m, text) {#m, m, text}

namespace {

// One row of kDeclared: the macro's name, the string it compiles to, and the text the standard
// gives it; the test compares the last two and also rederives the third from the name.
struct DeclaredName {
    const char *macro;
    // Taken from the macro itself, so it is the value the headers really produce.
    const char *value; // as compiled
    // Either the name without its leading 'k' or, for an exception, the kExceptions entry; the
    // test checks which.
    const char *standard;
};

// Macro name to standard text wherever dropping the leading 'k' does not give the text; several
// entries keep a 'k' in the text, e.g. kOfxPropKeySym maps to itself. Used both to check
// kDeclared's own rows and to check every define read from the header files.
const std::map<std::string, std::string> kExceptions = {
    {"kOfxImageEffectPluginApi", "OfxImageEffectPluginAPI"},
    {"kOfxHostNativeOriginBottomLeft", "kOfxImageEffectHostPropNativeOriginBottomLeft"},
    {"kOfxHostNativeOriginTopLeft", "kOfxImageEffectHostPropNativeOriginTopLeft"},
    {"kOfxHostNativeOriginCenter", "kOfxImageEffectHostPropNativeOriginCenter"},
    {"kOfxImagePreMultiplied", "OfxImageAlphaPremultiplied"},
    {"kOfxImageUnPreMultiplied", "OfxImageAlphaUnPremultiplied"},
    {"kOfxImageFieldNone", "OfxFieldNone"},
    {"kOfxImageFieldLower", "OfxFieldLower"},
    {"kOfxImageFieldUpper", "OfxFieldUpper"},
    {"kOfxImageFieldBoth", "OfxFieldBoth"},
    {"kOfxImageFieldSingle", "OfxFieldSingle"},
    {"kOfxImageFieldDoubled", "OfxFieldDoubled"},
    {"kOfxImageEffectOutputClipName", "Output"},
    {"kOfxImageEffectSimpleSourceClipName", "Source"},
    {"kOfxImageEffectTransitionSourceFromClipName", "SourceFrom"},
    {"kOfxImageEffectTransitionSourceToClipName", "SourceTo"},
    {"kOfxImageEffectTransitionParamName", "Transition"},
    {"kOfxImageEffectRetimerParamName", "SourceTime"},
    {"kOfxParamPropCustomInterpCallbackV1", "OfxParamPropCustomCallbackV1"},
    {"kOfxParamPropUseHostOverlayHandle", "kOfxParamPropUseHostOverlayHandle"},
    {"kOfxPropKeySym", "kOfxPropKeySym"},
    {"kOfxPropKeyString", "kOfxPropKeyString"},
    {"kOfxImageEffectPropSupportsMultipleClipDepths", "OfxImageEffectPropMultipleClipDepths"},
    {"kOfxImageEffectPropProjectPixelAspectRatio", "OfxImageEffectPropPixelAspectRatio"},
};

// Every string macro the headers declare; the names test requires each header define to appear
// here exactly once and nothing else, so a new define must be added, through SELF_NAMED or, for an
// exception, NAMED together with a kExceptions entry.
const DeclaredName kDeclared[] = {
        // OfxCore.h
        SELF_NAMED(kOfxActionLoad), SELF_NAMED(kOfxActionDescribe), SELF_NAMED(kOfxActionUnload),
        SELF_NAMED(kOfxActionPurgeCaches), SELF_NAMED(kOfxActionSyncPrivateData),
        SELF_NAMED(kOfxActionCreateInstance), SELF_NAMED(kOfxActionDestroyInstance),
        SELF_NAMED(kOfxActionInstanceChanged), SELF_NAMED(kOfxActionBeginInstanceChanged),
        SELF_NAMED(kOfxActionEndInstanceChanged), SELF_NAMED(kOfxActionBeginInstanceEdit),
        SELF_NAMED(kOfxActionEndInstanceEdit), SELF_NAMED(kOfxPropAPIVersion), SELF_NAMED(kOfxPropTime),
        SELF_NAMED(kOfxPropIsInteractive), SELF_NAMED(kOfxPluginPropFilePath), SELF_NAMED(kOfxPropInstanceData),
        SELF_NAMED(kOfxPropType), SELF_NAMED(kOfxPropName), SELF_NAMED(kOfxPropVersion),
        SELF_NAMED(kOfxPropVersionLabel), SELF_NAMED(kOfxPropPluginDescription), SELF_NAMED(kOfxPropLabel),
        SELF_NAMED(kOfxPropIcon), SELF_NAMED(kOfxPropShortLabel), SELF_NAMED(kOfxPropLongLabel),
        SELF_NAMED(kOfxPropChangeReason), SELF_NAMED(kOfxPropEffectInstance), SELF_NAMED(kOfxPropHostOSHandle),
        SELF_NAMED(kOfxChangeUserEdited), SELF_NAMED(kOfxChangePluginEdited), SELF_NAMED(kOfxChangeTime),
        SELF_NAMED(kOfxTypeImageEffectHost), SELF_NAMED(kOfxTypeImageEffect),
        SELF_NAMED(kOfxTypeImageEffectInstance), SELF_NAMED(kOfxTypeParameter),
        SELF_NAMED(kOfxTypeParameterInstance), SELF_NAMED(kOfxTypeClip), SELF_NAMED(kOfxTypeImage),
        // OfxImageEffect.h
        SELF_NAMED(kOfxImageEffectContextGenerator), SELF_NAMED(kOfxImageEffectContextFilter),
        SELF_NAMED(kOfxImageEffectContextTransition), SELF_NAMED(kOfxImageEffectContextPaint),
        SELF_NAMED(kOfxImageEffectContextGeneral), SELF_NAMED(kOfxImageEffectContextRetimer),
        SELF_NAMED(kOfxImageEffectActionGetRegionOfDefinition),
        SELF_NAMED(kOfxImageEffectActionGetRegionsOfInterest), SELF_NAMED(kOfxImageEffectActionGetTimeDomain),
        SELF_NAMED(kOfxImageEffectActionGetFramesNeeded), SELF_NAMED(kOfxImageEffectActionGetClipPreferences),
        SELF_NAMED(kOfxImageEffectActionIsIdentity), SELF_NAMED(kOfxImageEffectActionRender),
        SELF_NAMED(kOfxImageEffectActionBeginSequenceRender),
        SELF_NAMED(kOfxImageEffectActionEndSequenceRender), SELF_NAMED(kOfxImageEffectActionDescribeInContext),
        SELF_NAMED(kOfxImageEffectHostPropIsBackground), SELF_NAMED(kOfxImageEffectPropSupportsOverlays),
        SELF_NAMED(kOfxImageEffectPropSupportsMultiResolution), SELF_NAMED(kOfxImageEffectPropSupportsTiles),
        SELF_NAMED(kOfxImageEffectPropTemporalClipAccess), SELF_NAMED(kOfxImageEffectPropSupportedComponents),
        SELF_NAMED(kOfxImageEffectPropSupportedContexts), SELF_NAMED(kOfxImageEffectPropSupportedPixelDepths),
        SELF_NAMED(kOfxImageEffectPropSupportsMultipleClipPARs),
        SELF_NAMED(kOfxImageEffectPropSetableFrameRate), SELF_NAMED(kOfxImageEffectPropSetableFielding),
        SELF_NAMED(kOfxImageEffectPluginPropGrouping), SELF_NAMED(kOfxImageEffectPluginPropSingleInstance),
        SELF_NAMED(kOfxImageEffectPluginRenderThreadSafety),
        SELF_NAMED(kOfxImageEffectPluginPropHostFrameThreading),
        SELF_NAMED(kOfxImageEffectPluginPropOverlayInteractV1),
        SELF_NAMED(kOfxImageEffectPluginPropFieldRenderTwiceAlways),
        SELF_NAMED(kOfxImageEffectPropClipPreferencesSlaveParam), SELF_NAMED(kOfxImageEffectPropContext),
        SELF_NAMED(kOfxImageEffectPropPixelDepth), SELF_NAMED(kOfxImageEffectPropComponents),
        SELF_NAMED(kOfxImageEffectPropPreMultiplication), SELF_NAMED(kOfxImageEffectPropFrameRate),
        SELF_NAMED(kOfxImageEffectPropFrameRange), SELF_NAMED(kOfxImageEffectPropUnmappedFrameRange),
        SELF_NAMED(kOfxImageEffectPropUnmappedFrameRate), SELF_NAMED(kOfxImageEffectPropFrameStep),
        SELF_NAMED(kOfxImageEffectPropProjectSize), SELF_NAMED(kOfxImageEffectPropProjectOffset),
        SELF_NAMED(kOfxImageEffectPropProjectExtent), SELF_NAMED(kOfxImageEffectInstancePropEffectDuration),
        SELF_NAMED(kOfxImageEffectInstancePropSequentialRender), SELF_NAMED(kOfxImageEffectPropRenderScale),
        SELF_NAMED(kOfxImageEffectPropRenderWindow), SELF_NAMED(kOfxImageEffectPropFieldToRender),
        SELF_NAMED(kOfxImageEffectPropSequentialRenderStatus),
        SELF_NAMED(kOfxImageEffectPropInteractiveRenderStatus),
        SELF_NAMED(kOfxImageEffectPropRegionOfDefinition), SELF_NAMED(kOfxImageEffectPropRegionOfInterest),
        SELF_NAMED(kOfxImageEffectRenderUnsafe), SELF_NAMED(kOfxImageEffectRenderInstanceSafe),
        SELF_NAMED(kOfxImageEffectRenderFullySafe), SELF_NAMED(kOfxImageClipPropOptional),
        SELF_NAMED(kOfxImageClipPropIsMask), SELF_NAMED(kOfxImageClipPropFieldExtraction),
        SELF_NAMED(kOfxImageClipPropFieldOrder), SELF_NAMED(kOfxImageClipPropConnected),
        SELF_NAMED(kOfxImageClipPropUnmappedPixelDepth), SELF_NAMED(kOfxImageClipPropUnmappedComponents),
        SELF_NAMED(kOfxImageClipPropContinuousSamples), SELF_NAMED(kOfxImageEffectFrameVarying),
        SELF_NAMED(kOfxImagePropData),
        SELF_NAMED(kOfxImagePropBounds), SELF_NAMED(kOfxImagePropRegionOfDefinition),
        SELF_NAMED(kOfxImagePropRowBytes), SELF_NAMED(kOfxImagePropPixelAspectRatio),
        SELF_NAMED(kOfxImagePropField), SELF_NAMED(kOfxImagePropUniqueIdentifier), SELF_NAMED(kOfxBitDepthNone),
        SELF_NAMED(kOfxBitDepthByte), SELF_NAMED(kOfxBitDepthShort), SELF_NAMED(kOfxBitDepthHalf),
        SELF_NAMED(kOfxBitDepthFloat), SELF_NAMED(kOfxImageComponentNone), SELF_NAMED(kOfxImageComponentRGBA),
        SELF_NAMED(kOfxImageComponentRGB), SELF_NAMED(kOfxImageComponentAlpha), SELF_NAMED(kOfxImageOpaque),
        SELF_NAMED(kOfxImageEffectSuite),
        // OfxInteract.h
        SELF_NAMED(kOfxInteractSuite),
        // OfxMemory.h
        SELF_NAMED(kOfxMemorySuite),
        // OfxMessage.h
        SELF_NAMED(kOfxMessageSuite), SELF_NAMED(kOfxMessageFatal), SELF_NAMED(kOfxMessageError),
        SELF_NAMED(kOfxMessageWarning), SELF_NAMED(kOfxMessageMessage), SELF_NAMED(kOfxMessageLog),
        SELF_NAMED(kOfxMessageQuestion),
        // OfxMultiThread.h
        SELF_NAMED(kOfxMultiThreadSuite),
        // OfxParam.h
        SELF_NAMED(kOfxParameterSuite), SELF_NAMED(kOfxParamTypeInteger), SELF_NAMED(kOfxParamTypeDouble),
        SELF_NAMED(kOfxParamTypeBoolean), SELF_NAMED(kOfxParamTypeChoice), SELF_NAMED(kOfxParamTypeRGBA),
        SELF_NAMED(kOfxParamTypeRGB), SELF_NAMED(kOfxParamTypeDouble2D), SELF_NAMED(kOfxParamTypeInteger2D),
        SELF_NAMED(kOfxParamTypeDouble3D), SELF_NAMED(kOfxParamTypeInteger3D), SELF_NAMED(kOfxParamTypeString),
        SELF_NAMED(kOfxParamTypeCustom), SELF_NAMED(kOfxParamTypeGroup), SELF_NAMED(kOfxParamTypePage),
        SELF_NAMED(kOfxParamTypePushButton), SELF_NAMED(kOfxParamHostPropSupportsCustomAnimation),
        SELF_NAMED(kOfxParamHostPropSupportsStringAnimation),
        SELF_NAMED(kOfxParamHostPropSupportsBooleanAnimation),
        SELF_NAMED(kOfxParamHostPropSupportsChoiceAnimation),
        SELF_NAMED(kOfxParamHostPropSupportsCustomInteract), SELF_NAMED(kOfxParamHostPropMaxParameters),
        SELF_NAMED(kOfxParamHostPropMaxPages), SELF_NAMED(kOfxParamHostPropPageRowColumnCount),
        SELF_NAMED(kOfxParamPropType), SELF_NAMED(kOfxParamPropSecret), SELF_NAMED(kOfxParamPropHint),
        SELF_NAMED(kOfxParamPropScriptName), SELF_NAMED(kOfxParamPropParent), SELF_NAMED(kOfxParamPropEnabled),
        SELF_NAMED(kOfxParamPropDataPtr), SELF_NAMED(kOfxParamPropCanUndo), SELF_NAMED(kOfxParamPropDefault),
        SELF_NAMED(kOfxParamPropAnimates), SELF_NAMED(kOfxParamPropIsAnimating),
        SELF_NAMED(kOfxParamPropIsAutoKeying), SELF_NAMED(kOfxParamPropPersistant),
        SELF_NAMED(kOfxParamPropEvaluateOnChange), SELF_NAMED(kOfxParamPropPluginMayWrite),
        SELF_NAMED(kOfxParamPropCacheInvalidation), SELF_NAMED(kOfxParamPropMin), SELF_NAMED(kOfxParamPropMax),
        SELF_NAMED(kOfxParamPropDisplayMin), SELF_NAMED(kOfxParamPropDisplayMax),
        SELF_NAMED(kOfxParamPropIncrement), SELF_NAMED(kOfxParamPropDigits),
        SELF_NAMED(kOfxParamPropDoubleType), SELF_NAMED(kOfxParamPropShowTimeMarker),
        SELF_NAMED(kOfxParamPropChoiceOption), SELF_NAMED(kOfxParamPropGroupOpen),
        SELF_NAMED(kOfxParamPropPageChild), SELF_NAMED(kOfxParamPropInteractV1),
        SELF_NAMED(kOfxParamPropStringMode), SELF_NAMED(kOfxParamDoubleTypePlain),
        SELF_NAMED(kOfxParamDoubleTypeAngle), SELF_NAMED(kOfxParamDoubleTypeScale),
        SELF_NAMED(kOfxParamDoubleTypeTime), SELF_NAMED(kOfxParamDoubleTypeAbsoluteTime),
        SELF_NAMED(kOfxParamInvalidateValueChange), SELF_NAMED(kOfxParamInvalidateValueChangeToEnd),
        SELF_NAMED(kOfxParamInvalidateAll),
        // OfxProperty.h
        SELF_NAMED(kOfxPropertySuite),
        // the exceptions our headers declare
        NAMED(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI"),
        NAMED(kOfxImageEffectOutputClipName, "Output"),
        NAMED(kOfxImageEffectSimpleSourceClipName, "Source"),
        NAMED(kOfxImageEffectTransitionSourceFromClipName, "SourceFrom"),
        NAMED(kOfxImageEffectTransitionSourceToClipName, "SourceTo"),
        NAMED(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths"),
        NAMED(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio"),
        NAMED(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied"),
        NAMED(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied"),
        NAMED(kOfxImageFieldNone, "OfxFieldNone"),
        NAMED(kOfxImageFieldLower, "OfxFieldLower"),
        NAMED(kOfxImageFieldUpper, "OfxFieldUpper"),
        NAMED(kOfxImageFieldBoth, "OfxFieldBoth"),
        NAMED(kOfxImageFieldSingle, "OfxFieldSingle"),
        NAMED(kOfxImageFieldDoubled, "OfxFieldDoubled"),
};

// Every `#define kName "text"` of the interface headers, read from the
// files themselves.
std::map<std::string, std::string> declaredInHeaders()
{
    // Keyed by macro name, so a name defined in two of the files is counted once, with the text of
    // the file read last.
    std::map<std::string, std::string> found;
    // Matches only a define at the very start of a line whose name begins with 'k' and whose value
    // is a plain quoted string; an indented define or one whose value is not a string is not
    // collected, and the table's row count must agree with what this finds.
    const std::regex define("^#define (k[A-Za-z0-9_]+)[ \\t]+\"([^\"]*)\"");
    // The nine interface headers, read from OFX_HEADER_DIR; defines in a header left off this list
    // go unchecked.
    for (const char *file : {"OfxApi.h", "OfxCore.h", "OfxImageEffect.h", "OfxInteract.h", "OfxMemory.h",
                             "OfxMessage.h", "OfxMultiThread.h", "OfxParam.h", "OfxProperty.h"}) {
        std::ifstream in(std::string(OFX_HEADER_DIR) + "/" + file);
        // A file that cannot be opened fails the test but the loop goes on; its getline loop then
        // reads nothing.
        EXPECT_TRUE(in.good()) << file;
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, define))
                found[m[1]] = m[2];
    }
    return found;
}

} // namespace

// Checks the table three ways: each compiled value against the row's standard text, that text
// against the naming rule and kExceptions, and the table's names against the defines found in the
// header files themselves.
TEST(OfxApiNames, EveryDeclaredStringIsTheStandardsText)
{
    std::set<std::string> inTable;
    for (const DeclaredName &n : kDeclared) {
        EXPECT_STREQ(n.value, n.standard) << n.macro;
        const auto exception = kExceptions.find(n.macro);
        // With no exception the expected text is the macro name from its second character, e.g.
        // kOfxPropTime gives OfxPropTime; a mismatch here points at a wrong row in the table
        // rather than at a header.
        EXPECT_EQ(n.standard, exception != kExceptions.end() ? exception->second : std::string(n.macro + 1))
            << n.macro << ": the table itself must follow the standard";
        // insert's second member is false for a name already present, which flags a row written
        // twice.
        EXPECT_TRUE(inTable.insert(n.macro).second) << n.macro << " twice in the table";
    }
    const std::map<std::string, std::string> declared = declaredInHeaders();
    // Equal sizes, together with every header name being found in the table below, make the two
    // name sets identical, so a row with no matching header define also fails.
    EXPECT_EQ(declared.size(), inTable.size());
    for (const auto &d : declared) {
        EXPECT_TRUE(inTable.count(d.first)) << d.first << " is declared but not in the table";
        const auto exception = kExceptions.find(d.first);
        // Checks the text as written in the header file, independently of the compiled value
        // checked above.
        EXPECT_EQ(d.second, exception != kExceptions.end() ? exception->second : d.first.substr(1)) << d.first;
    }
}

TEST(OfxApiNames, TheApiNameAndVersion)
{
    // The API version is a number rather than a string, so it stays outside the table and is
    // checked here on its own.
    EXPECT_STREQ(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(kOfxImageEffectPluginApiVersion, 1);
}
