#!/usr/bin/env bash
# Saves under Wine keep the Unix mode of the file they save, as far as a Windows program can:
# Wine shows it the owner's and the others' read and write permissions, and gives a new file
# the mode of its session (0666 less the umask) and no other. A file whose visible permissions
# are those of a new file is replaced and gets exactly the new file's mode (never the execute
# bits and group write that a copied DACL used to give: -rw-r--r-- became -rwxrwxr-x); any
# other file is written in place and keeps its mode whole.
#   saved_modes_test.sh WINE_RUN TELEPORT_TEST_EXE
set -euo pipefail
wine_run=$1
tests=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

modes="644 664 600 640 660 604 755 775"
for mode in $modes; do
  printf '1 1 1 1 Old\r\n' >"$folder/list$mode.txt"
  chmod "$mode" "$folder/list$mode.txt"
done
printf '[MAIN]\r\nCurrentIndex = 0\r\n' >"$folder/settings.ini"
chmod 640 "$folder/settings.ini"

# One Windows process saves every file once, and creates new.txt.
VANTOR_SAVE_FOLDER="$folder" "$wine_run" "$tests" --gtest_filter='SavedModes.*'

status=0
fresh=$(stat -c %a "$folder/new.txt")
case "$fresh" in *[1357]*) echo "a new file got execute bits: $fresh"; status=1 ;; esac
visible() { printf '%o' $((0$1 & 0606)); }
check() { # file, mode before, content expected
  local before=$2 expected after
  if [ "$(visible "$before")" = "$(visible "$fresh")" ]; then expected=$fresh; else expected=$before; fi
  after=$(stat -c %a "$1")
  if [ "$after" != "$expected" ]; then
    echo "$(basename "$1"): mode $before became $after, expected $expected (a new file gets $fresh)"
    status=1
  fi
  if ! grep -q "$3" "$1"; then
    echo "$(basename "$1"): not saved: $(cat "$1")"
    status=1
  fi
}
for mode in $modes; do check "$folder/list$mode.txt" "$mode" '^2 2 2 2 Saved'; done
check "$folder/settings.ini" 640 '^CurrentIndex = 5'
[ "$(ls "$folder" | grep -c vantor)" = 0 ] || { echo "temporary files left: $(ls "$folder")"; status=1; }
[ $status = 0 ] && echo "every mode kept as stated (a new file gets $fresh)"
exit $status
