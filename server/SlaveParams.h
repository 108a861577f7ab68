#pragma once

// The parameter set the filter application announces, the dependent changes
// it answers edits with, and the reading of values out of parameter trees.
// Pure functions over parameter trees: the message dispatcher and the render
// jobs use them, and they need no link.

#include "VRPC/ParamStr.h"
#include "VelmoraParams.h"

#include <string>

namespace Selvo {
namespace VRPC {

// The first root child whose "id" is `id` (whatever its key; a missing or
// unreadable id counts as -1); when there is none, a new "param" child
// holding only "id" is appended and returned.
ptree& param_by_id(ptree& tree, int id);

// The "value" of the first child with this id, read as an unsigned 32-bit
// integer and returned as an int; missing or unreadable: 0. No child with
// this id: an error line and 0.
int getIntValue(ptree const& tree, int id);

// Fills the 20 value fields of `ui` from the tree: each id's "value" read
// as a float and rounded half away from zero (missing or unreadable: 0;
// beyond the int range: the nearest int). Numbers are read in the classic
// notation whatever the C locale. An id without a child writes an
// error line and stores 0. The reserved fields are not touched; values are
// not clamped to the announced ranges.
void parseParams(Velmora_paramsUI& ui, ptree const& tree);

// Puts "hidden", "disabled" (both: not enabled) and "supervise" (true) into
// the entries of ids 24 and 25, in this order.
void set_enabled_distortion(ptree& reply, bool enabled);

// Puts "value" and "force" = true into the entry of `id`.
void param_changes(ptree& reply, int id, int value);

// The parameter description answered to M2S_ParamsSetup: the preset combo
// and the three groups of sliders, 27 entries, names in the current
// interface language.
ptree parameter_description();

// The change list answered to M2S_ParamChanged for `changedId` with the
// current values in `request`.
ptree param_changed_reply(int changedId, ptree const& request);

// The change list answered to M2S_UpdateUI.
ptree update_ui_reply(ptree const& request);

// Whether the deformation companions are enabled by the value list: the
// "value" of id 23 is not 0 (missing or unreadable counts as enabled).
bool deformation_enabled(ptree const& request);

// The settings a frame is rendered with: the values of the tree, or, when
// the host kind is 0 and the combo names a built-in preset, that preset's.
Velmora_paramsUI render_settings(ptree const& tree, int hostKind);

} // namespace VRPC
} // namespace Selvo
