#!/usr/bin/env bash
# Configures and builds into build/ (Release). Extra arguments go to the build step, such as
# `--target quorl` for the program alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc)" "$@"
