/*
 * Describes the filter's settings and turns them into the values it works with. kItems lists every
 * dialog control by id, and uiItemInfo and uiFieldOf look controls up in it. Velmora_paramsUI
 * holds the raw integer settings, and Velmora_paramsCalc derives the working values from them.
 * derive maps each setting's min..max linearly onto an output range, and the integer results are
 * then truncated with saturation.
 */
#include "VelmoraParams.h"

#include <cstdint>

namespace Selvo {

namespace {

using K = UIItemKind;

// Entry id - 1 describes control id. The columns are: id, label, kind, field index (-1 for group
// marks and the preset choice), a value equal to the constructor's default for that field, and the
// low and high ends that derive maps from.
const UIItemInfo kItems[kLastUIItem] = {
    {1, "Image", K::GroupStart, -1, 0, 0, 0},
    {2, "Region", K::Value, 0, 3, 1, 15},
    {3, "Gradient level", K::Value, 1, 13, 0, 100},
    {4, "Factor", K::Value, 2, 3, 1, 10},
    {5, "Tolerance stroke", K::Value, 3, 20, 5, 100},
    {6, "Finishing", K::Value, 4, 2, 0, 100},
    {7, "Relief", K::Value, 5, 20, 0, 100},
    {8, "Vivid stroke", K::Value, 6, 0, 0, 100},
    {9, "Seed", K::Value, 7, 0, 0, 9999},
    {10, nullptr, K::GroupEnd, -1, 0, 0, 0},
    {11, "Strokes", K::GroupStart, -1, 0, 0, 0},
    {12, "Thickness stroke", K::Value, 8, 40, 1, 100},
    {13, "Length stroke", K::Value, 9, 40, 1, 100},
    {14, "Min length stroke", K::Value, 10, 12, 1, 100},
    {15, "Thickness hair", K::Value, 11, 30, 10, 100},
    {16, "Density hair", K::Value, 12, 20, 1, 100},
    {17, "Spread stroke", K::Value, 13, 16, 1, 100},
    {18, nullptr, K::GroupEnd, -1, 0, 0, 0},
    {19, "Abstract", K::GroupStart, -1, 0, 0, 0},
    {20, "Stroke hue", K::Value, 14, 0, 0, 90},
    {21, "Stroke saturation", K::Value, 15, 0, 0, 40},
    {22, "Stroke luminance", K::Value, 16, 0, 0, 100},
    {23, "Deformation amount", K::Value, 20, 0, 0, 100},
    {24, "Deformation detail", K::Value, 21, 12, 2, 25},
    {25, "Deformation random", K::Value, 22, 1, 0, 9999},
    {26, nullptr, K::GroupEnd, -1, 0, 0, 0},
    {27, "Preset", K::PresetChoice, -1, 0, 0, 0},
};

// w = ((float)(v - a) / (b - a)) * (d - c) + c in single precision, division
// first; the spans are single-precision constants. v - a is taken in 64 bits
// so that no setting, however wild, overflows before the conversion.
inline float derive(std::int32_t v, std::int32_t a, float inSpan, float outSpan, float c)
{
    // Example: ToleranceStroke 20 gives t = 15, then 15 / 95 * 47.5 + 2.5 = 10.
    const float t = static_cast<float>(static_cast<std::int64_t>(v) - a);
    return (t / inSpan) * outSpan + c;
}

// Truncation toward zero that saturates instead of overflowing.
inline std::int32_t truncToInt(float f)
{
    // NaN is the only value unequal to itself, and it maps to 0.
    if (!(f == f))
        return 0;
    // 2147483648 is 2^31, just past INT32_MAX; -2^31 itself still converts exactly in the last
    // line.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

} // namespace

// The ids of the Value rows of kItems, in table order.
const int kValueItems[kValueItemCount] = {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25};

const UIItemInfo* uiItemInfo(int id)
{
    // Ids outside the table give null, and uiFieldOf then gives -1.
    if (id < kFirstUIItem || id > kLastUIItem)
        return nullptr;
    return &kItems[id - 1];
}

int uiFieldOf(int id)
{
    const UIItemInfo* info = uiItemInfo(id);
    return info ? info->field : -1;
}

// Defaults by field index; indices 17 to 19 have no control and stay 0, and DeformationRandom
// starts at 1.
Velmora_paramsUI::Velmora_paramsUI()
    : field{3, 13, 3, 20, 2, 20, 0, 0, 40, 40, 12, 30, 20, 16, 0, 0, 0, 0, 0, 0, 0, 12, 1}
{
}

bool Velmora_paramsUI::operator==(const Velmora_paramsUI& other) const
{
    // Every field up to DeformationAmount must match, 17 to 19 included; DeformationRandom is
    // compared even when the amount is 0.
    for (int f = 0; f <= DeformationAmount; ++f)
        if (field[f] != other.field[f])
            return false;
    // The detail means nothing while the deformation is off.
    if (field[DeformationAmount] != 0 && field[DeformationDetail] != other.field[DeformationDetail])
        return false;
    return field[DeformationRandom] == other.field[DeformationRandom];
}

Velmora_paramsCalc::Velmora_paramsCalc(const Velmora_paramsUI& ui)
{
    using F = Velmora_paramsUI;
    // Region 3 gives (2 / 14) * 14 + 1 = 3; the output spans equal the input spans here, so the
    // setting passes through as a float.
    region = derive(ui[F::Region], 1, 14.0f, 14.0f, 1.0f);
    gradientLevel = derive(ui[F::GradientLevel], 0, 100.0f, 200.0f, 0.0f);
    factor = derive(ui[F::Factor], 1, 9.0f, 9.0f, 1.0f);
    toleranceStroke = derive(ui[F::ToleranceStroke], 5, 95.0f, 47.5f, 2.5f);
    finishing = derive(ui[F::Finishing], 0, 100.0f, 50.0f, 0.0f);
    relief = derive(ui[F::Relief], 0, 100.0f, 0.2f, 0.0f);
    vividStroke = derive(ui[F::VividStroke], 0, 100.0f, 100.0f, 0.0f);
    seed = derive(ui[F::Seed], 0, 9999.0f, 9999.0f, 0.0f);
    thicknessStroke = derive(ui[F::ThicknessStroke], 1, 99.0f, 99.0f, 1.0f);
    lengthStroke = derive(ui[F::LengthStroke], 1, 99.0f, 499.0f, 1.0f);
    minLengthStroke = derive(ui[F::MinLengthStroke], 1, 99.0f, 99.0f, 1.0f);
    // ThicknessHair 30 gives 20 / 90 * 4.5 + 0.5 = 1.5.
    thicknessHair = derive(ui[F::ThicknessHair], 10, 90.0f, 4.5f, 0.5f);
    densityHair = derive(ui[F::DensityHair], 1, 99.0f, 9.9f, 0.1f);
    spreadStroke = derive(ui[F::SpreadStroke], 1, 99.0f, 24.75f, 0.25f);

    // Truncation is toward zero, so a single-precision result such as 44.99997 becomes 44, not 45.
    strokeHue = truncToInt(derive(ui[F::StrokeHue], 0, 90.0f, 90.0f, 0.0f));
    strokeSaturation = truncToInt(derive(ui[F::StrokeSaturation], 0, 40.0f, 40.0f, 0.0f));
    strokeLuminance = truncToInt(derive(ui[F::StrokeLuminance], 0, 100.0f, 100.0f, 0.0f));
    // The reserved slots have no setting and are zeroed so that no member is left unset.
    reserved[0] = reserved[1] = reserved[2] = 0;
    deformationAmount = truncToInt(derive(ui[F::DeformationAmount], 0, 100.0f, 100.0f, 0.0f));
    deformationDetail = truncToInt(derive(ui[F::DeformationDetail], 2, 23.0f, 23.0f, 2.0f));
    deformationRandom = truncToInt(derive(ui[F::DeformationRandom], 0, 9999.0f, 9999.0f, 0.0f));
}

} // namespace Selvo
