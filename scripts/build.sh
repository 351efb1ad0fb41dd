#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info).
#   scripts/build.sh            everything: the program, its tools, the tests, benchmarks and
#                               fuzz targets (these need what scripts/test installs)
#   scripts/build.sh --program  only velmora and velmora-say (what scripts/run installs is enough)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  --program)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target velmora velmora-say ;;
  '')
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=ON >/dev/null
    cmake --build build -j"$(nproc)" ;;
  *)
    echo "usage: scripts/build.sh [--program]" >&2; exit 2 ;;
esac
