/*
 * Builds a pixel layout from a channel set or list. The constructors fill the entries, then finish
 * derives each entry's byte offset, the first entry of each channel, the pixel size and the sample
 * type shared by all entries (0 when they differ).
 */
#include "PixelFormat.h"

namespace Selvo {
namespace DataStorage {

int channelTypeBytes(ChannelType type)
{
    if (type >= 0)
        return type;
    const int shift = -type - 1;
    // For example, type -3 gives shift 2, so 4 bytes; shifts of 31 or more give 0 instead of
    // overflowing.
    return shift < 31 ? (1 << shift) : 0;
}

PixelFormat::PixelFormat(ChannelSet set, ChannelType type)
{
    for (Channel c = 0; c <= kMaxChannel && count < kMaxEntries; ++c) {
        if (set & (ChannelSet(1) << c))
            entries[count++] = {c, type};
    }
    finish();
}

PixelFormat::PixelFormat(std::initializer_list<Channel> list, ChannelType type)
{
    for (Channel c : list) {
        if (count >= kMaxEntries)
            break;
        if (c < 0 || c > kMaxChannel)
            continue;
        entries[count++] = {c, type};
    }
    finish();
}

PixelFormat PixelFormat::argb8()
{
    return PixelFormat({kChannelAlpha, kChannelRed, kChannelGreen, kChannelBlue}, -1);
}

void PixelFormat::finish()
{
    for (auto& i : indexOf)
        i = -1;
    pixelBytes = 0;
    commonType = count > 0 ? entries[0].type : 0;
    for (int k = 0; k < count; ++k) {
        offset[k] = pixelBytes;
        // A channel listed twice keeps its first entry in indexOf.
        if (indexOf[entries[k].channel] < 0)
            indexOf[entries[k].channel] = static_cast<std::int8_t>(k);
        pixelBytes += channelTypeBytes(entries[k].type);
        if (entries[k].type != commonType)
            commonType = 0;
    }
}

} // namespace DataStorage
} // namespace Selvo
