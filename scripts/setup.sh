#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12, as root.
# Quick and silent when everything is present already.
#   VANTOR_WINDOWS_PATH  native or guest (scripts/windows-env.sh); probed when unset
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# The build, the native tests and fuzzers (which also read Wine's own DLLs).
packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 cmake make googletest clang libclang-rt-14-dev
          python3 wine wine32:i386)
if [ -z "${VANTOR_WINDOWS_PATH:-}" ]; then
  source "$here/windows-env.sh"
  choose_windows_path > /dev/null
fi
if [ "$VANTOR_WINDOWS_PATH" = native ]; then
  packages+=(xvfb xauth xdotool libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
else
  packages+=(qemu-system-x86 debootstrap e2fsprogs util-linux)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing ${missing[*]}; run this as root to install them" >&2
    exit 1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
