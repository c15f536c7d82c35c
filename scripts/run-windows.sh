#!/usr/bin/env bash
# Runs one Windows program under 32-bit Wine, natively or in the emulated guest (whichever
# this machine needs: scripts/windows-env.sh), and exits with the program's status; its
# standard output and error come back as its own.
#
#   scripts/run-windows.sh [--cwd DIR] PROGRAM [ARGUMENTS...]
#
# PROGRAM runs from DIR (default: the current folder). In the guest the work tree is visible
# at its own path, and so is DIR: a DIR outside the work tree is copied into the guest and
# back afterwards, so the files the program writes there arrive; what it writes inside the
# work tree is thrown away with the guest. VANTOR_EMULATE=1 forces the guest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cwd="$PWD"
if [ "${1:-}" = --cwd ]; then
  cwd="$(cd "$2" && pwd)"; shift 2
fi
(($#)) || { sed -n '2,11p' "$0" >&2; exit 2; }
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; shift
[ -f "$program" ] || { echo "run-windows: no program $program" >&2; exit 2; }

source "$here/windows-env.sh"
choose_windows_path >&2
bash "$here/setup.sh"
prepare_windows_path

inside() { case "$1/" in "$vantor_root"/*) return 0 ;; *) return 1 ;; esac; }
options=()
inside "$cwd" || options+=(--copy "$cwd")
program_dir="$(dirname "$program")"
if ! inside "$program_dir" && [ "${program_dir#"$cwd"}" = "$program_dir" ]; then
  options+=(--share "$program_dir")
fi
command="cd $(printf %q "$cwd") && wine $(printf '%q ' "$program" "$@")"
run_windows "${options[@]}" --prefix "$vantor_root/build/wineprefix" -- "$command"
