#!/usr/bin/env bash
# Refreshes the product's translation sources (resources/app/translations/
# velmora_for_ae_<code>.ts) from the texts marked in the code: parameter
# names and preset texts of the engine, the About dialog and its form.
# Existing translations are kept; new texts arrive unfinished and must be
# translated before they show. The build compiles the sources with lrelease.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
ts=()
for code in de en es fr it jp pt ru; do
  ts+=("resources/app/translations/velmora_for_ae_${code}.ts")
done
lupdate -no-obsolete -locations none -no-ui-lines \
  filter/Presets.cpp \
  server/VideoAbout0.cpp server/VideoAbout0.ui \
  -ts "${ts[@]}"
