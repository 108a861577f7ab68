// The harness's property suite behaves like a strict host: typed,
// multi-dimensional values, refused calls with the standard's status codes.
#include "PropertySet.h"

#include <gtest/gtest.h>

using namespace Selvo::OFX::Harness;

namespace {

class PropertySuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record of refused calls is shared, so it is cleared here and the count at the end of
        // the refusal test holds only that test's calls.
        clearRejectedPropertyCalls();
        set.defineString("S", {"a", "b"});
        set.defineInt("I", {1, 2, 3, 4});
        set.defineDouble("D", {0.5});
        set.definePointer("P", {nullptr});
        set.defineString("V", {}, true);
    }
    const OfxPropertySuiteV1 *ps = propertySuite();
    PropertySet set{"test"};
    OfxPropertySetHandle h() { return set.handle(); }
};

TEST_F(PropertySuite, TypedValuesRoundTripByIndex)
{
    int marker = 0;
    ASSERT_EQ(ps->propSetString(h(), "S", 1, "zz"), kOfxStatOK);
    ASSERT_EQ(ps->propSetInt(h(), "I", 3, -7), kOfxStatOK);
    ASSERT_EQ(ps->propSetDouble(h(), "D", 0, 2.25), kOfxStatOK);
    ASSERT_EQ(ps->propSetPointer(h(), "P", 0, &marker), kOfxStatOK);
    char *s = nullptr;
    int i = 0;
    double d = 0;
    void *p = nullptr;
    ASSERT_EQ(ps->propGetString(h(), "S", 1, &s), kOfxStatOK);
    EXPECT_STREQ(s, "zz");
    ASSERT_EQ(ps->propGetString(h(), "S", 0, &s), kOfxStatOK);
    EXPECT_STREQ(s, "a");
    ASSERT_EQ(ps->propGetInt(h(), "I", 3, &i), kOfxStatOK);
    EXPECT_EQ(i, -7);
    ASSERT_EQ(ps->propGetDouble(h(), "D", 0, &d), kOfxStatOK);
    EXPECT_EQ(d, 2.25);
    ASSERT_EQ(ps->propGetPointer(h(), "P", 0, &p), kOfxStatOK);
    EXPECT_EQ(p, &marker);
    // Each property set through the suite is listed in the order it was written.
    EXPECT_EQ(set.writtenByPlugin(), (std::vector<std::string>{"S", "I", "D", "P"}));
}

TEST_F(PropertySuite, ManyValuesAtOnce)
{
    const int in[] = {9, 8, 7, 6};
    ASSERT_EQ(ps->propSetIntN(h(), "I", 4, in), kOfxStatOK);
    int out[4] = {};
    ASSERT_EQ(ps->propGetIntN(h(), "I", 4, out), kOfxStatOK);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[3], 6);
    int two[2] = {};
    // A read of fewer values than the dimension is allowed; one of more values is a bad index.
    EXPECT_EQ(ps->propGetIntN(h(), "I", 2, two), kOfxStatOK) << "reading a prefix is allowed";
    EXPECT_EQ(ps->propGetIntN(h(), "I", 5, out), kOfxStatErrBadIndex);
    const char *strs[] = {"x", "y", "z"};
    // The variable V takes three values, while S, fixed at two, refuses them.
    ASSERT_EQ(ps->propSetStringN(h(), "V", 3, strs), kOfxStatOK);
    EXPECT_EQ(set.strings("V"), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(ps->propSetStringN(h(), "S", 3, strs), kOfxStatErrBadIndex) << "fixed dimension 2";
}

TEST_F(PropertySuite, RefusedCallsCarryTheStandardStatus)
{
    // The outputs stay unset because every call below is refused.
    int i;
    char *s;
    // An unknown name gives ErrUnknown, a wrong type ErrValue, an index outside the values
    // ErrBadIndex, and a handle that is not a property set, or null, ErrBadHandle.
    EXPECT_EQ(ps->propGetInt(h(), "Nope", 0, &i), kOfxStatErrUnknown);
    EXPECT_EQ(ps->propSetInt(h(), "Nope", 0, 1), kOfxStatErrUnknown);
    EXPECT_EQ(ps->propGetInt(h(), "S", 0, &i), kOfxStatErrValue) << "wrong type";
    EXPECT_EQ(ps->propSetString(h(), "I", 0, "1"), kOfxStatErrValue);
    EXPECT_EQ(ps->propGetInt(h(), "I", 4, &i), kOfxStatErrBadIndex);
    EXPECT_EQ(ps->propGetInt(h(), "I", -1, &i), kOfxStatErrBadIndex);
    EXPECT_EQ(ps->propSetInt(h(), "I", 4, 1), kOfxStatErrBadIndex) << "fixed dimension does not grow";
    EXPECT_EQ(ps->propGetString(h(), "V", 0, &s), kOfxStatErrBadIndex) << "empty variable property";
    int notASet = 0;
    EXPECT_EQ(ps->propGetInt(reinterpret_cast<OfxPropertySetHandle>(&notASet), "I", 0, &i), kOfxStatErrBadHandle);
    EXPECT_EQ(ps->propGetInt(nullptr, "I", 0, &i), kOfxStatErrBadHandle);
    // Each of the ten refused calls above is recorded.
    EXPECT_EQ(rejectedPropertyCalls().size(), 10u);
}

TEST_F(PropertySuite, VariableDimensionGrowsAndResets)
{
    int n = -1;
    ASSERT_EQ(ps->propGetDimension(h(), "V", &n), kOfxStatOK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(ps->propSetString(h(), "V", 0, "first"), kOfxStatOK);
    ASSERT_EQ(ps->propSetString(h(), "V", 1, "second"), kOfxStatOK);
    ASSERT_EQ(ps->propGetDimension(h(), "V", &n), kOfxStatOK);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(ps->propSetInt(h(), "I", 0, 100), kOfxStatOK);
    ASSERT_EQ(ps->propReset(h(), "I"), kOfxStatOK);
    ASSERT_EQ(ps->propReset(h(), "V"), kOfxStatOK);
    EXPECT_EQ(set.getInt("I"), 1);
    EXPECT_EQ(set.dimension("V"), 0);
    EXPECT_EQ(ps->propReset(h(), "Nope"), kOfxStatErrUnknown);
}

} // namespace
