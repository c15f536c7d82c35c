#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on Debian 12, as root.
# Quick and silent when everything is present already.
set -euo pipefail

packages=(g++-mingw-w64-i686 wine wine32:i386 xvfb libgl1:i386 libglx-mesa0:i386
          libgl1-mesa-dri:i386 googletest cmake clang libclang-rt-14-dev binutils-mingw-w64-i686
          xauth python3)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
