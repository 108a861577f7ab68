// Frames of the render program's tests as the engine takes them, and the
// chunks PNG files are made of.
#pragma once

#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VelmoraOfxTest {

// A,R,G,B bytes of a picture, top row first.
inline std::vector<unsigned char> argbOf(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<unsigned char> argb;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            argb.insert(argb.end(), {static_cast<unsigned char>(qAlpha(p)), static_cast<unsigned char>(qRed(p)),
                                     static_cast<unsigned char>(qGreen(p)), static_cast<unsigned char>(qBlue(p))});
        }
    return argb;
}

// `v` as four bytes, most significant first, as PNG stores its numbers.
inline std::string bigEndian(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A whole PNG chunk: its length, `type`, `data` and CRC. Link with zlib
// (PNG::PNG brings it).
inline std::string pngChunk(const std::string &type, const std::string &data)
{
    const std::string checked = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(checked.data()), static_cast<uInt>(checked.size())));
    return bigEndian(static_cast<std::uint32_t>(data.size())) + checked + bigEndian(crc);
}

} // namespace VelmoraOfxTest
