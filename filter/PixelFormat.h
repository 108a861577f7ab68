#pragma once

#include <cstdint>
#include <initializer_list>

namespace Selvo {
namespace DataStorage {

// A channel identifier 0..30; it is also the channel's bit in a ChannelSet.
using Channel = std::int32_t;
// A set of channels: bit n stands for channel n.
using ChannelSet = std::uint32_t;
// A sample size: t < 0 means 2^(-t-1) bytes (-1 one byte, -2 two, -3 four,
// -4 eight); t >= 0 means t bytes.
using ChannelType = std::int32_t;

constexpr Channel kChannelRed = 2;
constexpr Channel kChannelGreen = 3;
constexpr Channel kChannelBlue = 4;
constexpr Channel kChannelAlpha = 13;

constexpr int kMaxEntries = 16;
constexpr int kMaxChannel = 30;

int channelTypeBytes(ChannelType type);

// An ordered channel list with sample types, byte offsets and pixel size.
struct PixelFormat {
    struct Entry {
        std::int32_t channel;
        std::int32_t type;
    };

    Entry entries[kMaxEntries] = {};
    std::int32_t offset[kMaxEntries] = {};
    std::int8_t indexOf[kMaxChannel + 1] = {};
    std::int32_t count = 0;
    std::int32_t pixelBytes = 0;
    std::int32_t commonType = 0;

    // One entry per set bit, lowest bit first. Bits above 30 and entries past
    // the 16th are outside the model and are ignored.
    PixelFormat(ChannelSet set, ChannelType type);
    // One entry per list element, in list order. Identifiers outside 0..30 and
    // entries past the 16th are ignored.
    PixelFormat(std::initializer_list<Channel> list, ChannelType type);

    // The filter's frame format: alpha, red, green, blue, one byte each.
    static PixelFormat argb8();

private:
    void finish();
};

} // namespace DataStorage
} // namespace Selvo
