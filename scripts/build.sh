#!/usr/bin/env bash
# Configures and builds the project into build/ (or the folder given as the first argument). Targets
# named after the folder are built with what they need, and nothing else; without any, everything is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
targets=("${@:2}")
jobs=${TABRIX_JOBS:-$(nproc)}
launcher=()
# ccache, when the machine has it, keeps rebuilds of several checkouts quick; it is not required.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
