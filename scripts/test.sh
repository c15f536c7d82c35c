#!/usr/bin/env bash
# Builds everything and runs every test: the Windows tests under Wine (natively, or in the
# emulated guest on a machine without 32-bit execution) with the release zip installed from,
# the native tests under sanitizers with two clean builds compared byte for byte, and each
# fuzz target for a bounded time.
#   VANTOR_EMULATE=1      run the Windows tests in the emulated guest on any machine
#   VANTOR_FUZZ_SECONDS   time for each fuzz target (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
started=$(date +%s)

source scripts/windows-env.sh
choose_windows_path
bash scripts/setup.sh
start_preparing_windows_path

jobs=$(nproc)
echo "== Building the Windows tree (build/win) and the native tree (build/native)"
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$jobs"
cmake -S . -B build/native -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTOR_FUZZ_SECONDS="${VANTOR_FUZZ_SECONDS:-60}" >/dev/null
cmake --build build/native -j"$jobs"
# The release zip of this build, which the install tests unpack into a game folder.
VANTOR_BUILD_DIR=build/win VANTOR_RELEASE_DIR=build/win/release VANTOR_JOBS="$jobs" bash scripts/release.sh
finish_preparing_windows_path

status=0
echo "== Windows tests"
run_windows --live --prefix "$root/build/win/wineprefix" -- \
  "ctest --test-dir build/win --output-on-failure -j$jobs" || status=1
echo "== Native tests and fuzz targets"
rm -f build/native/fuzz-coverage/*.txt
ctest --test-dir build/native --output-on-failure -j"$jobs" || status=1
echo "== Fuzz coverage (each target's corpus is kept in build/native/fuzz-corpus)"
cat build/native/fuzz-coverage/*.txt 2>/dev/null || echo "no fuzz target ran"
echo "== All tests $([ $status = 0 ] && echo passed || echo FAILED) in $(($(date +%s) - started)) s"
exit $status
