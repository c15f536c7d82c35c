#!/usr/bin/env bash
# Builds everything and runs every test: the Windows tests under Wine, the native tests
# under sanitizers, and each fuzz target for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$jobs"
cmake -S . -B build/native -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      ${VANTOR_FUZZ_SECONDS:+-DVANTOR_FUZZ_SECONDS=$VANTOR_FUZZ_SECONDS} >/dev/null
cmake --build build/native -j"$jobs"

source scripts/wine-session.sh
start_wine_session build/win
trap stop_wine_session EXIT

status=0
ctest --test-dir build/win --output-on-failure -j"$jobs" || status=1
ctest --test-dir build/native --output-on-failure -j"$jobs" || status=1
exit $status
