#!/usr/bin/env bash
# Refreshes the UI library's translation sources (resources/ui/translations/
# selvolib_<code>.ts) from the texts the library marks for translation (the
# dock panels' header buttons and whatever joins them). Existing
# translations are kept; new texts arrive unfinished and must be translated
# before they show. The build compiles the sources with lrelease into the
# library's translation tree. The gallery is a developer's tool and is left
# out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
ts=()
for code in cn de en es fr it jp pt ru; do
  ts+=("resources/ui/translations/selvolib_${code}.ts")
done
lupdate -no-obsolete -locations none -no-ui-lines ui/*.cpp ui/*.h -ts "${ts[@]}"
