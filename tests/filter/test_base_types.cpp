#include "Detail.h"
#include "LocalRandom.h"
#include "MatrixDynamic.h"
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace Selvo;
using namespace Selvo::DataStorage;

TEST(PixelFormat, LayoutIsPinned)
{
    static_assert(offsetof(PixelFormat, entries) == 0);
    static_assert(offsetof(PixelFormat, offset) == 128);
    static_assert(offsetof(PixelFormat, indexOf) == 192);
    static_assert(offsetof(PixelFormat, count) == 224);
    static_assert(offsetof(PixelFormat, pixelBytes) == 228);
    static_assert(offsetof(PixelFormat, commonType) == 232);
    SUCCEED();
}

TEST(PixelFormat, FilterFrameFormatIsAlphaRedGreenBlue)
{
    const PixelFormat f = PixelFormat::argb8();
    ASSERT_EQ(f.count, 4);
    const int channels[] = {13, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.entries[k].channel, channels[k]);
        EXPECT_EQ(f.offset[k], k);
    }
    EXPECT_EQ(f.pixelBytes, 4);
    EXPECT_EQ(f.commonType, -1);
    EXPECT_EQ(f.indexOf[13], 0);
    EXPECT_EQ(f.indexOf[2], 1);
    EXPECT_EQ(f.indexOf[0], -1);
}

TEST(PixelFormat, FromSetListsLowestBitFirst)
{
    const ChannelSet set = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 13);
    const PixelFormat f(set, -3);
    ASSERT_EQ(f.count, 4);
    const int channels[] = {2, 3, 4, 13};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.entries[k].channel, channels[k]);
        EXPECT_EQ(f.offset[k], 4 * k);
    }
    EXPECT_EQ(f.pixelBytes, 16);
    EXPECT_EQ(f.commonType, -3);
}

TEST(PixelFormat, RepeatedChannelKeepsFirstIndexAndCountsBoth)
{
    const PixelFormat f({2, 3, 2}, -2);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.indexOf[2], 0);
    EXPECT_EQ(f.indexOf[3], 1);
    EXPECT_EQ(f.pixelBytes, 6);
}

TEST(PixelFormat, MixedTypesAndEmpty)
{
    PixelFormat mixed({2, 3}, -1);
    EXPECT_EQ(mixed.commonType, -1);
    PixelFormat empty(ChannelSet(0), -1);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.pixelBytes, 0);
    for (auto i : empty.indexOf)
        EXPECT_EQ(i, -1);

    struct Case { ChannelType type; int bytes; };
    const Case cases[] = {{-1, 1}, {-2, 2}, {-3, 4}, {-4, 8}, {0, 0}, {3, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(channelTypeBytes(c.type), c.bytes) << c.type;
}

TEST(LocalRandom, SeedZeroSequence)
{
    c_localRandom r(0);
    EXPECT_EQ(r.next(), 38);
    EXPECT_EQ(r.next(), 7719);
    EXPECT_EQ(r.next(), 21238);
    c_localRandom big(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = big.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(MatrixDynamic, ZeroFilledRowMajorAndResize)
{
    MatrixDynamic<float> m(3, 2);
    ASSERT_EQ(m.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.data[i], 0.0f);
    m.at(2, 1) = 7.0f;
    EXPECT_EQ(m.data[5], 7.0f);

    m.resize(4, 3);
    EXPECT_EQ(m.width, 4);
    EXPECT_EQ(m.size(), 12u);
    EXPECT_EQ(m.data, m.storage.data());
    EXPECT_EQ(m.data[11], 0.0f);

    MatrixDynamic<unsigned char> neg(-5, 3);
    EXPECT_EQ(neg.size(), 0u);

    MatrixDynamic<float> moved(std::move(m));
    EXPECT_EQ(moved.data, moved.storage.data());
    EXPECT_EQ(moved.data[5], 7.0f);
}
