#!/usr/bin/python3
"""Builds the committed TTF files from the web fonts of the fontsource npm packages.

Usage (once, when the fonts change):
    cd /tmp && npm pack @fontsource/onest @fontsource/podkova @fontsource/geist-mono
    for p in onest podkova geist-mono; do mkdir $p && tar xzf fontsource-$p-*.tgz -C $p; done
    /usr/bin/python3 assets/fonts/convert-fontsource.py assets/fonts /tmp/onest/package \
        /tmp/podkova/package /tmp/geist-mono/package

Needs Debian's python3-fonttools and python3-brotli. The packages split each weight into script
subsets; the subsets of one weight are merged into one TTF so that Qt sees one face per weight.
"""
import json
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

SUBSETS = ["latin", "latin-ext", "cyrillic", "cyrillic-ext"]
# package id: (family, weights, {missing code point: code point whose glyph it borrows})
FAMILIES = {
    # The interface writes "Wi‑Fi" with a non-breaking hyphen so that the name never breaks; neither
    # Onest nor Podkova has a glyph for it, and a fallback font's hyphen would stand out in the word.
    "onest": ("Onest", [400, 500, 600, 700, 800], {0x2011: 0x2D}),
    "podkova": ("Podkova", [400, 500, 600, 700, 800], {0x2011: 0x2D}),
    # The mono style is only ever used at the regular weight.
    "geist-mono": ("GeistMono", [400], {}),
}


def borrow_glyphs(font, aliases):
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for missing, source in aliases.items():
            if missing not in table.cmap and source in table.cmap:
                table.cmap[missing] = table.cmap[source]


def convert(package_dir, out_dir):
    with open(os.path.join(package_dir, "package.json"), encoding="utf-8") as f:
        stem = json.load(f)["name"].split("/")[-1]
    family, weights, aliases = FAMILIES[stem]
    for weight in weights:
        with tempfile.TemporaryDirectory() as tmp:
            parts = []
            for subset in SUBSETS:
                src = os.path.join(package_dir, "files", f"{stem}-{subset}-{weight}-normal.woff2")
                if not os.path.exists(src):
                    continue
                font = TTFont(src)
                font.flavor = None
                dst = os.path.join(tmp, f"{subset}.ttf")
                font.save(dst)
                parts.append(dst)
            merged = Merger().merge(parts)
            borrow_glyphs(merged, aliases)
            out = os.path.join(out_dir, f"{family}-{weight}.ttf")
            merged.save(out)
            print(out, os.path.getsize(out))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for package_dir in sys.argv[2:]:
        convert(package_dir, out_dir)


if __name__ == "__main__":
    main()
