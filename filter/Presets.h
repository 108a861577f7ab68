#pragma once

#include <string>
#include <vector>

#include <QString>

#include "VelmoraParams.h"

namespace Selvo {

// One preset: its name (UTF-8, shown in the preset combo), its product tag
// (UTF-8, "VelmoraVideo" for the built-in file, empty for "Default") and its
// values.
struct Preset {
    std::string name;
    std::string product;
    Velmora_paramsUI values;
};

// Reads a preset file. A file that cannot be opened gives an empty list; an
// XML error is logged at critical level and the presets completed before it
// are returned. The list is sorted by name, byte by byte.
std::vector<Preset> load_presets(const QString& path);

// The built-in presets: the translation of "Default" first, then the presets
// of the ":/presets/builtin" resource in name order. Built once on the first
// call (concurrent first callers wait for it), read-only afterwards.
const std::vector<Preset>& builtinPresets();

// The preset combo's item text: the translation of "Custom", then '|' and
// the name of each preset in list order (UTF-8). Combo value 1 is "Custom",
// value v >= 2 is preset v - 2.
std::string names(const std::vector<Preset>& presets);

// The translated display name of a parameter id (context "VelmoraVideo"),
// UTF-8; empty for group ends and ids outside 1..27.
std::string GetParamNameStr(int id);

} // namespace Selvo
