#!/usr/bin/env bash
# Checks that every C++ file of Code/, tests/, bench/ and tools/ is formatted as
# the repository's .clang-format says, with the pinned clang-format
# (toolchain.sh). Changes nothing; prints each difference and exits non-zero
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/toolchain.sh
if ! command -v "$ZOLT_CLANG_FORMAT" >/dev/null; then
  echo "$ZOLT_CLANG_FORMAT is missing: run tools/setup.sh" >&2
  exit 2
fi
# The files git tracks or would track there (not what it ignores, such as build folders).
if ! git ls-files -z --cached --others --exclude-standard -- 'Code/*.cpp' 'Code/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' |
  xargs -0 -r -n 50 -P "${JOBS:-$(nproc)}" "$ZOLT_CLANG_FORMAT" --style=file --dry-run -Werror
then
  echo "format-check: the lines above differ from .clang-format ($ZOLT_CLANG_FORMAT -i fixes them)" >&2
  exit 1
fi
