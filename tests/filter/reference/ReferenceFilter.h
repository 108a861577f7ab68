#pragma once

// The whole oil-paint pipeline of the reference engine (see
// ReferenceBasics.h): median, deformation, gradients and direction, the
// stroke run, the gap fill, relief, vivid and the composite over white. It
// takes settings inside their slider ranges as they are; it does not guard
// against out-of-range values the way the engine does.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ReferenceBasics.h"
#include "ReferenceColour.h"
#include "ReferenceDeformation.h"
#include "ReferenceDirection.h"
#include "ReferenceStrokes.h"
#include "VelmoraParams.h"

namespace Selvo {
namespace Detail {
namespace Reference {

// What the stroke run and the gap fill did.
struct FilterCounts {
    long long accepted = 0;
    long long rejected = 0;
    long long gapFill = 0;
    long long pixelUpdates = 0;
};

// Frames smaller than this in either side are copied unchanged.
constexpr int kMinSide = 10;
// Candidates examined per stroke of the run.
constexpr int kCandidates = 80;
// The run ends at the rejection that finds this many earlier ones ...
constexpr long long kMaxRejections = 250000;
// ... or at an accepted stroke after which the highest best score exceeds this.
constexpr float kStopScore = 35.0f;

// The light of the relief.
constexpr float kLightX = -0.38302222f;
constexpr float kLightY = -0.66341394f;
constexpr float kLightZ = 0.64278764f;

// Relief lighting of one painted pixel (coverage c > 0) from the coverage of
// its neighbours; writes R, G, B to out.
inline void reliefPixel(const float* coverage, const float* canvas, int width, int height, int x, int y, float relief,
                        float* out)
{
    std::size_t p = pixelIndex(x, y, width);
    float c = coverage[p];
    float left = x > 0 ? coverage[p - 1] : c;
    float right = x + 1 < width ? coverage[p + 1] : c;
    float up = y > 0 ? coverage[p - static_cast<std::size_t>(width)] : c;
    float down = y + 1 < height ? coverage[p + static_cast<std::size_t>(width)] : c;
    float gx = (left - right) * relief / 250.0f;
    float gy = (up - down) * relief / 250.0f;
    float norm = std::sqrt(gy * gy + gx * gx + 1.0f);
    float nx = gx / norm;
    float ny = gy / norm;
    float nz = 1.0f / norm;
    float d = nx * kLightX + ny * kLightY + nz * kLightZ;
    float reflection = 2.0f * d * nz - kLightZ;

    float Y, Cb, Cr;
    rgbToYuv(canvas[4 * p], canvas[4 * p + 1], canvas[4 * p + 2], Y, Cb, Cr);
    float lit = (d - kLightZ) * 0.5f + Y / 255.0f;
    if (reflection > 0.0f) {
        // r^8 by three squarings.
        float r2 = reflection * reflection;
        float r4 = r2 * r2;
        float r8 = r4 * r4;
        lit += r8 * std::min(1.0f - lit, 0.8f * lit);
    }
    lit *= 255.0f;
    float R, G, B;
    yuvToRgb(lit, Cb, Cr, R, G, B);
    out[0] = std::min(255.0f, std::max(0.0f, R));
    out[1] = std::min(255.0f, std::max(0.0f, G));
    out[2] = std::min(255.0f, std::max(0.0f, B));
}

// Relief where relief > 0 and the coverage is positive; elsewhere the canvas
// colour as it is.
inline void relief(const float* coverage, const float* canvas, int width, int height, float reliefValue, float* output)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::size_t p = pixelIndex(x, y, width);
            float* out = output + 4 * p;
            if (reliefValue > 0.0f && coverage[p] > 0.0f) {
                reliefPixel(coverage, canvas, width, height, x, y, reliefValue, out);
            } else {
                out[0] = canvas[4 * p];
                out[1] = canvas[4 * p + 1];
                out[2] = canvas[4 * p + 2];
            }
        }
    }
}

// Thinly painted pixels are pulled toward white: k = c / (vivid + c).
inline void vivid(const float* coverage, std::size_t pixels, float vividValue, float* output)
{
    if (!(vividValue > 0.0f))
        return;
    for (std::size_t p = 0; p < pixels; ++p) {
        float c = coverage[p];
        if (!(c > 0.0f))
            continue;
        float k = c / (vividValue + c);
        for (int ch = 0; ch < 3; ++ch) {
            float v = output[4 * p + static_cast<std::size_t>(ch)] * k + (1.0f - k) * 255.0f;
            output[4 * p + static_cast<std::size_t>(ch)] = std::min(255.0f, std::max(0.0f, v));
        }
    }
}

// Over opaque white by the opacity a (clamped to 0..1): with w = 1 - a each
// channel is (255 w + value a) / (a + w), rounded half away from zero and
// clamped; a pixel of opacity 0 is white. The alpha bytes stay as they are.
inline void compositeOverWhite(const float* output, std::size_t pixels, unsigned char* dst)
{
    const float backgroundAlpha = 255.0f;
    const float background = 255.0f;
    for (std::size_t p = 0; p < pixels; ++p) {
        float a = std::min(1.0f, std::max(0.0f, output[4 * p + 3]));
        for (int ch = 0; ch < 3; ++ch) {
            unsigned char byte = 255;
            if (a > 0.0f) {
                float w = (1.0f - a) * (backgroundAlpha / 255.0f);
                float mixed = (w * background + output[4 * p + static_cast<std::size_t>(ch)] * a) / (a + w);
                float rounded = mixed + 0.5f;
                byte = static_cast<unsigned char>(static_cast<int>(std::min(255.0f, std::max(0.0f, rounded))));
            }
            dst[4 * p + 1 + static_cast<std::size_t>(ch)] = byte;
        }
    }
}

// One bristle buffer set, grown to the largest brush seen.
struct BristleBuffers {
    std::vector<float> x, y, sampled, paint;
    std::vector<int> flag;
    void ensure(int n)
    {
        std::size_t need = static_cast<std::size_t>(std::max(n, 1));
        if (flag.size() >= need)
            return;
        x.resize(need);
        y.resize(need);
        sampled.resize(3 * need);
        paint.resize(3 * need);
        flag.resize(need);
    }
};

// The sign of a stroke: one draw, then +1 when bit 16 of the new state is set.
inline float strokeSign(Random& rng)
{
    rng();
    if (rng.state & 0x10000u)
        return 1.0f;
    return -1.0f;
}

// Paints an A,R,G,B frame (rows 4 x width bytes apart) into dst, which may be
// src. Returns what the stroke run and the gap fill did.
inline FilterCounts filter(int width, int height, const unsigned char* src, unsigned char* dst,
                           const Velmora_paramsCalc& calc)
{
    FilterCounts counts;
    if (width < kMinSide || height < kMinSide) {
        if (src != dst)
            std::memcpy(dst, src, 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return counts;
    }
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The frame's scale and the scaled working values.
    float scale = static_cast<float>(std::pow(static_cast<double>(width + height) * 0.0002, 0.7));
    float thickness = calc.thicknessStroke * scale;
    float length = calc.lengthStroke * scale;
    float minLength = calc.minLengthStroke * scale;
    float hair = calc.thicknessHair * scale;
    float reliefValue = calc.relief * scale;
    float luminance = 0.2f * static_cast<float>(calc.strokeLuminance);
    float saturation = static_cast<float>(calc.strokeSaturation);
    float hue = static_cast<float>(calc.strokeHue);

    std::vector<float> source(4 * n, 0.0f);
    std::vector<float> output(4 * n, 0.0f);
    std::vector<float> canvas(4 * n, 0.0f);
    std::vector<float> coverage(n, 0.0f);

    // Median, radius truncated.
    int radius = static_cast<int>(calc.region);
    median(width, height, radius, radius, src, source.data());

    // Alpha: carried through the deformation, or taken as it is.
    if (calc.deformationAmount != 0) {
        float diagonal = std::sqrt(static_cast<float>(width * width + height * height));
        float amplitude = (6.0f / static_cast<float>(calc.deformationDetail)) *
                          (static_cast<float>(calc.deformationAmount) * (diagonal * 0.001f));
        for (std::size_t p = 0; p < n; ++p)
            source[4 * p + 3] = static_cast<float>(src[4 * p]);
        Random deformRng(static_cast<std::uint32_t>(calc.deformationRandom));
        deformation(width, height, 0, 0, width, height, calc.deformationDetail, amplitude, deformRng, source.data());
        for (std::size_t p = 0; p < n; ++p) {
            float a = source[4 * p + 3];
            float rounded = a < 0.0f ? a - 0.5f : a + 0.5f;
            dst[4 * p] = static_cast<unsigned char>(static_cast<int>(rounded));
            output[4 * p + 3] = a / 255.0f;
        }
    } else {
        for (std::size_t p = 0; p < n; ++p) {
            unsigned char a = src[4 * p];
            if (dst != src)
                dst[4 * p] = a;
            output[4 * p + 3] = a == 255 ? 1.0f : 0.0f;
        }
    }

    // Canvas, luma, gradients, size factor, direction.
    std::vector<float> luma(n), gx(n), gy(n), magnitude(n), angle(n);
    std::vector<float> sizeFactor(n), dirX(n), dirY(n);
    for (std::size_t p = 0; p < n; ++p) {
        canvas[4 * p] = source[4 * p];
        canvas[4 * p + 1] = source[4 * p + 1];
        canvas[4 * p + 2] = source[4 * p + 2];
        luma[p] = (0.299f * source[4 * p] + 0.587f * source[4 * p + 1]) + 0.114f * source[4 * p + 2];
    }
    makeGrads(0.85f, width, height, luma.data(), gx.data(), gy.data(), magnitude.data());
    for (std::size_t p = 0; p < n; ++p)
        sizeFactor[p] = (calc.factor + magnitude[p]) / (magnitude[p] + 1.0f);
    makeDirection(width, height, calc.gradientLevel, angle.data(), gx.data(), gy.data());
    for (std::size_t p = 0; p < n; ++p) {
        dirX[p] = std::sin(angle[p]);
        dirY[p] = -std::cos(angle[p]);
    }

    // The stroke run. The seed is widened before adding 10, then truncated.
    Random rng(static_cast<std::uint32_t>(static_cast<int>(static_cast<double>(calc.seed) + 10.0)));
    BristleBuffers br;
    const float* S = source.data();
    float tolerance = calc.toleranceStroke;
    float highestBest = 0.0f;
    for (;;) {
        // Candidate search: the first uncovered candidate wins at once;
        // otherwise the strictly lowest score, the first of equal ones.
        float best = 3.0e38f;
        int bx = 0;
        int by = 0;
        for (int k = 0; k < kCandidates; ++k) {
            int x = rng() % width;
            int y = rng() % height;
            std::size_t p = pixelIndex(x, y, width);
            if (coverage[p] == 0.0f) {
                best = 0.0f;
                bx = x;
                by = y;
                break;
            }
            float dB = std::fabs(source[4 * p + 2] - canvas[4 * p + 2]);
            float dG = std::fabs(source[4 * p + 1] - canvas[4 * p + 1]);
            float dR = std::fabs(source[4 * p] - canvas[4 * p]);
            float score = coverage[p] + 0.005f * (255.0f - 0.114f * dB - 0.587f * dG - 0.299f * dR);
            if (score < best) {
                best = score;
                bx = x;
                by = y;
            }
        }
        highestBest = std::max(highestBest, best);

        std::size_t p = pixelIndex(bx, by, width);
        float jitter = uniform(rng()) * 0.25f + 1.0f;
        float size = jitter * (thickness * sizeFactor[p]);
        int bristles = static_cast<int>(calc.densityHair * size / hair + 1.0f);
        float sign = strokeSign(rng);
        br.ensure(bristles);
        getBrush(rng, width, height, bristles, size, static_cast<float>(bx), static_cast<float>(by), dirX[p], dirY[p],
                 S + 4 * p, calc.toleranceStroke, saturation, luminance, hue, S, br.x.data(), br.y.data(),
                 br.sampled.data(), br.paint.data(), br.flag.data());
        float maxLength = sizeFactor[p] * length;
        float vx = sign * maxLength * dirX[p];
        float vy = sign * maxLength * dirY[p];
        float forward = 0.0f;
        float backward = 0.0f;
        float extent = getLenStroke(forward, backward, width, height, bristles, tolerance, maxLength, vx, vy,
                                    br.x.data(), br.y.data(), br.sampled.data(), S, br.flag.data());
        if (extent * maxLength > minLength) {
            counts.pixelUpdates += paintStroke(rng, forward, backward, width, height, br.x.data(), br.y.data(),
                                               bristles, maxLength, vx, vy, hair, br.paint.data(), calc.spreadStroke,
                                               coverage.data(), canvas.data(), br.flag.data());
            counts.accepted += 1;
            if (highestBest > kStopScore)
                break;
        } else {
            if (counts.rejected == kMaxRejections)
                break;
            counts.rejected += 1;
            tolerance += 2e-5f * calc.toleranceStroke;
        }
    }

    // Gap fill in raster order, coverage read at the moment of the visit.
    {
        int bristles = static_cast<int>(calc.densityHair * thickness / hair + 1.0f);
        br.ensure(bristles);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::size_t p = pixelIndex(x, y, width);
                if (coverage[p] > calc.finishing)
                    continue;
                float sign = strokeSign(rng);
                getBrush(rng, width, height, bristles, thickness, static_cast<float>(x), static_cast<float>(y),
                         dirX[p], dirY[p], S + 4 * p, calc.toleranceStroke, saturation, luminance, hue, S,
                         br.x.data(), br.y.data(), br.sampled.data(), br.paint.data(), br.flag.data());
                float vx = sign * length * dirX[p];
                float vy = sign * length * dirY[p];
                float forward = 0.0f;
                float backward = 0.0f;
                getLenStroke(forward, backward, width, height, bristles, calc.toleranceStroke, length, vx, vy,
                             br.x.data(), br.y.data(), br.sampled.data(), S, br.flag.data());
                counts.pixelUpdates += paintStroke(rng, forward, backward, width, height, br.x.data(), br.y.data(),
                                                   bristles, length, vx, vy, hair, br.paint.data(), calc.spreadStroke,
                                                   coverage.data(), canvas.data(), br.flag.data());
                counts.gapFill += 1;
            }
        }
    }

    relief(coverage.data(), canvas.data(), width, height, reliefValue, output.data());
    vivid(coverage.data(), n, calc.vividStroke, output.data());
    compositeOverWhite(output.data(), n, dst);
    return counts;
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo
