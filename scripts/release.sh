#!/usr/bin/env bash
# Builds what a player downloads and writes it as one zip, laid out as the game folder is:
# dist/release/Vantor-<version>.zip with Vantor.asi, MODS\Vantor.ini, Vantor-README.txt,
# tools\vantor-dat.exe and tools/vantor-dat (Linux) and SHA256SUMS. The programs in it are
# stripped; beside it, Vantor-<version>-symbols.zip holds them as built, with their symbols and
# line tables, in the same layout, to read a crash address with. Two runs on one commit give
# the same bytes, in any folder and at any time: the zips' entries are sorted and dated with the
# last commit's time (SOURCE_DATE_EPOCH when set).
#   VANTOR_BUILD_DIR    the cross build (default build/release); the Linux vantor-dat is
#                       built beside it, in the same name with -linux
#   VANTOR_RELEASE_DIR  where the zip goes (default dist/release)
#   VANTOR_JOBS         parallel build jobs (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
build="${VANTOR_BUILD_DIR:-build/release}"
out="${VANTOR_RELEASE_DIR:-dist/release}"
jobs="${VANTOR_JOBS:-$(nproc)}"

echo "== Building Vantor and vantor-dat for Windows into $build"
cmake -S . -B "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target Vantor vantor-dat >/dev/null
echo "== Building vantor-dat for Linux into $build-linux"
cmake -S . -B "$build-linux" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
      -DVANTOR_SANITIZE=OFF >/dev/null
cmake --build "$build-linux" -j"$jobs" --target vantor-dat >/dev/null

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || echo 315532800)"
fi
# What players get carries no symbols or debugging sections (a third of the module's size).
# strip(1) stamps the time into a PE header unless SOURCE_DATE_EPOCH names one: 0, as the
# linker left it.
stripped="$build/release-stripped"
rm -rf "$stripped"
mkdir -p "$stripped"
SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all -o "$stripped/Vantor.asi" "$build/src/Vantor.dll"
SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip --strip-all -o "$stripped/vantor-dat.exe" \
  "$build/tools/vantor-dat/vantor-dat.exe"
strip --strip-all -o "$stripped/vantor-dat" "$build-linux/tools/vantor-dat/vantor-dat"

mkdir -p "$out"
rm -f "$out"/Vantor-*.zip
zip="$out/Vantor-$version.zip"
symbols="$out/Vantor-$version-symbols.zip"
python3 scripts/release_zip.py --out "$zip" --version "$version" --time "$SOURCE_DATE_EPOCH" \
  "Vantor.asi=$stripped/Vantor.asi" \
  "MODS/Vantor.ini=release/MODS/Vantor.ini" \
  "Vantor-README.txt=release/Vantor-README.txt" \
  "tools/vantor-dat.exe=$stripped/vantor-dat.exe" \
  "tools/vantor-dat=$stripped/vantor-dat"
python3 scripts/release_zip.py --out "$symbols" --version "$version" --time "$SOURCE_DATE_EPOCH" \
  "Vantor.asi=$build/src/Vantor.dll" \
  "tools/vantor-dat.exe=$build/tools/vantor-dat/vantor-dat.exe" \
  "tools/vantor-dat=$build-linux/tools/vantor-dat/vantor-dat"
for file in "$zip" "$symbols"; do
  echo "== $file: $(stat -c %s "$file") bytes, SHA-256 $(sha256sum "$file" | cut -d' ' -f1)"
done
