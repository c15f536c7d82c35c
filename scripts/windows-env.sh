# Sourced by the test, demo and run-windows commands: where the project's Windows programs run.
#
# Natively under 32-bit Wine when this machine runs 32-bit x86 code; otherwise inside an
# emulated Debian guest (scripts/guest/) that does. VANTOR_EMULATE=1 forces the guest on any
# machine. Either way the programs run with a virtual display and one wineserver kept alive
# for the whole command (scripts/wine-session.sh).

vantor_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Sets VANTOR_WINDOWS_PATH to native or guest and says which, in one line.
choose_windows_path() {
  if [ "${VANTOR_EMULATE:-0}" = 1 ]; then
    VANTOR_WINDOWS_PATH=guest
    echo "== Windows programs: in the emulated guest (VANTOR_EMULATE=1)"
  elif sh "$vantor_root/scripts/ia32-native.sh"; then
    VANTOR_WINDOWS_PATH=native
    echo "== Windows programs: natively under 32-bit Wine (this machine runs 32-bit x86 code)"
  else
    VANTOR_WINDOWS_PATH=guest
    echo "== Windows programs: in the emulated guest (this machine cannot run 32-bit x86 code)"
  fi
  export VANTOR_WINDOWS_PATH
}

# On the guest path, the guest image must exist (built once per machine and recipe). Starting
# checks at once that it can be built here and builds it in the background, so the build of
# the project can go on meanwhile; finishing waits for it and sets VANTOR_GUEST_IMAGE.
start_preparing_windows_path() {
  [ "$VANTOR_WINDOWS_PATH" = guest ] || return 0
  if ! bash "$vantor_root/scripts/guest/image.sh" --check; then
    cannot_run_windows_programs
    return 1
  fi
  VANTOR_GUEST_IMAGE_FILE="$(mktemp /tmp/vantor-image.XXXXXX)"
  bash "$vantor_root/scripts/guest/image.sh" > "$VANTOR_GUEST_IMAGE_FILE" &
  VANTOR_GUEST_IMAGE_JOB=$!
}

finish_preparing_windows_path() {
  [ "$VANTOR_WINDOWS_PATH" = guest ] || return 0
  local status=0
  wait "$VANTOR_GUEST_IMAGE_JOB" || status=$?
  VANTOR_GUEST_IMAGE="$(cat "$VANTOR_GUEST_IMAGE_FILE")"
  rm -f "$VANTOR_GUEST_IMAGE_FILE"
  if [ "$status" != 0 ] || [ -z "$VANTOR_GUEST_IMAGE" ]; then
    cannot_run_windows_programs
    return 1
  fi
  export VANTOR_GUEST_IMAGE
}

prepare_windows_path() {
  start_preparing_windows_path && finish_preparing_windows_path
}

cannot_run_windows_programs() {
  echo "The Windows programs need the emulated guest on this machine, and the guest cannot be" >&2
  echo "built or started here (see above): no Windows test, demo or benchmark can run." >&2
}

# run_windows [--share DIR] [--copy DIR] [--live] [--prefix DIR] -- COMMAND
#   Runs the bash COMMAND, from the current folder, where `wine` works: Xvfb and a wineserver
#   are started for it and stopped after. The work tree is always visible at its own path.
#   --share DIR   another folder the command reads (in the guest: writes are thrown away)
#   --copy DIR    a folder the command writes (in the guest: copied in, and back after)
#   --live        in the guest, output arrives as it is written (stdout and stderr merged)
#   --prefix DIR  the Wine prefix on the native path (the guest has its own)
# The command sees VANTOR_WINDOWS_PATH (native or guest), and so do the Windows programs it runs:
# tests size their process counts by it.
# Exit status: the command's.
run_windows() {
  local shares=("$vantor_root:overlay") live=() prefix="$vantor_root/build/wineprefix"
  while (($#)); do
    case "$1" in
      --share) shares+=("$2:overlay"); shift 2 ;;
      --copy) shares+=("$2:copy"); shift 2 ;;
      --live) live=(--live); shift ;;
      --prefix) prefix="$2"; shift 2 ;;
      --) shift; break ;;
      *) echo "run_windows: unknown option $1" >&2; return 2 ;;
    esac
  done
  local session="source $(printf %q "$vantor_root/scripts/wine-session.sh")"
  if [ "$VANTOR_WINDOWS_PATH" = native ]; then
    (
      eval "$session"
      start_wine_session "$prefix" || exit 1
      trap stop_wine_session EXIT
      bash -c "$*"
    )
  else
    local share_args=() s
    for s in "${shares[@]}"; do share_args+=(--share "$s"); done
    bash "$vantor_root/scripts/guest/run.sh" --image "$VANTOR_GUEST_IMAGE" "${live[@]}" \
      "${share_args[@]}" -- "$session
export VANTOR_WINDOWS_PATH=guest
start_wine_session /root/.wine || exit 1
trap stop_wine_session EXIT
bash -c $(printf %q "$*")"
  fi
}
