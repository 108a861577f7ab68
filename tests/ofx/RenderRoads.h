// The roads of a main-job run that are built (the render program and, when
// built, velmora_paint) and frames to feed them.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace VelmoraOfxTest {

struct Road {
    std::string program, name;
    std::vector<std::string> options; // before the frames
    std::string suffix;               // of a painting's name: "<frame><suffix>.png"
};

// The roads that are built; `renderOptions` go to the render program only
// (velmora_paint takes none).
inline std::vector<Road> roads(const std::vector<std::string> &renderOptions = {})
{
    std::vector<Road> all = {{VELMORA_OFX_RENDER, "velmora_ofx_render", renderOptions, ""}};
#ifdef VELMORA_PAINT
    all.push_back({VELMORA_PAINT, "velmora_paint", {}, "-default"});
#endif
    return all;
}

// A frame of noise: its picture hardly compresses, so its size is known
// closely from its pixels (and large ones take a while to decode and to
// paint).
inline QImage noise(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            line[x] = qRgb(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255);
        }
    }
    return img;
}

} // namespace VelmoraOfxTest
