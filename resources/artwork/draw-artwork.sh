#!/usr/bin/env bash
# Redraws resources/images/*.png, the progress animation and the desktop icons (resources/icons)
# from DrawArtwork.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O1 "$here/DrawArtwork.cpp" -o "$work/draw" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/draw" "$work"
cp "$work"/*.png "$out/"
rm -rf "$here/../icons/hicolor"
mkdir -p "$here/../icons"
cp -r "$work/hicolor" "$here/../icons/"
convert -delay 8 -loop 0 "$work"/frames/frame-*.png -layers Optimize "$out/progress-181.gif"
