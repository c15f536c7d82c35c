# Sourced by the test and demo commands: a virtual display and one wineserver kept alive
# for the whole run, so that each Windows program starts in about a second.

start_wine_session() {
  local build="$1"
  export WINEPREFIX="$(cd "$build" && pwd)/wineprefix"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG="-all"
  export WINEARCH=win32
  if [ -z "${DISPLAY:-}" ]; then
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    VANTOR_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 || true
  # The first program of a new wineserver also starts the prefix's system processes, which
  # inherit its output and outlive it: start them here, so no test's output is held open.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

stop_wine_session() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${VANTOR_XVFB_PID:-}" ]; then
    kill "$VANTOR_XVFB_PID" 2>/dev/null || true
  fi
}
