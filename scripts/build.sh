#!/usr/bin/env bash
# Configures and builds everything into ./build (SK_JOBS parallel jobs,
# default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build -j "${SK_JOBS:-$(nproc)}"
