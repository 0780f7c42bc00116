#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, pluginval
# on every built VST3 included (SK_JOBS parallel jobs, default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "${SK_JOBS:-$(nproc)}"
