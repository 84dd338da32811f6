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
  # on_x PLATFORM_ENV ARGS...: as run, on the Xvfb, with QT_QPA_PLATFORM as given, for at
  # most $limit seconds
  limit=20
  on_x() {
    local platform=$1
    shift
    env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY=":$number" QT_QPA_PLATFORM="$platform" \
      timeout "$limit" "$kemro" "$@" >"$work/out" 2>"$work/err"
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

  # The Qt platforms kemro takes and refuses, each given both ways: WAY NAME WHAT, with
  # NAME '' for an empty one. "runs": still running after 3 s, with no line of kemro's;
  # "refused": one line naming it, said before Qt starts (nothing of Qt's), and status 1;
  # "no-wayland": taken, but there is no Wayland display here to show it on. An empty
  # QT_QPA_PLATFORM is as none, to Qt and to kemro; an empty -platform is a name.
  limit=3
  while read -r way name what; do
    [ "$name" = "''" ] && name=""
    if [ "$way" = -platform ]; then on_x "" -platform "$name"; else on_x "$name"; fi
    case="$way '$name'"
    case $what in
      runs)
        expect "$case: kemro runs" "$status" -eq 124
        expect "$case: kemro says nothing" "$(grep -c '^kemro:' <<<"$err")" -eq 0
        ;;
      refused)
        expect "$case: refused with status 1" "$status" -eq 1
        expect "$case: refused in one line, before Qt says anything" "$(wc -l <<<"$err")" -eq 1
        expect "$case: the line names the platform" \
          "$(grep -c "^kemro: .*\"$name\"" <<<"$err")" -eq 1
        ;;
      no-wayland)
        expect "$case: status 1" "$status" -eq 1
        expect "$case: says there is no Wayland display" \
          "$(grep -c '^kemro: .*WAYLAND_DISPLAY is not set' <<<"$err")" -eq 1
        ;;
    esac
  done <<'EOF'
-platform eglfs refused
-platform linuxfb refused
-platform vnc refused
-platform VNC refused
-platform vkkhrdisplay refused
-platform minimal runs
-platform offscreen runs
-platform '' refused
-platform xcb runs
-platform wayland no-wayland
QT_QPA_PLATFORM eglfs refused
QT_QPA_PLATFORM linuxfb refused
QT_QPA_PLATFORM vnc refused
QT_QPA_PLATFORM vkkhrdisplay refused
QT_QPA_PLATFORM minimal runs
QT_QPA_PLATFORM offscreen runs
QT_QPA_PLATFORM '' runs
QT_QPA_PLATFORM xcb runs
QT_QPA_PLATFORM wayland no-wayland
EOF
else
  echo "SKIP the Qt platforms Qt cannot start: no Xvfb"
fi

exit $failed
