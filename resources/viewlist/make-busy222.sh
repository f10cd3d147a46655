#!/usr/bin/env bash
# Draws the list's busy animation: 20 frames of 21 x 21 pixels, a ring of eight dots whose light runs round.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in $(seq 0 19); do
  args=()
  for d in $(seq 0 7); do
    read -r x y < <(awk -v d="$d" 'BEGIN { a = d * 3.14159265 / 4; printf "%.2f %.2f\n", 10.5 + 7 * sin(a), 10.5 - 7 * cos(a) }')
    # distance behind the lit dot, in steps of the ring; the light moves one dot every 2.5 frames
    lit=$(awk -v d="$d" -v f="$f" 'BEGIN { p = (f * 8 / 20); k = (p - d) % 8; if (k < 0) k += 8; printf "%d", k }')
    case $lit in 0) c='#1f5fb4' ;; 1) c='#4f86cf' ;; 2) c='#86acdf' ;; *) c='#c6d8ee' ;; esac
    args+=(-fill "$c" -draw "circle $x,$y $(awk -v x="$x" 'BEGIN{printf "%.2f", x + 2}'),$y")
  done
  convert -size 21x21 xc:'#d5e4f2' "${args[@]}" "$tmp/$(printf %02d "$f").png"
done
convert -delay 8 -loop 0 "$tmp"/*.png busy222.gif
