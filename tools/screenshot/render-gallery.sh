#!/usr/bin/env bash
# Renders every fixture in tools/screenshot/fixtures/ to a PNG for a person to look at.
#   tools/screenshot/render-gallery.sh [BUILD_DIR] [OUT_DIR]
# Builds the tool first; runs it under xvfb-run so the OpenGL scene graph (Mesa) draws the effects.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$build/screenshots}"
cmake --build "$build" -j6 --target vornak-screenshot >/dev/null
mkdir -p "$out"
for fixture in "$here"/fixtures/*.json; do
  name="$(basename "$fixture" .json)"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/vornak-screenshot" "$fixture" --out "$out/$name.png"
done
