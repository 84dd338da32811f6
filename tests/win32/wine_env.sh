#!/usr/bin/env bash
# Runs Windows programs under Wine for the tests: a scratch prefix of the build's own, and
# optionally a display of the test's own (Xvfb and openbox) with a wineserver started on it.
#
#   wine_env.sh prefix DIR              makes the 64-bit prefix DIR/prefix (once; later
#                                       calls find it made)
#   wine_env.sh run DIR CMD...          runs CMD (wine PROGRAM.exe ...) with DIR's prefix,
#                                       its wineserver already up, on the caller's DISPLAY
#                                       or none
#   wine_env.sh session DIR WxH CMD...  starts Xvfb at WxH (24 bits) and openbox, runs CMD
#                                       as `run` does on that display (DISPLAY set), and
#                                       stops all three afterwards; CMD's status is the
#                                       session's
#   wine_env.sh test DIR CMD...         as run, for a test program: Wine's own error
#                                       messages kept, and a failing status said in a line
#   wine_env.sh stop DIR                stops DIR's wineserver
#   source wine_env.sh; wine_env DIR    sets the environment in the calling shell instead
#
# DIR holds everything a run leaves: prefix/ (about 0.7 GB), tmp/ (Wine's temporary
# folders, which would otherwise be left in /tmp) and the logs. Screen metrics come from the display
# a wineserver started on, so a prefix whose server is up on one display cannot serve
# another: give each session a DIR of its own. Every prefix is a copy of one booted once in
# DIR/../template, which takes a few seconds where a boot takes about fifteen.
#
# Wine's helper processes (wineserver, services.exe, the desktop) inherit the standard
# output of the command that starts them and keep it open as long as they live: a pipe
# there (ctest reads the tests' output through one) would never close. The first wine
# command of a run is therefore always ours, with its output in a file.
set -euo pipefail

wine_env() {
  local dir
  dir=$(realpath -m "$1")
  mkdir -p "$dir/tmp"
  export WINEPREFIX="$dir/prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # Wine keeps its temporary folders (wine-XXXXXX) in TMPDIR, which would otherwise leave
  # them in /tmp. Debian 13's Wine 10.0 aborts ("free(): invalid pointer") whenever TMPDIR
  # is set, so from Wine 10 on it is left unset (its prefix's boot leaves one in /tmp).
  local major
  major=$(wine --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
  if [ -n "$major" ] && [ "$major" -lt 10 ]; then
    export TMPDIR="$dir/tmp"
  else
    unset TMPDIR
  fi
  # Wine 10 looks for a Wayland compositor too, and says on standard error that there is
  # no XDG_RUNTIME_DIR where none is set (as under `env -i`): a private, empty one keeps it
  # quiet, and no compositor is found there.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -p -m 0700 "$dir/runtime"
    export XDG_RUNTIME_DIR="$dir/runtime"
  fi
  # Debian's wine script looks for a 32-bit loader first and says so when it is missing.
  if [ -x /usr/lib/wine/wine64 ]; then export WINELOADER=/usr/lib/wine/wine64; fi
  export KEMRO_WINE_DIR="$dir"
}

wine_make_prefix() {
  local dir=$KEMRO_WINE_DIR template
  [ -f "$WINEPREFIX/.kemro-ready" ] && return 0
  template=$(realpath -m "$dir/../template")
  mkdir -p "$template"
  # The template: booted once, with no display (the prefix is the same whichever display
  # it later serves).
  (
    flock 9
    if [ ! -f "$template/prefix/.kemro-ready" ]; then
      # The mark is made last: a boot cut short is booted again.
      rm -rf "$template/prefix"
      mkdir -p "$template/tmp"
      local tmp=()
      if [ -n "${TMPDIR:-}" ]; then tmp=(TMPDIR="$template/tmp"); fi
      env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$template/prefix" "${tmp[@]}" \
        wine wineboot -i >"$template/wineboot.log" 2>&1 </dev/null 9>&-
      env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$template/prefix" "${tmp[@]}" \
        "$(command -v wineserver)" -w >>"$template/wineboot.log" 2>&1 </dev/null 9>&-
      touch "$template/prefix/.kemro-ready"
    fi
  ) 9>"$template/prefix.lock"
  [ "$template" = "$dir" ] && return 0
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kemro-ready" ]; then
      # Copied aside and then moved: a copy cut short is never taken for a prefix.
      rm -rf "$WINEPREFIX" "$WINEPREFIX.partial"
      cp -a --reflink=auto "$template/prefix" "$WINEPREFIX.partial"
      mv "$WINEPREFIX.partial" "$WINEPREFIX"
    fi
  ) 9>"$dir/prefix.lock"
}

# Brings up the prefix's wineserver and Wine's helper processes with their output in a
# file, so that the caller's command finds them running and starts none of its own.
wine_start_server() {
  local dir=$KEMRO_WINE_DIR
  (
    flock 9
    # The lock's descriptor is closed for what the server starts, which would hold it.
    # `wineserver -p120` fails at once when a server for the prefix is running already;
    # a new one stays two minutes after its last program ends, for the next command.
    # A first command that fails (seen once in a whole run of the tests, without a word)
    # is said in a line and tried once more, after the server it met has gone.
    local try
    for try in 1 2; do
      "$(command -v wineserver)" -p120 >>"$dir/wineserver.log" 2>&1 </dev/null 9>&- || true
      wine cmd /c exit >>"$dir/wineserver.log" 2>&1 </dev/null 9>&- && return 0
      echo "wine_env.sh: Wine's first command failed in $dir (try $try; see wineserver.log):" \
        "$(tail -n 3 "$dir/wineserver.log" | tr '\n' ' ')" >&2
      timeout 30 "$(command -v wineserver)" -w >/dev/null 2>&1 </dev/null 9>&- || true
    done
    return 1
  ) 9>"$dir/server.lock"
}

wine_stop() {
  wine_env "$1"
  "$(command -v wineserver)" -k >/dev/null 2>&1 </dev/null || true
  "$(command -v wineserver)" -w >/dev/null 2>&1 </dev/null || true
}

wine_session() {
  local dir=$1 size=$2
  shift 2
  local n="" xvfb_pid wm_pid status=0
  # Xvfb takes a display number no server has (-displayfd), also where another server's
  # lock file is out of sight (a chroot shares the host's abstract sockets), and says
  # which once it is listening.
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  for _ in $(seq 200); do
    n=$(tr -dc 0-9 <"$dir/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$n" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    echo "wine_env.sh: Xvfb did not start (see $dir/xvfb.log)" >&2
    return 1
  fi
  export DISPLAY=":$n"
  openbox >"$dir/openbox.log" 2>&1 </dev/null &
  wm_pid=$!
  # Stopped also when the session is interrupted (ctest's timeout, Ctrl+C).
  session_pids=("$wm_pid" "$xvfb_pid")
  trap session_end EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  wine_start_server
  "$@" || status=$?
  return "$status"
}

# Stops the session's wineserver, window manager and X server.
session_end() {
  "$(command -v wineserver)" -k >/dev/null 2>&1 </dev/null || true
  "$(command -v wineserver)" -w >/dev/null 2>&1 </dev/null || true
  kill "${session_pids[@]}" 2>/dev/null || true
  wait "${session_pids[@]}" 2>/dev/null || true
}

# Sourced: only the functions.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  set +euo pipefail
  return 0
fi

usage() {
  echo "usage: wine_env.sh prefix DIR | run DIR CMD... | test DIR CMD... |" \
    "session DIR WxH CMD... | stop DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
command -v wine >/dev/null || {
  echo "wine_env.sh: wine is not installed (Debian: wine wine64)" >&2
  exit 1
}
what=$1 dir=$2
shift 2
case "$what" in
  prefix)
    wine_env "$dir"
    wine_make_prefix
    ;;
  run | test)
    [ $# -ge 1 ] || usage
    wine_env "$dir"
    # A test program Wine cannot start fails before it writes a word; its error messages
    # (the err class only, which a passing run never writes) and the status tell why.
    if [ "$what" = test ]; then export WINEDEBUG=-all,err+all; fi
    wine_make_prefix
    wine_start_server
    [ "$what" = run ] && exec "$@"
    # Now and then (once so far, in thousands of starts over the runs) Wine's loader finds
    # the fixed address of the shared user data taken and gives up before the program runs
    # ("failed to map the shared user data"). That start, and only that, is said in a line
    # and made once more: the program had not begun, so nothing of the test is repeated.
    # Standard error goes through a file for the check (never a pipe: see above) and is
    # passed on when the program ends.
    name=$(basename -- "${2:-$1}")
    err=$(mktemp "$KEMRO_WINE_DIR/tmp/test-stderr.XXXXXX")
    trap 'cat "$err" >&2; rm -f "$err"' EXIT
    status=0
    "$@" 2>"$err" || status=$?
    if [ "$status" -ne 0 ] && grep -q "failed to map the shared user data" "$err"; then
      echo "wine_env.sh: Wine could not start $name (the shared user data's address was" \
        "taken); starting it once more" >&2
      cat "$err" >&2
      status=0
      "$@" 2>"$err" || status=$?
    fi
    if [ "$status" -ne 0 ]; then
      echo "wine_env.sh: $name ended with status $status" >>"$err"
    fi
    exit "$status"
    ;;
  session)
    [ $# -ge 2 ] || usage
    size=$1
    shift
    wine_env "$dir"
    wine_make_prefix
    wine_session "$KEMRO_WINE_DIR" "$size" "$@"
    ;;
  stop)
    wine_stop "$dir"
    ;;
  *) usage ;;
esac
