#!/usr/bin/env bash
# Renders every fixture in tools/screenshot/fixtures/ to a PNG for a person to look at.
#   tools/screenshot/render-gallery.sh [BUILD_DIR] [OUT_DIR]
# Builds the tool first; runs it under xvfb-run so the OpenGL scene graph (Mesa) draws the effects.
# A fixture marked "eachLocale" renders once per interface language, light and dark alternating,
# as NAME-THEME-LANGUAGE.png.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$build/screenshots}"
cmake --build "$build" -j6 --target vornak-screenshot >/dev/null
mkdir -p "$out"
render() {
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/vornak-screenshot" "$@"
}
locales=(ru en zh zh_Hant uk tr fa es)
for fixture in "$here"/fixtures/*.json; do
  name="$(basename "$fixture" .json)"
  if grep -q '"eachLocale": true' "$fixture"; then
    for i in "${!locales[@]}"; do
      theme=light
      (( i % 2 )) && theme=dark
      render "$fixture" --language "${locales[$i]}" --theme "$theme" --out "$out/$name-$theme-${locales[$i]}.png"
    done
  else
    render "$fixture" --out "$out/$name.png"
  fi
done
