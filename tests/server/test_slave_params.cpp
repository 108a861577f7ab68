// The parameter set the server announces and the dependent changes it
// answers edits with, as pure functions over parameter trees.

#include "SlaveParams.h"

#include "Presets.h"
#include "ServerTestSupport.h"
#include "VRPC/Messages.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

using namespace Selvo;
using namespace Selvo::VRPC;

namespace {

// A value list as the plug-ins send it: one entry per value id and the
// combo, each with its "id" and "value".
ptree valueList(Velmora_paramsUI const& ui, int combo)
{
    // Every child is keyed "param", so entries are told apart by their "id", not their key. The
    // value items come first in kValueItems order, and the combo comes last.
    ptree t;
    for (int id : kValueItems) {
        ptree& e = t.add_child("param", ptree());
        e.put("id", id);
        // uiFieldOf turns a parameter id into the index of its field in the UI values, so each
        // entry carries the current value of its own slider.
        e.put("value", ui[uiFieldOf(id)]);
    }
    // Id 27 is the preset combo, the first row of the parameter description below.
    ptree& c = t.add_child("param", ptree());
    c.put("id", 27);
    c.put("value", combo);
    return t;
}

// "id:key=value,key=value;" for every entry, keys in their order.
std::string flat(ptree const& t)
{
    // Each child becomes key(subkey=data,...); so a "param" child holding id 9 and value 2 reads
    // "param(id=9,value=2);". Only one level below each child is shown.
    std::string out;
    for (auto const& child : t) {
        out += child.first + "(";
        bool first = true;
        for (auto const& kv : child.second) {
            // The comma goes before every key but the first, so no entry ends in a comma.
            out += (first ? "" : ",") + kv.first + "=" + kv.second.data();
            first = false;
        }
        out += ");";
    }
    return out;
}

// at() throws for an index past the built-in list, so a test asking for a missing preset fails
// instead of reading beyond it.
Velmora_paramsUI const& preset(std::size_t i) { return builtinPresets().at(i).values; }

// Values that no built-in preset has.
Velmora_paramsUI unmatched()
{
    // Only Seed and Region differ from the default-built values; the tests rely on that pair
    // matching no built-in preset.
    Velmora_paramsUI ui;
    ui[Velmora_paramsUI::Seed] = 4321;
    ui[Velmora_paramsUI::Region] = 14;
    return ui;
}

// The description is compared row by row: count, order, type, id, name, flags, defaults and
// ranges.
TEST(ParameterDescription, TheTwentySevenEntriesInOrder)
{
    struct Row {
        char const* type;
        int id;
        char const* name;
        int def, min, max;
        bool disabled, supervise;
    };
    // Group markers carry only a type and an id. Their zero def, min and max are never compared,
    // and a null name skips the name check.
    Row const rows[] = {
        {"combobox", 27, "Preset", 2, 0, 0, false, true},
        {"startgroup", 1, "Image", 0, 0, 0, false, false},
        {"slider", 2, "Region", 3, 1, 15, false, true},
        {"slider", 3, "Gradient level", 13, 0, 100, false, true},
        {"slider", 4, "Factor", 3, 1, 10, false, true},
        {"slider", 5, "Tolerance stroke", 20, 5, 100, false, true},
        {"slider", 6, "Finishing", 2, 0, 100, false, true},
        {"slider", 7, "Relief", 20, 0, 100, false, true},
        {"slider", 8, "Vivid stroke", 0, 0, 100, false, true},
        {"slider", 9, "Seed", 0, 0, 9999, false, true},
        {"endgroup", 10, nullptr, 0, 0, 0, false, false},
        {"startgroup", 11, "Strokes", 0, 0, 0, false, false},
        {"slider", 12, "Thickness stroke", 40, 1, 100, false, true},
        {"slider", 13, "Length stroke", 40, 1, 100, false, true},
        {"slider", 14, "Min length stroke", 12, 1, 100, false, true},
        {"slider", 15, "Thickness hair", 30, 10, 100, false, true},
        {"slider", 16, "Density hair", 20, 1, 100, false, true},
        {"slider", 17, "Spread stroke", 16, 1, 100, false, true},
        {"endgroup", 18, nullptr, 0, 0, 0, false, false},
        {"startgroup", 19, "Abstract", 0, 0, 0, false, false},
        {"slider", 20, "Stroke hue", 0, 0, 90, false, true},
        {"slider", 21, "Stroke saturation", 0, 0, 40, false, true},
        {"slider", 22, "Stroke luminance", 0, 0, 100, false, true},
        {"slider", 23, "Deformation amount", 0, 0, 100, false, true},
        {"slider", 24, "Deformation detail", 12, 2, 25, true, true},
        {"slider", 25, "Deformation random", 1, 0, 9999, true, true},
        {"endgroup", 26, nullptr, 0, 0, 0, false, false},
    };
    ptree const d = parameter_description();
    // Stopping here on a wrong count keeps rows[i++] from running past the table.
    ASSERT_EQ(d.size(), std::size(rows));
    std::size_t i = 0;
    for (auto const& child : d) {
        Row const& r = rows[i++];
        SCOPED_TRACE(r.id);
        ptree const& e = child.second;
        EXPECT_EQ(child.first, "param");
        EXPECT_EQ(e.get<std::string>("type"), r.type);
        EXPECT_EQ(e.get<int>("id"), r.id);
        if (r.name) {
            EXPECT_EQ(e.get<std::string>("name"), r.name);
        }
        // A flag the entry leaves out reads as false, so omitting it matches a false row.
        EXPECT_EQ(e.get<bool>("disabled", false), r.disabled);
        EXPECT_EQ(e.get<bool>("supervise", false), r.supervise);
        EXPECT_FALSE(e.get<bool>("hidden", false));
        if (std::string(r.type) == "slider" || std::string(r.type) == "combobox") {
            EXPECT_EQ(e.get<int>("def"), r.def);
            // Each slider and the combo must start at its default: "value" equals "def".
            EXPECT_EQ(e.get<int>("value"), r.def);
        }
        if (std::string(r.type) == "slider") {
            EXPECT_EQ(e.get<int>("min"), r.min);
            EXPECT_EQ(e.get<int>("max"), r.max);
        }
    }
    // The combo: "Custom", then every built-in preset, "Default" first.
    std::string const values = d.front().second.get<std::string>("values");
    // The combo's value list must be exactly the joined preset names, so names() itself begins
    // with Custom.
    EXPECT_EQ(values, names(builtinPresets()));
    // rfind at position 0 can only match at the start, which makes this a prefix check.
    EXPECT_EQ(values.rfind("Custom|Default|", 0), 0u) << values;
    // The separators plus one give the item count, here 37 including Custom.
    EXPECT_EQ(std::count(values.begin(), values.end(), '|') + 1, 37);
}

TEST(ParamChanged, ChoosingAPresetFillsTheSlidersAndTheCompanions)
{
    // Combo value 1 is Custom and 2 is the first preset (Default), so preset i sits at combo value
    // i+2. The reply holds one entry per value item and none for the combo, 20 in all.
    ptree const r = param_changed_reply(27, valueList(unmatched(), 2));
    ASSERT_EQ(r.size(), 20u);
    Velmora_paramsUI const& def = preset(0);
    std::string expected;
    for (int id : kValueItems) {
        // Every filled slider is forced. Ids 24 and 25 also carry their visibility, here hidden
        // and disabled because the Default values leave the deformation amount at 0.
        expected += "param(id=" + std::to_string(id) + ",value=" + std::to_string(def[uiFieldOf(id)]) + ",force=true";
        if (id == 24 || id == 25)
            expected += ",hidden=true,disabled=true,supervise=true";
        expected += ");";
    }
    EXPECT_EQ(flat(r), expected);

    // Every preset: its values, and the companions shown exactly when its
    // deformation is on.
    for (std::size_t i = 0; i < builtinPresets().size(); ++i) {
        SCOPED_TRACE(builtinPresets()[i].name);
        // The sliders sent are all default-built, so every value read back must have come from the
        // chosen preset.
        ptree const reply = param_changed_reply(27, valueList(Velmora_paramsUI(), static_cast<int>(i) + 2));
        Velmora_paramsUI got;
        parseParams(got, reply);
        for (int id : kValueItems)
            EXPECT_EQ(got[uiFieldOf(id)], preset(i)[uiFieldOf(id)]) << id;
        bool const on = preset(i)[Velmora_paramsUI::DeformationAmount] != 0;
        // param_by_id needs a mutable tree and may append to it, hence the copy.
        ptree reply2 = reply;
        EXPECT_EQ(param_by_id(reply2, 24).get<bool>("hidden"), !on);
        EXPECT_EQ(param_by_id(reply2, 25).get<bool>("disabled"), !on);
        EXPECT_FALSE(reply.find("27") != reply.not_found());
    }
}

TEST(ParamChanged, DeformationAmountShowsOrHidesItsCompanions)
{
    struct Case {
        char const* value; // null: no entry for id 23
        bool enabled;
    } const cases[] = {{"0", false}, {"30", true}, {nullptr, true}, {"abc", true}, {"-5", true}};
    // Only an amount that reads as exactly 0 hides the companions. A missing entry, "30",
    // unreadable text or a negative number all show them.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        ptree request = valueList(Velmora_paramsUI(), 2);
        if (c.value)
            param_by_id(request, 23).put("value", c.value);
        else
            for (auto it = request.begin(); it != request.end(); ++it)
                if (it->second.get<int>("id") == 23) {
                    // The erase invalidates the iterator, so the loop stops right after it.
                    request.erase(it);
                    break;
                }
        // hidden and disabled always take the same value, the opposite of enabled.
        std::string const flag = c.enabled ? "false" : "true";
        std::string const companions = "param(id=24,hidden=" + flag + ",disabled=" + flag +
                                       ",supervise=true);param(id=25,hidden=" + flag + ",disabled=" + flag +
                                       ",supervise=true);";
        ptree const reply = param_changed_reply(23, request);
        // The companions, then possibly the combo (the defaults with the
        // amount changed are no preset any more).
        EXPECT_EQ(flat(reply).rfind(companions, 0), 0u) << flat(reply);
        EXPECT_EQ(flat(update_ui_reply(request)), companions);
    }
    // M2S_UpdateUI without any entry: the companions are shown.
    EXPECT_EQ(flat(update_ui_reply(ptree())),
              "param(id=24,hidden=false,disabled=false,supervise=true);"
              "param(id=25,hidden=false,disabled=false,supervise=true);");
}

TEST(ParamChanged, PresetRecognition)
{
    int const presetCount = static_cast<int>(builtinPresets().size());
    // At least four presets are needed, because the cases use preset(3) and combo 5.
    ASSERT_GE(presetCount, 4);
    Velmora_paramsUI defaultsWithOtherDetail = preset(0);
    defaultsWithOtherDetail[Velmora_paramsUI::DeformationDetail] = 20; // ignored while the amount is 0
    // The combo is named only when it must move: to the matching preset at index+2 (preset(3)
    // chosen as 2 gives value=5), or to 1 for Custom when nothing matches. It stays silent when
    // the chosen entry already fits or the combo is beyond the list.
    struct Case {
        char const* what;
        Velmora_paramsUI values;
        int combo;
        char const* expected;
    } const cases[] = {
        {"Default values, Custom chosen", preset(0), 1, "param(id=27,value=2);"},
        {"Default values, combo below 1", preset(0), 0, "param(id=27,value=2);"},
        {"detail ignored while the amount is 0", defaultsWithOtherDetail, 1, "param(id=27,value=2);"},
        {"no preset matches, a preset chosen", unmatched(), 5, "param(id=27,value=1);"},
        {"no preset matches, Custom chosen", unmatched(), 1, ""},
        {"still the chosen preset", preset(3), 5, ""},
        {"another preset's values", preset(3), 2, "param(id=27,value=5);"},
        {"combo beyond the list", preset(0), presetCount + 2, ""},
        {"combo far beyond the int range", preset(0), INT_MAX, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Id 3 is an ordinary slider, so each edit runs preset recognition over the whole value
        // list.
        EXPECT_EQ(flat(param_changed_reply(3, valueList(c.values, c.combo))), c.expected);
    }
    // The preset id with a combo value that names no preset falls through to
    // recognition.
    EXPECT_EQ(flat(param_changed_reply(27, valueList(preset(0), 1))), "param(id=27,value=2);");
    // Unmatched values with a combo beyond the list: no preset is applied and nothing changes.
    EXPECT_EQ(flat(param_changed_reply(27, valueList(unmatched(), presetCount + 2))), "");
    // A combo value beyond 32 bits is unreadable and counts as 0.
    ptree huge = valueList(preset(0), 1);
    // This text does not fit in 32 bits, so the combo reads as 0, below 1, and the Default values
    // are recognised as preset 2.
    param_by_id(huge, 27).put("value", "99999999999");
    EXPECT_EQ(flat(param_changed_reply(3, huge)), "param(id=27,value=2);");
    // An unreadable value list changes nothing.
    EXPECT_EQ(serialize(param_changed_reply(3, deserialize(std::string("param { id 3 value")))), "");
}

TEST(ParamValues, ReadingRoundingAndSaturation)
{
    // Halves round away from zero (2.5 gives 3, -0.5 gives -1). Finite values beyond int saturate,
    // and nan, inf and text that is not a plain decimal read as 0.
    struct Case {
        char const* text; // null: no entry
        int expected;
    } const cases[] = {
        {"7", 7},          {"2.5", 3},          {"-2.5", -3},       {"2.4", 2},     {" 12 ", 12},
        {"1e20", INT_MAX}, {"-1e20", INT_MIN},  {"nan", 0},         {"inf", 0},     {"abc", 0},
        {"", 0},           {"5x", 0},           {nullptr, 0},       {"-0.5", -1},   {"+4", 4},
        // Only plain decimal numbers within the float range are readable.
        {"1e40", 0},       {"-infinity", 0},    {"0x10", 0},        {"12,5", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        Velmora_paramsUI ui;
        ui[Velmora_paramsUI::Reserved1] = 99; // reserved fields are not touched
        ptree t = valueList(Velmora_paramsUI(), 2);
        if (c.text)
            param_by_id(t, 8).put("value", c.text);
        else
            for (auto it = t.begin(); it != t.end(); ++it)
                if (it->second.get<int>("id") == 8) {
                    t.erase(it);
                    break;
                }
        // Only the vivid stroke entry (id 8) is altered; the Region check below shows the other
        // entries were still read.
        parseParams(ui, t);
        EXPECT_EQ(ui[Velmora_paramsUI::VividStroke], c.expected);
        EXPECT_EQ(ui[Velmora_paramsUI::Reserved1], 99);
        // Region is 3 because the list was built from default UI values, which matches the
        // description's default for Region.
        EXPECT_EQ(ui[Velmora_paramsUI::Region], 3);
    }
    // Integer reading accepts only plain digits within 32 bits: "4294967295" wraps to -1, while
    // longer numbers, fractions and hex read as 0.
    struct IntCase {
        char const* text;
        int expected;
    } const ints[] = {{"5", 5},  {"2147483647", INT_MAX}, {"4294967295", -1}, {"99999999999", 0},
                      {"x", 0},  {"2.0", 0},              {"", 0},           {"0x3", 0}};
    for (IntCase const& c : ints) {
        SCOPED_TRACE(c.text);
        ptree t;
        t.add_child("param", ptree()).put("id", 27);
        param_by_id(t, 27).put("value", c.text);
        EXPECT_EQ(getIntValue(t, 27), c.expected);
    }
    // A tree with no combo entry reads as 0, like unreadable text.
    EXPECT_EQ(getIntValue(ptree(), 27), 0);
}

// Hosts with fractional sliders send values such as "40.5". The
// application object adopts the user's C locale, so the reading must not
// depend on it, nor on a global C++ locale: in a locale that writes "40,5"
// the values still read in the classic notation.
TEST(ParamValues, NumbersReadTheSameWhateverTheLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!ServerTest::makeCommaDecimalLocale(dir.path().toStdString()))
        GTEST_SKIP() << "no locale with a decimal comma can be built here";
    std::string const saved = std::setlocale(LC_NUMERIC, nullptr);
    // The comma locale is taken both for C numeric formatting and, below, for the global C++
    // locale, so neither reading path can lean on the classic notation by chance.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // A global C++ locale of that kind, as a host process may set, too.
    std::locale const savedGlobal = std::locale::global(std::locale(std::locale::classic(), "de_DE.UTF-8",
                                                                    std::locale::numeric));

    Velmora_paramsUI const ui = unmatched();
    // The text carries the same values written with fractional parts; reading it must give back
    // every field of ui exactly.
    ptree const fractional = deserialize(ServerTest::fractionalValueText(ui, 3));
    Velmora_paramsUI got;
    parseParams(got, fractional);
    ptree halves = valueList(Velmora_paramsUI(), 1);
    param_by_id(halves, 8).put("value", "40.5");
    Velmora_paramsUI half;
    parseParams(half, halves);
    int const combo = getIntValue(fractional, 27);
    // The locales are restored before the checks, so a failing expectation cannot leave this
    // process in the comma locale.
    std::locale::global(savedGlobal);
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");

    for (int f = 0; f < Velmora_paramsUI::kFieldCount; ++f)
        EXPECT_EQ(got[f], ui[f]) << f;
    // "40.5" rounds half away from zero to 41, the same as in the classic locale.
    EXPECT_EQ(half[Velmora_paramsUI::VividStroke], 41);
    EXPECT_EQ(combo, 3);
}

TEST(ParamValues, ParamByIdLooksAtEveryChildAndAppendsMissingOnes)
{
    ptree t;
    // The child is keyed "other", yet param_by_id matches it on its id alone.
    t.add_child("other", ptree()).put("id", 4);
    // This child has no id, so it counts as -1 and is matched by the lookup of -1 below.
    t.add_child("param", ptree()).put("name", "no id");
    param_by_id(t, 4).put("value", 1);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.front().second.get<int>("value"), 1);
    param_by_id(t, -1).put("seen", true); // a missing id counts as -1
    EXPECT_EQ(t.size(), 2u);
    // No child has id 9, so a new "param" child is appended with that id set.
    param_by_id(t, 9).put("value", 2);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.back().first, "param");
    // rfind finds the last entry with id 9, and the substring from there must be exactly the
    // appended child.
    EXPECT_EQ(flat(t).substr(flat(t).rfind("param(id=9")), "param(id=9,value=2);");
}

TEST(RenderSettings, HostKindZeroAppliesTheChosenPreset)
{
    Velmora_paramsUI const sliders = unmatched();
    // Host_Other with a combo naming a preset gets that preset (combo 4 gives preset 2). Custom or
    // an out-of-range combo keeps the sliders, and any other host kind always keeps them.
    struct Case {
        int host, combo;
        Velmora_paramsUI expected;
    } const cases[] = {
        {Host_Other, 2, preset(0)},
        {Host_Other, 4, preset(2)},
        {Host_Other, 1, sliders},
        {Host_Other, 9999, sliders},
        {Host_OpFX, 5, sliders},
        {Host_FXTC, 2, sliders},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.host) + "/" + std::to_string(c.combo));
        // The value list carries the unmatched sliders, so the result differs from them only when
        // a preset was applied.
        Velmora_paramsUI const got = render_settings(valueList(sliders, c.combo), c.host);
        for (int f = 0; f < Velmora_paramsUI::kFieldCount; ++f)
            EXPECT_EQ(got[f], c.expected[f]) << f;
    }
}

} // namespace
