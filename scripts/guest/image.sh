#!/usr/bin/env bash
# Prints the folder of the test guest's image (root.img, vmlinuz, initrd.img), building it
# first (build-image.sh) when this machine has none for the present recipe: build-image.sh,
# init and packages.txt. Images live outside the work tree, in $VANTOR_CACHE_DIR (default
# /var/cache/vantor), one folder per recipe; building a new one removes the older ones.
#   image.sh --check   only checks that an image can be built here, at once
# Progress and errors go to standard error.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${VANTOR_CACHE_DIR:-/var/cache/vantor}"
recipe="$(cat "$here/build-image.sh" "$here/init" "$here/packages.txt" | sha256sum | cut -c1-16)"
out="$cache/guest-$recipe"

missing=()
for tool in qemu-system-x86_64 debootstrap mkfs.ext4 flock; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "guest image: ${missing[*]} missing (the set-up installs them: scripts/setup.sh)" >&2
  exit 1
fi
if [ ! -f "$out/ready" ]; then
  [ "$(id -u)" = 0 ] || { echo "guest image: building it needs root (debootstrap, mounts)" >&2; exit 1; }
  mirror="${VANTOR_DEBIAN_MIRROR:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)}"
  [ -n "$mirror" ] || mirror="$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)"
  [ -n "$mirror" ] || { echo "guest image: no Debian mirror in the apt sources: set VANTOR_DEBIAN_MIRROR" >&2; exit 1; }
fi
[ "${1:-}" = --check ] && exit 0

mkdir -p "$cache"
exec 9> "$cache/guest.lock"
flock 9                                  # one build at a time; the others wait and reuse it
if [ ! -f "$out/ready" ]; then
  rm -rf "$out"
  mkdir -p "$out"
  bash "$here/build-image.sh" "$out" "$mirror" "$cache/debs"
  touch "$out/ready"
  for old in "$cache"/guest-*; do
    [ "$old" = "$out" ] || rm -rf "$old"
  done
fi
echo "$out"
