#!/usr/bin/python3
"""Builds the committed TTF files from the web fonts of the fontsource npm packages.

Usage (once, when the fonts change):
    cd /tmp && npm pack @fontsource/onest @fontsource/podkova
    mkdir onest podkova && tar xzf fontsource-onest-*.tgz -C onest && tar xzf fontsource-podkova-*.tgz -C podkova
    /usr/bin/python3 assets/fonts/convert-fontsource.py /tmp/onest/package /tmp/podkova/package assets/fonts

Needs Debian's python3-fonttools and python3-brotli. The packages split each weight into script
subsets; the subsets of one weight are merged into one TTF so that Qt sees one face per weight.
"""
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

SUBSETS = ["latin", "latin-ext", "cyrillic", "cyrillic-ext"]
FAMILIES = {
    "onest": ("Onest", [400, 500, 600, 700, 800]),
    "podkova": ("Podkova", [400, 500, 600, 700, 800]),
}


def convert(package_dir, stem, out_dir):
    family, weights = FAMILIES[stem]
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
            out = os.path.join(out_dir, f"{family}-{weight}.ttf")
            merged.save(out)
            print(out, os.path.getsize(out))


def main():
    onest, podkova, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    convert(onest, "onest", out_dir)
    convert(podkova, "podkova", out_dir)


if __name__ == "__main__":
    main()
