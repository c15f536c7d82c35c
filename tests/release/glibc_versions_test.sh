#!/usr/bin/env bash
# The Linux vantor-dat starts on any x86-64 Linux from glibc 2.28 on: it asks for no GLIBC_
# symbol version newer than that (a static program asks for none), and it runs.
#   tests/release/glibc_versions_test.sh PROGRAM
set -euo pipefail
program="$1"
oldest_supported=2.28
# The versions named in the program's version needs, as readelf shows them ("Name: GLIBC_2.34").
newest="$(readelf --version-info --wide "$program" | grep -o 'Name: GLIBC_[0-9][0-9.]*' |
          sed 's/^Name: GLIBC_//' | sort -V | tail -1 || true)"
echo "newest GLIBC_ version asked for by $program: ${newest:-none}"
status=0
if [ -n "$newest" ] && [ "$(printf '%s\n%s\n' "$newest" "$oldest_supported" | sort -V | tail -1)" != "$oldest_supported" ]; then
  echo "TOO NEW: glibc $newest is newer than $oldest_supported; it asks for:"
  objdump -T "$program" | grep -E "GLIBC_$newest" | head -10 || true
  status=1
fi
if ! "$program" --version; then
  echo "DOES NOT RUN: $program --version"
  status=1
fi
exit $status
