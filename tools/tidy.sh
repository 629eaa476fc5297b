#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy, every warning an error) over the
# program's own sources in Code/ and tools/, with the compile commands of a
# build made by tools/build.sh. Files may be named: bash tools/tidy.sh Code/data/Birthday.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/toolchain.sh
exec python3 tools/tidy.py --tidy "$ZOLT_CLANG_TIDY" --build "${BUILD_DIR:-build}" \
  --jobs "${JOBS:-$(nproc)}" "$@"
