# Sourced where Windows programs run: a virtual display and one wineserver kept alive for the
# whole run, so that each Windows program starts in about a second.

# start_wine_session PREFIX: 32-bit Wine in the prefix PREFIX (made when missing).
start_wine_session() {
  export WINEPREFIX="$1"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="-all"
  export WINEARCH=win32
  if [ -z "${DISPLAY:-}" ]; then
    local display_file
    display_file="$(mktemp /tmp/vantor-display.XXXXXX)"
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > "$display_file" 2>/dev/null &
    VANTOR_XVFB_PID=$!
    local display=""
    for _ in $(seq 100); do
      display="$(head -1 "$display_file")"
      [ -n "$display" ] && break
      kill -0 "$VANTOR_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$display_file"
    if [ -z "$display" ]; then
      echo "wine session: Xvfb did not start a display" >&2
      return 1
    fi
    export DISPLAY=":$display"
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 || true
  # The first program of a new wineserver also starts the prefix's system processes, which
  # inherit its output and outlive it: start them here, so no test's output is held open.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # A program that crashes gets a backtrace on its output and ends, rather than a crash dialog
  # on the virtual display that nobody answers.
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      </dev/null >/dev/null 2>&1 || true
  fi
}

stop_wine_session() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VANTOR_XVFB_PID:-}" ]; then
    kill "$VANTOR_XVFB_PID" 2>/dev/null || true
    unset VANTOR_XVFB_PID
  fi
}
