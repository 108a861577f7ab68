/*
 * Converts colours between RGB and the hue, saturation and intensity model, and between RGB and
 * JPEG-style luma and chroma. The HSI pair splits hue into three sectors of 2pi/3: the sector's
 * lowest channel is (1 - s) i, the leading channel comes from hsiPeak, and the third is what keeps
 * the sum at 3i. The YCbCr pair is a linear map and its exact inverse.
 */
#include "ColorConvert.h"

#include <algorithm>
#include <cmath>

namespace Selvo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kThirdPi = kPi / 3.0;
// Sector bounds for HSItoRGB: red leads up to 2pi/3, green up to 4pi/3, blue up to 2pi.
constexpr double kTwoThirdsPi = 2.0 * kPi / 3.0;
constexpr double kFourThirdsPi = 4.0 * kPi / 3.0;

// (1 + s cos h / cos(pi/3 - h)) i: the cosine of h in single precision, the
// quotient in double precision rounded to float, the rest in single.
inline float hsiPeak(float h, float s, float i)
{
    const float num = s * std::cos(h);
    const float q = static_cast<float>(static_cast<double>(num) / std::cos(kThirdPi - static_cast<double>(h)));
    return (1.0f + q) * i;
}

} // namespace

void RGBtoHSI(float r, float g, float b, float& h, float& s, float& i)
{
    i = (r + b + g) / 3.0f;
    const float m = std::min(r, std::min(g, b));
    // Any zero channel, black included, gives s = 1. For (0.6, 0.3, 0.3): i = 0.4, m = 0.3, s =
    // 0.25.
    s = m > 0.0f ? 1.0f - m / i : 1.0f;

    const float rg = r - g;
    const float rb = r - b;
    const float gb = g - b;
    // d is zero only when r = g = b (or when the differences are so small that their squares
    // underflow), which would make the quotient below 0/0.
    const float d = 2.0f * ((rg * rg + rb * rb) + gb * gb);
    if (d == 0.0f) {
        h = kNoHue;
        return;
    }
    float c = (2.0f * r - g - b) / std::sqrt(d);
    // Rounding can push the quotient just past +-1, where acos would return NaN. For (0.6, 0.3,
    // 0.3): d = 0.36, c = 0.6 / 0.6 = 1, theta = 0.
    c = std::min(1.0f, std::max(-1.0f, c));
    const float theta = std::acos(c);
    h = b > g ? static_cast<float>(kTwoPi - static_cast<double>(theta)) : theta;
}

void HSItoRGB(float h, float s, float i, float& r, float& g, float& b)
{
    const double hd = static_cast<double>(h);
    if (hd >= 0.0 && hd <= kTwoThirdsPi) {
        b = (1.0f - s) * i;
        r = hsiPeak(h, s, i);
        // For h = 0, s = 0.25, i = 0.4: b = 0.3, q = 0.25 / cos(pi/3) = 0.5, r = 0.6, g = 0.3,
        // which gives back the RGB of the example above.
        g = 3.0f * i - r - b;
    } else if (hd > kTwoThirdsPi && hd <= kFourThirdsPi) {
        const float hp = static_cast<float>(hd - kTwoThirdsPi);
        r = (1.0f - s) * i;
        g = hsiPeak(hp, s, i);
        b = 3.0f * i - r - g;
    } else if (hd > kFourThirdsPi && hd <= kTwoPi) {
        const float hp = static_cast<float>(hd - kFourThirdsPi);
        g = (1.0f - s) * i;
        b = hsiPeak(hp, s, i);
        r = 3.0f * i - g - b;
    } else {
        r = g = b = i;
    }
}

void RGBtoYUV(float r, float g, float b, float& y, float& cb, float& cr)
{
    // The luma weights sum to 1 and each chroma row sums to 0, so a grey gives y = r and cb = cr =
    // 0.
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    cb = -0.16874f * r - 0.33126f * g + 0.5f * b;
    cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
}

void YUVtoRGB(float y, float cb, float cr, float& r, float& g, float& b)
{
    r = y + 1.402f * cr;
    g = y - 0.34414f * cb - 0.71414f * cr;
    b = y + 1.772f * cb;
}

} // namespace Selvo
