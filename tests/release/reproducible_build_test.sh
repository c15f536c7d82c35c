#!/usr/bin/env bash
# Two builds of the committed HEAD, cloned into two temporary folders and built one after the
# other (so at two times, the second in another time zone), must give byte-identical
# Vantor.dll, vantor-dat.exe, the Linux vantor-dat, the release zip and its symbols zip. Only the
# module and the tool are built, -j2. The Linux vantor-dat the zip ships is then checked to
# start on glibc 2.28 (glibc_versions_test.sh).
#   tests/release/reproducible_build_test.sh [REPOSITORY]   (default: this work tree)
set -euo pipefail
repository="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
commit="$(git -C "$repository" rev-parse HEAD)"
work="$(mktemp -d /tmp/vantor-repro.XXXXXX)"
trap 'rm -rf "$work"' EXIT

build_in() {
  local folder="$1" zone="$2"
  git clone -q "$repository" "$folder/source"
  git -C "$folder/source" checkout -q "$commit"
  (cd "$folder/source" && env -u SOURCE_DATE_EPOCH TZ="$zone" VANTOR_JOBS=2 \
     VANTOR_BUILD_DIR="$folder/build" VANTOR_RELEASE_DIR="$folder/release" bash scripts/release.sh >/dev/null)
}
build_in "$work/first" UTC
build_in "$work/second" Pacific/Auckland

status=0
zips="$(cd "$work/first" && ls release/*.zip)"
[ "$(echo "$zips" | wc -l)" = 2 ] || { echo "WRONG ZIPS: $zips (the release and its symbols)"; status=1; }
for file in build/src/Vantor.dll build/tools/vantor-dat/vantor-dat.exe build-linux/tools/vantor-dat/vantor-dat \
            $zips; do
  first=$(cd "$work/first" && sha256sum $file)
  second=$(cd "$work/second" && sha256sum $file)
  echo "first:  $first"
  echo "second: $second"
  if [ "${first%% *}" != "${second%% *}" ]; then
    echo "DIFFERENT: $file (first differing bytes below)"
    cmp -l "$work/first/"$file "$work/second/"$file | head -5 || true
    status=1
  fi
done
[ $status = 0 ] && echo "identical: Vantor.dll, both vantor-dat and both zips"

mkdir "$work/unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$(ls "$work"/first/release/Vantor-*.zip | grep -v -- -symbols.zip)" "$work/unpacked"
chmod +x "$work/unpacked/tools/vantor-dat"
bash "$(dirname "$0")/glibc_versions_test.sh" "$work/unpacked/tools/vantor-dat" || status=1

# A new commit shows its date in the menu at the next build, without configuring anew.
source="$work/first/source"
GIT_COMMITTER_DATE="@2000000000 +0000" git -C "$source" -c user.name=test -c user.email=test@invalid \
  commit -q --allow-empty -m "a later commit"
cmake --build "$work/first/build" -j2 --target Vantor >/dev/null
dates="$(strings -a "$work/first/build/src/Vantor.dll" | grep -E '^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} ' || true)"
if [ "$dates" = "May 18 2033 03:33:20" ]; then
  echo "the build after a new commit carries its date"
else
  echo "WRONG DATE after a new commit: $dates"
  status=1
fi
exit $status
