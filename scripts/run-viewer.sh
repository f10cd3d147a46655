#!/usr/bin/env bash
# Sets up the machine, builds the viewer and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Only the program, its library and the engine beside it (the files it opens beside itself are laid
# there when the build is configured); the tests and benchmarks are run-tests.sh's.
bash "$root/scripts/build.sh" "$root/build" tabrix-eml-viewer tabrix-outlook-engine
viewer="$root/build/bin/tabrix-eml-viewer"
# The embedded browser refuses its sandbox under root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$viewer" "$@"
fi

# No display: a virtual X display (Xvfb), reachable only with the private key written below.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
auth_dir=$(mktemp -d)
trap 'rm -rf "$auth_dir"' EXIT
auth="$auth_dir/Xauthority"
echo "No display found: starting the viewer on a virtual X display (Xvfb, 1600x1000)."
xvfb-run -a -f "$auth" -s "-screen 0 1600x1000x24 -nolisten tcp" \
  bash -c 'echo "Virtual display $DISPLAY. Take a screenshot from another shell with:"
           echo "  XAUTHORITY='"$auth"' DISPLAY=$DISPLAY import -window root shot.png"
           echo "Stop the viewer with Ctrl+C."
           exec "$0" "$@"' "$viewer" "$@"
