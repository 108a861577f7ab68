#pragma once

#include <climits>
#include <cmath>

namespace Selvo {

// Hue of a colour that has none (r = g = b).
constexpr float kNoHue = -2.0f;

// RGB (0..1) to hue (radians 0..2pi, or kNoHue), saturation and intensity
// (0..1).
void RGBtoHSI(float r, float g, float b, float& h, float& s, float& i);

// Hue, saturation, intensity back to RGB (0..1). A hue outside 0..2pi (such
// as kNoHue) gives the grey r = g = b = i.
void HSItoRGB(float h, float s, float i, float& r, float& g, float& b);

// RGB to luma and chroma with the JPEG YCbCr coefficients, without the 128
// offset of the chroma.
void RGBtoYUV(float r, float g, float b, float& y, float& cb, float& cr);

// The inverse of RGBtoYUV, unclamped.
void YUVtoRGB(float y, float cb, float cr, float& r, float& g, float& b);

// The floor of x as an int, as every bilinear lookup needs it. NaN gives 0 and
// values beyond the int range saturate, so that no caller can be handed an
// undefined conversion.
inline int Entier(float x)
{
    const float f = std::floor(x);
    if (!(f == f))
        return 0;
    // Widened so that the half added before truncation cannot round an
    // integral float up to the next integer.
    const double d = static_cast<double>(f) + (f < 0.0f ? -0.5 : 0.5);
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);
}

} // namespace Selvo
