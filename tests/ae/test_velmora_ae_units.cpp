// The effect's small rules on their own: host kinds, cutting texts for the
// host's fixed fields, the leading-layer count of the id map, 16.16 angles,
// and the per-command suite cache.

#include "AEGP_SuiteHandler.h"
#include "VideoThunk.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace {

using namespace Selvo;

// Packs four characters into an A_long with the first character in the top byte, so code("FXTC")
// matches a host's four-character application id; the unsigned char casts keep bytes above 0x7f
// from sign-extending into the higher bytes.
constexpr A_long code(const char (&s)[5])
{
    return static_cast<A_long>((A_u_long(static_cast<unsigned char>(s[0])) << 24) |
                               (A_u_long(static_cast<unsigned char>(s[1])) << 16) |
                               (A_u_long(static_cast<unsigned char>(s[2])) << 8) |
                               A_u_long(static_cast<unsigned char>(s[3])));
}

TEST(AeRules, HostKindAndNewerHostFromTheApplicationId)
{
    EXPECT_EQ(Detail::hostKindOf(code("FXTC")), VRPC::Host_FXTC);
    // The byte-reversed id is expected to map to the same kind, so hostKindOf accepts either byte
    // order, while a changed letter case ("FXTc") or a zero id gives Host_Other.
    EXPECT_EQ(Detail::hostKindOf(code("CTXF")), VRPC::Host_FXTC);
    EXPECT_EQ(Detail::hostKindOf(code("PrMr")), VRPC::Host_PrMr);
    EXPECT_EQ(Detail::hostKindOf(code("rMrP")), VRPC::Host_PrMr);
    EXPECT_EQ(Detail::hostKindOf(code("OpFX")), VRPC::Host_OpFX);
    EXPECT_EQ(Detail::hostKindOf(code("XFpO")), VRPC::Host_OpFX);
    EXPECT_EQ(Detail::hostKindOf(code("FXTc")), VRPC::Host_Other);
    EXPECT_EQ(Detail::hostKindOf(0), VRPC::Host_Other);
    // A spec version of 13.0 counts as newer for FXTC and 12.28 does not, and the PrMr id is not
    // newer even at 13.0.
    EXPECT_TRUE(Detail::isNewerHost(code("FXTC"), PF_SpecVersion{13, 0}));
    EXPECT_FALSE(Detail::isNewerHost(code("FXTC"), PF_SpecVersion{12, 28}));
    EXPECT_FALSE(Detail::isNewerHost(code("PrMr"), PF_SpecVersion{13, 0}));
}

TEST(AeRules, TextsAreCutWithoutSplittingACharacter)
{
    // Each case gives an input text, a byte limit and the expected cut.
    const struct {
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {"short", 31, "short"},
        {std::string(40, 'a'), 31, std::string(31, 'a')},
        {std::string(30, 'a') + "\xc3\xa9", 31, std::string(30, 'a')},
        {std::string(29, 'a') + "\xc3\xa9", 31, std::string(29, 'a') + "\xc3\xa9"},
        {std::string(29, 'a') + "\xe2\x82\xac", 31, std::string(29, 'a')},
        {std::string(28, 'a') + "\xf0\x9f\x8e\xa8" + "x", 31, std::string(28, 'a')},
        {"\xc3\xa9", 1, ""},
        {"", 0, ""},
    };
    // Traces: 30 'a' plus the 2-byte é is 32 bytes, so a 31-byte cut would split é and drops it
    // whole; 29 'a' plus é is exactly 31 and stays; the 3-byte euro sign after 29 bytes and the
    // 4-byte emoji after 28 bytes are dropped, along with everything after them.
    for (const auto &c : cases)
        EXPECT_EQ(Detail::cutUtf8(c.text, c.max), c.cut) << c.text;

    // The 'x' fill shows that a terminator is written, since a 32-byte field holds at most 31 text
    // bytes and the 2-byte é at bytes 30 and 31 does not fit.
    char field[32];
    std::memset(field, 'x', sizeof field);
    Detail::copyToHostField(field, sizeof field, std::string(30, 'b') + "\xc3\xa9" + "tail");
    EXPECT_EQ(std::string(field), std::string(30, 'b'));

    char msg[256];
    // A plain ASCII overflow into a 256-byte message buffer is cut to exactly 255 bytes plus the
    // terminator.
    Detail::copyToHostField(msg, sizeof msg, "Exception caught: " + std::string(300, 'z'));
    EXPECT_EQ(std::strlen(msg), 255u);
}

TEST(AeRules, LeadingLayersOfTheIdMap)
{
    // host parameters, described entries -> leading layers
    const int cases[][3] = {{27, 26, 1}, {28, 26, 2}, {30, 26, 1}, {1, 26, 1},
                            {2, 26, 2},  {0, 26, 1},  {-3, 26, 1}, {5, 0, 1}};
    // Per the expected results, 27 and 28 host parameters against 26 described entries give 1 and
    // 2 leading layers, while 30, zero, a negative count and an empty map all give 1.
    for (const auto &c : cases)
        EXPECT_EQ(Detail::leadingLayerCount(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(AeRules, AnglesAsFixedPoint)
{
    // Values are scaled by 65536, so 0.5 becomes 32768, a tiny negative value truncates to 0
    // rather than -1, and magnitudes beyond int range saturate at INT_MAX or INT_MIN instead of
    // overflowing.
    EXPECT_EQ(Detail::toFixed(45.0), 45 << 16);
    EXPECT_EQ(Detail::toFixed(-180.0), -(180 << 16));
    EXPECT_EQ(Detail::toFixed(0.5), 1 << 15);
    EXPECT_EQ(Detail::toFixed(-0.00001), 0) << "truncated toward zero";
    EXPECT_EQ(Detail::toFixed(1e12), INT_MAX);
    EXPECT_EQ(Detail::toFixed(-1e12), INT_MIN);
}

// A basic suite that counts what is acquired and released.
std::map<std::string, int> gAcquired, gReleased;
// Names the one suite that acquireFn reports as missing; it is empty when every suite is found.
std::string gMissing;
// Gives successful acquires a non-null address to hand back.
int gDummySuite[64];

// Counts each acquire under "name/version" and clears the out pointer first, so a missing suite
// leaves it null and is not counted.
SPErr acquireFn(const char *name, int32_t version, const void **suite)
{
    *suite = nullptr;
    if (gMissing == name)
        return kSPSuiteNotFoundError;
    ++gAcquired[std::string(name) + "/" + std::to_string(version)];
    *suite = gDummySuite;
    return kSPNoError;
}
SPErr releaseFn(const char *name, int32_t version)
{
    ++gReleased[std::string(name) + "/" + std::to_string(version)];
    return kSPNoError;
}
// Only the acquire and release slots are filled; the rest stay null.
const SPBasicSuite kBasic = {acquireFn, releaseFn, nullptr, nullptr, nullptr, nullptr, nullptr};

class SuiteCache : public ::testing::Test {
protected:
    // The counters are globals that outlive each test, so they are reset before every test.
    void SetUp() override
    {
        gAcquired.clear();
        gReleased.clear();
        gMissing.clear();
    }
};

TEST_F(SuiteCache, AcquiresOnFirstUseAndReleasesOnceAtTheEnd)
{
    {
        AEGP_SuiteHandler suites(&kBasic);
        EXPECT_TRUE(gAcquired.empty()) << "nothing is acquired before it is used";
        const void *a = suites.HandleSuite2();
        // Repeated calls return the cached pointer, and the suite is still counted as acquired
        // only once.
        EXPECT_EQ(suites.HandleSuite2(), a);
        EXPECT_EQ(suites.HandleSuite2(), a);
        suites.ParamUtilsSuite3();
        EXPECT_EQ(gAcquired["PF Handle Suite/2"], 1);
        EXPECT_EQ(gAcquired["PF Param Utils Suite/3"], 1);
        EXPECT_TRUE(gReleased.empty());
    }
    EXPECT_EQ(gReleased["PF Handle Suite/2"], 1);
    EXPECT_EQ(gReleased["PF Param Utils Suite/3"], 1);
    // Destruction releases exactly the two suites that were used, each once.
    EXPECT_EQ(gReleased.size(), 2u);

    // A handler that is never used acquires and releases nothing.
    gAcquired.clear();
    gReleased.clear();
    { AEGP_SuiteHandler unused(&kBasic); }
    EXPECT_TRUE(gAcquired.empty());
    EXPECT_TRUE(gReleased.empty());
}

TEST_F(SuiteCache, AMissingSuiteIsTheInteger516)
{
    gMissing = kAEGPUtilitySuite;
    AEGP_SuiteHandler suites(&kBasic);
    suites.ANSICallbacksSuite1();
    try {
        // The missing suite surfaces as a thrown plain int, not an exception object.
        suites.UtilitySuite3();
        FAIL() << "no exception";
    } catch (int err) {
        EXPECT_EQ(err, 516);
    }
    // A null basic suite makes construction itself throw an int.
    EXPECT_THROW(AEGP_SuiteHandler(nullptr), int);
    // ReleaseAllSuites releases only the ANSI suite that was actually acquired.
    suites.ReleaseAllSuites();
    EXPECT_EQ(gReleased["PF ANSI Suite/1"], 1);
    EXPECT_EQ(gReleased.count("AEGP Utility Suite/3"), 0u) << "what was never acquired is not released";
}

} // namespace
