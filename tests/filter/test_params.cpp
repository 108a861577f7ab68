/*
 * Pins down the parameter records: the 23-integer UI record and its defaults, the item table that
 * maps UI ids to record fields, the working record derived from UI values, and equality between UI
 * records. The expected numbers are literal, so the single-precision derivations are checked to
 * the last bit, including results that land just below an integer.
 */
#include "VelmoraParams.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Selvo;
using F = Velmora_paramsUI;

TEST(VelmoraParamsUI, DefaultRecord)
{
    // Defaults in field order. Fields 17 to 19 are the reserved ones, and fields 20 to 22 hold the
    // deformation amount, detail and random.
    const int expected[23] = {3, 13, 3, 20, 2, 20, 0, 0, 40, 40, 12, 30, 20, 16, 0, 0, 0, 0, 0, 0, 0, 12, 1};
    const Velmora_paramsUI ui;
    for (int f = 0; f < 23; ++f)
        EXPECT_EQ(ui[f], expected[f]) << "field " << f;
    static_assert(sizeof(Velmora_paramsUI) == 23 * 4, "23 packed 32-bit integers");
    static_assert(sizeof(Velmora_paramsCalc) == 14 * 4 + 9 * 4, "14 floats and 9 integers");
}

TEST(VelmoraParamsUI, TableMatchesTheRecord)
{
    const Velmora_paramsUI ui;
    int valueCount = 0;
    // Ids 1 to 27 all exist. A value item must map to a field whose default lies within [min,
    // max], and must appear in kValueItems in id order. Every other kind maps to no field (-1),
    // and only group ends have no name.
    for (int id = 1; id <= 27; ++id) {
        const UIItemInfo* info = uiItemInfo(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->id, id);
        if (info->kind == UIItemKind::Value) {
            ASSERT_GE(info->field, 0);
            EXPECT_EQ(uiFieldOf(id), info->field);
            EXPECT_EQ(ui[info->field], info->def) << "id " << id;
            EXPECT_LE(info->min, info->def);
            EXPECT_GE(info->max, info->def);
            EXPECT_EQ(kValueItems[valueCount], id);
            ++valueCount;
        } else {
            EXPECT_EQ(uiFieldOf(id), -1);
        }
        EXPECT_EQ(info->name == nullptr, info->kind == UIItemKind::GroupEnd) << "id " << id;
    }
    EXPECT_EQ(valueCount, kValueItemCount);
    // Value ids map onto fields 0-16 and 20-22; no id reaches 17-19.
    const int fields[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22};
    for (int k = 0; k < kValueItemCount; ++k)
        EXPECT_EQ(uiFieldOf(kValueItems[k]), fields[k]);
    // Ids outside 1..27, including 0, negatives and INT_MIN, have no entry.
    for (int id : {0, -1, 28, 1000, INT_MIN})
        EXPECT_EQ(uiItemInfo(id), nullptr);
    EXPECT_EQ(uiItemInfo(UI_ImageEnd)->kind, UIItemKind::GroupEnd);
    EXPECT_EQ(uiItemInfo(UI_Abstract)->kind, UIItemKind::GroupStart);
    EXPECT_EQ(uiItemInfo(UI_Preset)->kind, UIItemKind::PresetChoice);
}

TEST(VelmoraParamsCalc, DefaultRecordDerivation)
{
    // The expected values pair with the defaults in the same order. For example gradient level 13
    // gives 26, tolerance stroke 20 gives 10, finishing 2 gives 1, relief 20 gives 0.04 and spread
    // 16 gives 4. The nine integers match fields 14 to 22.
    const Velmora_paramsCalc c{Velmora_paramsUI()};
    EXPECT_EQ(c.region, 3.0f);
    EXPECT_EQ(c.gradientLevel, 26.0f);
    EXPECT_EQ(c.factor, 3.0f);
    EXPECT_EQ(c.toleranceStroke, 10.0f);
    EXPECT_EQ(c.finishing, 1.0f);
    EXPECT_FLOAT_EQ(c.relief, 0.04f);
    EXPECT_EQ(c.vividStroke, 0.0f);
    EXPECT_EQ(c.seed, 0.0f);
    EXPECT_EQ(c.thicknessStroke, 40.0f);
    EXPECT_EQ(c.lengthStroke, 197.57576f);
    EXPECT_EQ(c.minLengthStroke, 12.0f);
    EXPECT_EQ(c.thicknessHair, 1.5f);
    EXPECT_EQ(c.densityHair, 2.0f);
    EXPECT_EQ(c.spreadStroke, 4.0f);
    const int ints[9] = {c.strokeHue, c.strokeSaturation, c.strokeLuminance, c.reserved[0], c.reserved[1],
                         c.reserved[2], c.deformationAmount, c.deformationDetail, c.deformationRandom};
    const int expected[9] = {0, 0, 0, 0, 0, 0, 0, 12, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(ints[k], expected[k]) << "integer " << k;
}

// Single precision in the fixed order lands some results just below the
// integer; those must come out exactly so.
TEST(VelmoraParamsCalc, SinglePrecisionResults)
{
    struct Case {
        int field;
        int value;
        int expectedInt;  // for integer working values
    };
    // Each case sets one field of a default record. Luminance and amount 53 and 59 come out one
    // lower, and detail 16 gives 15, while the other values come through unchanged.
    const Case ints[] = {
        {F::StrokeLuminance, 53, 52}, {F::StrokeLuminance, 59, 58}, {F::StrokeLuminance, 100, 100},
        {F::DeformationAmount, 53, 52}, {F::DeformationAmount, 59, 58}, {F::DeformationAmount, 30, 30},
        {F::DeformationDetail, 16, 15}, {F::DeformationDetail, 2, 2},   {F::DeformationDetail, 25, 25},
        {F::StrokeHue, 90, 90},         {F::StrokeSaturation, 40, 40},   {F::DeformationRandom, 9999, 9999},
    };
    for (const Case& c : ints) {
        Velmora_paramsUI ui;
        ui[c.field] = c.value;
        const Velmora_paramsCalc calc(ui);
        int got = 0;
        switch (c.field) {
        case F::StrokeLuminance: got = calc.strokeLuminance; break;
        case F::DeformationAmount: got = calc.deformationAmount; break;
        case F::DeformationDetail: got = calc.deformationDetail; break;
        case F::StrokeHue: got = calc.strokeHue; break;
        case F::StrokeSaturation: got = calc.strokeSaturation; break;
        case F::DeformationRandom: got = calc.deformationRandom; break;
        }
        EXPECT_EQ(got, c.expectedInt) << "field " << c.field << " value " << c.value;
    }

    // Seed 27 yields 26.999998f, so truncating it to int gives 26, not 27.
    Velmora_paramsUI ui;
    ui[F::Seed] = 27;
    const Velmora_paramsCalc calc(ui);
    EXPECT_EQ(calc.seed, 26.999998f);
    EXPECT_LT(calc.seed, 27.0f);
    EXPECT_EQ(static_cast<int>(calc.seed), 26);
}

// Extreme UI values pass through the derivation unclamped. Region 30 stays 30, and gradient level
// -5 doubles to -10, just as the default 13 gives 26. INT_MAX and INT_MIN keep their sign and a
// size beyond 2e9.
TEST(VelmoraParamsCalc, NothingIsClampedAndWildValuesAreSafe)
{
    Velmora_paramsUI ui;
    ui[F::Region] = 30;
    ui[F::GradientLevel] = -5;
    ui[F::DeformationAmount] = 200;
    ui[F::ThicknessHair] = 0;
    ui[F::StrokeHue] = -90;
    ui[F::Reserved0] = 5;
    ui[F::DeformationRandom] = INT_MAX;
    ui[F::Seed] = INT_MIN;
    const Velmora_paramsCalc c(ui);
    EXPECT_EQ(c.region, 30.0f);
    EXPECT_EQ(c.gradientLevel, -10.0f);
    EXPECT_EQ(c.deformationAmount, 200);
    EXPECT_EQ(c.thicknessHair, 0.0f);
    EXPECT_EQ(c.strokeHue, -90);
    EXPECT_EQ(c.reserved[0], 0);  // reserved settings are ignored
    EXPECT_GT(c.deformationRandom, 2000000000);
    EXPECT_LT(c.seed, -2.0e9f);
}

TEST(VelmoraParamsUI, Equality)
{
    const Velmora_paramsUI base;
    // Takes the record by value, so each call returns a changed copy and leaves base and on
    // untouched.
    auto with = [](Velmora_paramsUI ui, int field, int value) {
        ui[field] = value;
        return ui;
    };
    // Detail counts only while the amount is nonzero.
    EXPECT_TRUE(base == with(base, F::DeformationDetail, 20));
    const Velmora_paramsUI on = with(base, F::DeformationAmount, 10);
    EXPECT_FALSE(on == with(on, F::DeformationDetail, 20));
    EXPECT_TRUE(on == on);
    // Random always counts; so does every other field, reserved ones included.
    for (int f = 0; f < 23; ++f) {
        if (f == F::DeformationDetail)
            continue;
        EXPECT_FALSE(base == with(base, f, base[f] + 1)) << "field " << f;
        EXPECT_TRUE(base != with(base, f, base[f] + 1)) << "field " << f;
        EXPECT_FALSE(on == with(on, f, on[f] + 1)) << "field " << f;
    }
    EXPECT_TRUE(base == Velmora_paramsUI());
}
