#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
cd "${BUILD_DIR:-build}"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
# ctest lists skipped test cases apart; this says why each was skipped.
if grep -q -E ': Skipped$' Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "Skipped test cases and their reasons:"
  grep -A1 -E ': Skipped$' Testing/Temporary/LastTest.log | grep -v -e '^--$' -e ': Skipped$' |
    sed 's/^/  /'
fi
exit $status
