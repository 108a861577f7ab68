// PNG files of every kind the PNG standard allows (each colour type at each
// of its bit depths, with or without a transparent colour or palette
// alpha, plain or interlaced), written with libpng from samples a test
// chooses, and what every pixel must decode to, worked out from those
// samples by the standard's rules alone.
// Link the test with PNG::PNG.
#pragma once

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace TestSupport {

struct PngPicture {
    int width = 1, height = 1;
    int colour = PNG_COLOR_TYPE_RGB; // PNG_COLOR_TYPE_*
    int depth = 8;                   // bits a sample
    bool interlaced = false;         // Adam7
    // channelsOf(colour) samples a pixel, rows top first: gray | gray,
    // alpha | palette index | R,G,B | R,G,B,A.
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette;
    bool hasTrns = false;
    png_color_16 trnsColour{}; // gray or R,G,B: the transparent colour
    std::vector<png_byte> trnsAlphas; // a palette's alpha entries
};

// The pixel a decoder must give, each channel at the picture's precision:
// 16 bits for a 16-bit picture, 8 bits for every other.
struct PngPixel {
    std::uint16_t r, g, b, a;
};

inline int pngChannelsOf(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

inline const char *pngColourName(int colour)
{
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
        return "gray";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return "gray+alpha";
    case PNG_COLOR_TYPE_PALETTE:
        return "palette";
    case PNG_COLOR_TYPE_RGB:
        return "RGB";
    default:
        return "RGBA";
    }
}

// Every colour type with every bit depth the standard allows for it.
inline std::vector<std::pair<int, int>> allPngKinds()
{
    return {{PNG_COLOR_TYPE_GRAY, 1},       {PNG_COLOR_TYPE_GRAY, 2},       {PNG_COLOR_TYPE_GRAY, 4},
            {PNG_COLOR_TYPE_GRAY, 8},       {PNG_COLOR_TYPE_GRAY, 16},      {PNG_COLOR_TYPE_RGB, 8},
            {PNG_COLOR_TYPE_RGB, 16},       {PNG_COLOR_TYPE_PALETTE, 1},    {PNG_COLOR_TYPE_PALETTE, 2},
            {PNG_COLOR_TYPE_PALETTE, 4},    {PNG_COLOR_TYPE_PALETTE, 8},    {PNG_COLOR_TYPE_GRAY_ALPHA, 8},
            {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 16}};
}

// Whether a pixel of the picture can be less than opaque: an alpha channel,
// a transparent colour, or a palette alpha entry below 255.
inline bool pngMayBeTransparent(const PngPicture &p)
{
    if (p.colour & PNG_COLOR_MASK_ALPHA)
        return true;
    if (!p.hasTrns)
        return false;
    if (p.colour != PNG_COLOR_TYPE_PALETTE)
        return true;
    return std::any_of(p.trnsAlphas.begin(), p.trnsAlphas.end(), [](png_byte a) { return a < 255; });
}

// Pixel (x, y) as the standard decodes it.
inline PngPixel expectedPngPixel(const PngPicture &p, int x, int y)
{
    const int n = pngChannelsOf(p.colour);
    const std::uint16_t *s = p.samples.data() + (static_cast<std::size_t>(y) * p.width + x) * n;
    const int max = (1 << p.depth) - 1;
    // Gray of fewer than 8 bits is scaled to 8 bits (0 -> 0, max -> 255).
    const int outMax = p.depth == 16 ? 65535 : 255;
    auto scaled = [&](int v) { return static_cast<std::uint16_t>(p.depth < 8 ? v * 255 / max : v); };
    switch (p.colour) {
    case PNG_COLOR_TYPE_GRAY: {
        const bool clear = p.hasTrns && s[0] == p.trnsColour.gray;
        const std::uint16_t v = scaled(s[0]);
        return {v, v, v, static_cast<std::uint16_t>(clear ? 0 : outMax)};
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return {s[0], s[0], s[0], s[1]};
    case PNG_COLOR_TYPE_PALETTE: {
        const png_color &c = p.palette[s[0]];
        const std::uint16_t a = s[0] < p.trnsAlphas.size() ? p.trnsAlphas[s[0]] : 255;
        return {c.red, c.green, c.blue, a};
    }
    case PNG_COLOR_TYPE_RGB: {
        const bool clear = p.hasTrns && s[0] == p.trnsColour.red && s[1] == p.trnsColour.green &&
                           s[2] == p.trnsColour.blue;
        return {s[0], s[1], s[2], static_cast<std::uint16_t>(clear ? 0 : outMax)};
    }
    default:
        return {s[0], s[1], s[2], s[3]};
    }
}

namespace PngWriting {

extern "C" {
static void appendToString(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}
static void noFlush(png_structp) {}
}

// The setjmp stands in a function whose locals need no destroying.
inline bool writeGuarded(png_structp png, png_infop info, const PngPicture &p, png_bytepp rows, std::string *out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendToString, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.depth,
                 p.colour, p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (p.colour == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (p.hasTrns) {
        png_color_16 colour = p.trnsColour;
        if (p.colour == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, p.trnsAlphas.data(), static_cast<int>(p.trnsAlphas.size()), nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace PngWriting

// The PNG file of `p`; empty when libpng refused it.
inline std::string encodedPng(const PngPicture &p)
{
    // Rows as the file holds them: samples packed from the high bits of a
    // byte, 16-bit samples high byte first.
    const int n = pngChannelsOf(p.colour);
    const std::size_t rowBytes = (static_cast<std::size_t>(p.width) * n * p.depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(p.height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < p.height; ++y) {
        png_byte *row = rows[static_cast<std::size_t>(y)].data();
        for (int i = 0; i < p.width * n; ++i) {
            const unsigned v = p.samples[static_cast<std::size_t>(y) * p.width * n + i];
            if (p.depth == 16) {
                row[2 * i] = static_cast<png_byte>(v >> 8);
                row[2 * i + 1] = static_cast<png_byte>(v);
            } else if (p.depth == 8) {
                row[i] = static_cast<png_byte>(v);
            } else {
                const int bit = i * p.depth;
                row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (v << (8 - p.depth - bit % 8)));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    const bool written = info && PngWriting::writeGuarded(png, info, p, pointers.data(), &out);
    png_destroy_write_struct(&png, &info);
    return written ? out : std::string();
}

// A picture of the given kind with random samples. With `trns` a gray or
// RGB picture gets a transparent colour, half the time one that occurs in
// it (else any colour, which may or may not occur), and a palette picture
// alpha entries for some of its colours: 0, 255 or anything between, or
// every one 255 in one case of four.
inline PngPicture randomPngPicture(std::mt19937 &rng, int colour, int depth, bool trns, bool interlaced, int width,
                                   int height)
{
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colour = colour;
    p.depth = depth;
    p.interlaced = interlaced;
    const int max = (1 << depth) - 1;
    auto any = [&](int top) { return static_cast<int>(rng() % static_cast<unsigned>(top + 1)); };
    const int n = pngChannelsOf(colour);
    int indices = max;
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        const int size = 1 + any(max);
        for (int i = 0; i < size; ++i)
            p.palette.push_back({static_cast<png_byte>(any(255)), static_cast<png_byte>(any(255)),
                                 static_cast<png_byte>(any(255))});
        indices = size - 1;
    }
    // Few distinct values half the time, so that colours repeat (and a
    // transparent one taken from the picture covers many pixels).
    const bool few = rng() % 2 == 0;
    p.samples.resize(static_cast<std::size_t>(width) * height * n);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const int top = colour == PNG_COLOR_TYPE_PALETTE ? indices : max;
        p.samples[i] = static_cast<std::uint16_t>(few ? any(std::min(top, 2)) * (top / std::max(1, std::min(top, 2)))
                                                      : any(top));
    }
    if (trns) {
        p.hasTrns = true;
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            const int count = 1 + any(static_cast<int>(p.palette.size()) - 1);
            const bool allOpaque = rng() % 4 == 0;
            for (int i = 0; i < count; ++i) {
                const int kind = any(2);
                p.trnsAlphas.push_back(
                    static_cast<png_byte>(allOpaque || kind == 1 ? 255 : kind == 0 ? 0 : any(255)));
            }
        } else {
            const bool taken = rng() % 2 == 0;
            const std::size_t pixel = static_cast<std::size_t>(any(width * height - 1)) * n;
            auto pick = [&](int c) {
                return static_cast<png_uint_16>(taken ? p.samples[pixel + c] : any(max));
            };
            if (colour == PNG_COLOR_TYPE_GRAY) {
                p.trnsColour.gray = pick(0);
            } else {
                p.trnsColour.red = pick(0);
                p.trnsColour.green = pick(1);
                p.trnsColour.blue = pick(2);
            }
        }
    }
    return p;
}

} // namespace TestSupport
