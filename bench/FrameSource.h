#pragma once

// Frames for the painting tools: PNG files read through QImage,
// and procedural test frames. Frames are packed 8-bit A,R,G,B rows.

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ImageRows.h"
#include "LocalRandom.h"

namespace Selvo {
namespace Tools {

struct ArgbFrame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // A, R, G, B per pixel
};

// Converted on the calling thread (Qt's pool may find no thread for it
// under a memory limit); throws std::bad_alloc when there is no memory for
// the converted image.
inline bool frameFromImage(QImage image, ArgbFrame& frame)
{
    if (image.isNull())
        return false;
    image = convertedInline(image, QImage::Format_ARGB32);
    frame.width = image.width();
    frame.height = image.height();
    frame.bytes.assign(4 * static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height), 0);
    for (int y = 0; y < frame.height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* out = frame.bytes.data() + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
        for (int x = 0; x < frame.width; ++x) {
            out[4 * x] = static_cast<unsigned char>(qAlpha(row[x]));
            out[4 * x + 1] = static_cast<unsigned char>(qRed(row[x]));
            out[4 * x + 2] = static_cast<unsigned char>(qGreen(row[x]));
            out[4 * x + 3] = static_cast<unsigned char>(qBlue(row[x]));
        }
    }
    return true;
}

inline bool loadFrame(const QString& path, ArgbFrame& frame)
{
    return frameFromImage(QImage(path), frame);
}

// An opaque procedural frame with the kinds of content a painting meets:
// smooth gradients, hard-edged shapes, fine stripes and sensor-like noise.
inline ArgbFrame syntheticFrame(int w, int h)
{
    ArgbFrame f;
    f.width = w;
    f.height = h;
    f.bytes.assign(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
    c_localRandom rng(2024);
    const int discs[4][5] = {{w / 4, h / 3, h / 5, 220, 60}, {3 * w / 5, h / 2, h / 4, 40, 160},
                             {4 * w / 5, h / 4, h / 8, 250, 210}, {w / 2, 4 * h / 5, h / 6, 90, 30}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 30 + 190 * x / w, g = 80 + 120 * y / h, b = 210 - 150 * x / w;
            for (const auto& d : discs) {
                const long long dx = x - d[0], dy = y - d[1];
                if (dx * dx + dy * dy < static_cast<long long>(d[2]) * d[2]) {
                    r = d[3];
                    g = d[4];
                    b = (d[3] + d[4]) / 3;
                }
            }
            if (x < w / 8 && (y / std::max(2, h / 120)) % 2 == 0) {
                r /= 3;
                g /= 3;
            }
            const int noise = rng() % 13 - 6;
            unsigned char* p = f.bytes.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
            p[1] = static_cast<unsigned char>(std::min(255, std::max(0, r + noise)));
            p[2] = static_cast<unsigned char>(std::min(255, std::max(0, g + noise)));
            p[3] = static_cast<unsigned char>(std::min(255, std::max(0, b + noise)));
        }
    }
    return f;
}

inline std::uint64_t frameHash(const std::vector<unsigned char>& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace Tools
} // namespace Selvo
