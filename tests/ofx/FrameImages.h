// Frames of the render program's tests as the engine takes them.
#pragma once

#include <QImage>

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

} // namespace VelmoraOfxTest
