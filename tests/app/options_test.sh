#!/usr/bin/env bash
# The built program's answer to its command line, from outside: exit status, standard
# output and standard error. Needs no display, but for the Qt platforms Qt cannot start,
# which it tries on an Xvfb of its own where Xvfb is installed.
#
#   options_test.sh KEMRO VERSION
set -uo pipefail

kemro=$1
version=$2
work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0

# run ARGS...: runs kemro without any display; sets $status, $out and $err.
run() {
  env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY= timeout 20 "$kemro" "$@" \
    >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
expect() {  # expect NAME CONDITION...: the condition is a test(1) expression
  local name=$1
  shift
  if test "$@"; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    printf '    status %s\n    stdout: %s\n    stderr: %s\n' "$status" "${out:0:300}" "${err:0:300}"
    failed=1
  fi
}

# One wrong command line a line, its words parted by spaces. Each is refused before any
# desktop is opened: with a display to copy, these would still end with status 2.
while read -r -a args; do
  bad="${args[*]}"
  run "${args[@]}"
  expect "'$bad' exits with status 2" "$status" -eq 2
  expect "'$bad' prints nothing on standard output" -z "$out"
  expect "'$bad' says what is wrong on standard error" "$(head -n 1 <<<"$err" | cut -c1-7)" = "kemro: "
  expect "'$bad' prints the usage on standard error" "$(sed -n 2p <<<"$err" | cut -c1-13)" = "Usage: kemro "
done <<'EOF'
--bogus
-x
stray.png
-display
-platform=xcb
-geometry 300x200+600+400
-qwindowgeometry 300x200+600+400
--format
--format bogus
--format=HEX
--sample
--sample 600
--sample 600,400,1
--sample x,y
--sample 600,400 --extent
--sample 600,400 --extent 1,2,3
--sample 600,400 --extent 0,0,0,21
--sample 600,400 --extent -1,0,0,0
--extent 1,2,3,4
--sample 600,400 stray
EOF

run --help
expect "--help exits with status 0" "$status" -eq 0
expect "--help prints the usage on standard output" "$(head -n 1 <<<"$out" | cut -c1-13)" = "Usage: kemro "
expect "--help prints nothing on standard error" -z "$err"

run --version
expect "--version exits with status 0" "$status" -eq 0
expect "--version prints kemro $version" "$out" = "kemro $version"

# Qt's options are taken: with no display to open, the run gets as far as the desktop
# and ends there with its one line and status 1, not with the usage.
run -reverse -style fusion -platformtheme none -display :kemro-no-such-display
expect "Qt's options are taken: the run ends at the display, status 1" "$status" -eq 1
expect "Qt's options are taken: one line on standard error" "$(wc -l <<<"$err")" -eq 1
expect "-display names the display the program opens" \
  "$(grep -c ':kemro-no-such-display' <<<"$err")" -eq 1

# A Qt platform that does not exist, asked for either way: Qt gets as far as loading it
# only once the desktop is open, so this needs a display.
if command -v Xvfb >/dev/null; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 -u "$displayfd" number
  # on_x PLATFORM_ENV ARGS...: as run, on the Xvfb, with QT_QPA_PLATFORM as given
  on_x() {
    local platform=$1
    shift
    env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY=":$number" QT_QPA_PLATFORM="$platform" \
      timeout 20 "$kemro" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
  }
  for way in "-platform nonsense" "QT_QPA_PLATFORM=nonsense"; do
    if [ "$way" = "-platform nonsense" ]; then on_x "" -platform nonsense; else on_x nonsense; fi
    expect "$way ends with status 1, not Qt's abort" "$status" -eq 1
    expect "$way says so in one line" "$(wc -l <<<"$err")" -eq 1
    expect "$way names the platform in kemro's line" \
      "$(grep -c '^kemro: .*"nonsense"' <<<"$err")" -eq 1
  done
else
  echo "SKIP the Qt platforms Qt cannot start: no Xvfb"
fi

exit $failed
