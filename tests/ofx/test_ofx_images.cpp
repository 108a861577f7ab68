// Host images of the harness: the layouts the standard allows, addressed
// from the lower-left pixel with signed row bytes.
#include "ImageBuffer.h"

#include <gtest/gtest.h>

using namespace Selvo::OFX::Harness;

namespace {

// One parameter of the suite; the loops below treat bounds as x1 and y1 inclusive and x2 and y2
// exclusive.
struct LayoutCase {
    Depth depth;
    Components comps;
    RowLayout layout;
    OfxRectI bounds;
};

class ImageLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayouts, AddressingFollowsTheStandard)
{
    const LayoutCase c = GetParam();
    ImageDesc desc;
    desc.depth = c.depth;
    desc.components = c.comps;
    desc.layout = c.layout;
    desc.bounds = c.bounds;
    // The padding of 10 bytes only shows in the Padded and Negative layouts, as the switch below
    // expects.
    desc.padding = 10;
    ImageBuffer img(desc);
    // The packed row is width × components × bytes per component. For example, an RGB image 5
    // pixels wide gives 15 times bytesPerComponent.
    const int packed = img.width() * componentCount(c.comps) * bytesPerComponent(c.depth);
    switch (c.layout) {
    case RowLayout::Packed:
        EXPECT_EQ(img.rowBytes(), packed);
        break;
    case RowLayout::Padded:
        EXPECT_EQ(img.rowBytes(), packed + 10);
        break;
    case RowLayout::Negative:
        // A Negative layout keeps the padded magnitude but flips its sign, so each row above the
        // lower-left one lies at a lower address.
        EXPECT_EQ(img.rowBytes(), -(packed + 10));
        break;
    }
    const auto *data = static_cast<const unsigned char *>(img.data());
    // data() must be the pixel at (x1, y1) in every layout, including the negative one.
    EXPECT_EQ(img.pixelAddress(c.bounds.x1, c.bounds.y1), data) << "data is the lower-left pixel";
    // Each address is data plus the row offset × rowBytes plus the column offset × pixelBytes; a
    // negative rowBytes makes the row term go downwards.
    for (int y = c.bounds.y1; y < c.bounds.y2; ++y)
        for (int x = c.bounds.x1; x < c.bounds.x2; ++x)
            ASSERT_EQ(img.pixelAddress(x, y),
                      data + (y - c.bounds.y1) * img.rowBytes() + (x - c.bounds.x1) * img.pixelBytes());
    // Every component of every pixel holds its own value: nothing overlaps.
    const int nc = componentCount(c.comps);
    // Integer depths get whole numbers from 0 to 249, which fit a byte; float gets the same
    // numbers scaled into 0 to 0.249.
    const double scale = c.depth == Depth::Float ? 0.001 : 1.0;
    auto value = [&](int x, int y, int k) {
        // For example, (x1 + 1, y1 + 2, k = 1) gives 7 + 26 + 1 = 34. The modulo keeps every value
        // below 250.
        return double(((x - c.bounds.x1) * 7 + (y - c.bounds.y1) * 13 + k) % 250) * scale;
    };
    img.fill(value);
    for (int y = c.bounds.y1; y < c.bounds.y2; ++y)
        for (int x = c.bounds.x1; x < c.bounds.x2; ++x)
            for (int k = 0; k < nc; ++k)
                ASSERT_FLOAT_EQ(float(img.get(x, y, k)), float(value(x, y, k)));
    // Writing every pixel must leave the row padding and the guard bytes around the pixels
    // untouched.
    EXPECT_TRUE(img.guardsIntact());
    // x2 is one past the last column and y1 − 1 is one below the first row, so both lie outside
    // and throw.
    EXPECT_THROW(img.pixelAddress(c.bounds.x2, c.bounds.y1), std::out_of_range);
    EXPECT_THROW(img.pixelAddress(c.bounds.x1, c.bounds.y1 - 1), std::out_of_range);
}

std::vector<LayoutCase> allLayouts()
{
    std::vector<LayoutCase> v;
    // Three depths × two component sets × three layouts × two bounds give 36 cases; the second
    // bounds are all negative in x and cross zero in y.
    for (Depth d : {Depth::Byte, Depth::Short, Depth::Float})
        for (Components k : {Components::RGBA, Components::RGB})
            for (RowLayout l : {RowLayout::Packed, RowLayout::Padded, RowLayout::Negative})
                for (OfxRectI b : {OfxRectI{0, 0, 5, 4}, OfxRectI{-10, -7, -3, 1}})
                    v.push_back({d, k, l, b});
    return v;
}

std::string layoutName(const ::testing::TestParamInfo<LayoutCase> &info)
{
    const LayoutCase &c = info.param;
    const char *depth[] = {"Byte", "Short", "Float"};
    const char *layout[] = {"Packed", "Padded", "Negative"};
    // The names are indexed by enum value, so the arrays must follow the enums' order; x1 alone
    // tells the two bounds apart.
    return std::string(depth[int(c.depth)]) + (c.comps == Components::RGBA ? "RGBA" : "RGB") +
           layout[int(c.layout)] + (c.bounds.x1 == 0 ? "AtZero" : "Offset");
}

INSTANTIATE_TEST_SUITE_P(AllDepthsAndLayouts, ImageLayouts, ::testing::ValuesIn(allLayouts()), layoutName);

TEST(ImageBuffer, NegativeRowBytesPutUpperRowsAtLowerAddresses)
{
    ImageDesc desc;
    desc.bounds = {0, 0, 2, 3};
    desc.layout = RowLayout::Negative;
    ImageBuffer img(desc);
    EXPECT_LT(img.pixelAddress(0, 1), img.pixelAddress(0, 0));
    EXPECT_LT(img.pixelAddress(0, 2), img.pixelAddress(0, 1));
}

TEST(ImageBuffer, WritesIntoRowPaddingOrBeyondAreDetected)
{
    ImageDesc desc;
    desc.bounds = {0, 0, 3, 2};
    desc.layout = RowLayout::Padded;
    desc.padding = 8;
    ImageBuffer img(desc);
    ASSERT_TRUE(img.guardsIntact());
    // A single byte written into row 0's padding must make guardsIntact report the damage.
    img.pixelAddress(2, 0)[4] = 1; // first byte past the last pixel of row 0
    EXPECT_FALSE(img.guardsIntact());

    // With a packed layout and no padding there is no row padding, so this checks the guard in
    // front of the pixels.
    ImageBuffer packed(ImageDesc{Depth::Byte, Components::RGB, {0, 0, 2, 2}, RowLayout::Packed, 0});
    (static_cast<unsigned char *>(packed.data()) - 1)[0] = 7; // just before the pixels
    EXPECT_FALSE(packed.guardsIntact());
}

TEST(ImageBuffer, RejectsInvertedBounds)
{
    // x1 = 5 lies beyond x2 = 2, so the constructor throws invalid_argument.
    EXPECT_THROW(ImageBuffer(ImageDesc{Depth::Byte, Components::RGB, {5, 0, 2, 2}, RowLayout::Packed, 0}),
                 std::invalid_argument);
}

} // namespace
