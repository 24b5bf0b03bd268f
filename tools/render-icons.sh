#!/bin/sh
# Renders the programs' icons (packaging/icons/*.svg) into the PNG sizes of
# the hicolor theme, packaging/icons/hicolor/NxN/apps/. Run it after changing
# an SVG and commit the PNGs with it; the build installs them as they are.
set -eu
cd "$(dirname "$0")/../packaging/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: run tools/setup.sh" >&2; exit 1; }
for svg in *.svg; do
    name=${svg%.svg}
    for size in 16 22 24 32 48 64 128 256; do
        mkdir -p "hicolor/${size}x${size}/apps"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "hicolor/${size}x${size}/apps/$name.png"
    done
done
