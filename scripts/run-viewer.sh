#!/usr/bin/env bash
# Sets up the machine, builds the viewer and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
viewer="$root/build/bin/tabrix-eml-viewer"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$viewer" "$@"
fi
echo "No display found: starting the viewer on a virtual X display (Xvfb)."
echo "Take a screenshot with: DISPLAY=:${TABRIX_XVFB_DISPLAY:-99} import -window root shot.png"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
exec xvfb-run -n "${TABRIX_XVFB_DISPLAY:-99}" -s "-screen 0 1600x1000x24" "$viewer" "$@"
