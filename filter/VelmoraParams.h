#pragma once

#include <cstdint>

namespace Selvo {

// Parameter identifiers shared by the parameter strings of both plug-ins and
// the filter server. Every value travels as an integer.
enum eUI_Item : int {
    UI_Image = 1,              // group start
    UI_Region = 2,
    UI_GradientLevel = 3,
    UI_Factor = 4,
    UI_ToleranceStroke = 5,
    UI_Finishing = 6,
    UI_Relief = 7,
    UI_VividStroke = 8,
    UI_Seed = 9,
    UI_ImageEnd = 10,          // group end
    UI_Strokes = 11,           // group start
    UI_ThicknessStroke = 12,
    UI_LengthStroke = 13,
    UI_MinLengthStroke = 14,
    UI_ThicknessHair = 15,
    UI_DensityHair = 16,
    UI_SpreadStroke = 17,
    UI_StrokesEnd = 18,        // group end
    UI_Abstract = 19,          // group start
    UI_StrokeHue = 20,
    UI_StrokeSaturation = 21,
    UI_StrokeLuminance = 22,
    UI_DeformationAmount = 23,
    UI_DeformationDetail = 24,
    UI_DeformationRandom = 25,
    UI_AbstractEnd = 26,       // group end
    UI_Preset = 27,            // preset choice, a 1-based combo value
};

constexpr int kFirstUIItem = UI_Image;
constexpr int kLastUIItem = UI_Preset;

enum class UIItemKind { GroupStart, Value, GroupEnd, PresetChoice };

// One row of the parameter table: what an id is, where its value lives in a
// Velmora_paramsUI, its default and the input range the derivation assumes
// (the range the server announces for its slider). Non-value rows have
// field -1 and zero default and range.
struct UIItemInfo {
    int id;
    const char* name;  // English display name, nullptr for group ends
    UIItemKind kind;
    int field;
    int def;
    int min;
    int max;
};

// The row of `id`, or nullptr outside 1..27.
const UIItemInfo* uiItemInfo(int id);

// The Velmora_paramsUI field of a value id, -1 for every other id.
int uiFieldOf(int id);

// The 20 value ids in field order; this is also the order in which a
// preset's values are written back to a host.
constexpr int kValueItemCount = 20;
extern const int kValueItems[kValueItemCount];

// The 23 integer settings as the user sets them, in field order. Fields 17,
// 18 and 19 are reserved: always 0, ignored by the derivation, but compared.
struct Velmora_paramsUI {
    static constexpr int kFieldCount = 23;

    enum Field : int {
        Region = 0,
        GradientLevel = 1,
        Factor = 2,
        ToleranceStroke = 3,
        Finishing = 4,
        Relief = 5,
        VividStroke = 6,
        Seed = 7,
        ThicknessStroke = 8,
        LengthStroke = 9,
        MinLengthStroke = 10,
        ThicknessHair = 11,
        DensityHair = 12,
        SpreadStroke = 13,
        StrokeHue = 14,
        StrokeSaturation = 15,
        StrokeLuminance = 16,
        Reserved0 = 17,
        Reserved1 = 18,
        Reserved2 = 19,
        DeformationAmount = 20,
        DeformationDetail = 21,
        DeformationRandom = 22,
    };

    std::int32_t field[kFieldCount];

    // The default record; it is also the "Default" preset.
    Velmora_paramsUI();

    std::int32_t& operator[](int f) { return field[f]; }
    std::int32_t operator[](int f) const { return field[f]; }

    // Every field must agree, except that Deformation detail counts only
    // while Deformation amount is nonzero.
    bool operator==(const Velmora_paramsUI& other) const;
    bool operator!=(const Velmora_paramsUI& other) const { return !(*this == other); }
};

// The working values that Filter consumes, derived in single precision.
struct Velmora_paramsCalc {
    float region;            // median radius
    float gradientLevel;     // twice the setting
    float factor;
    float toleranceStroke;
    float finishing;
    float relief;
    float vividStroke;
    float seed;
    float thicknessStroke;
    float lengthStroke;
    float minLengthStroke;
    float thicknessHair;
    float densityHair;
    float spreadStroke;
    std::int32_t strokeHue;
    std::int32_t strokeSaturation;
    std::int32_t strokeLuminance;
    std::int32_t reserved[3];  // always 0
    std::int32_t deformationAmount;
    std::int32_t deformationDetail;
    std::int32_t deformationRandom;

    explicit Velmora_paramsCalc(const Velmora_paramsUI& ui);
};

} // namespace Selvo
