#!/usr/bin/env bash
# kemro.exe's command line under Wine: --sample against the known picture on a screen of
# the test's own (what a synthetic desktop holding the same picture gives, sampled by the
# same code), printed in UTF-8 with CR LF to a redirected standard output, and to the
# console of the program that started it (console_parent.exe, as cmd.exe would); --help,
# --version; a bad command line (status 2, one line and the usage on standard error,
# nothing on standard output); a copy that fails without a display (status 1, one line).
#   program_test.sh DIR kemro.exe sample_expect.exe console_parent.exe
#     (DIR and DIR-nodisplay hold the runs)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
size=1024x768

if [ "${1:-}" != --in-session ]; then
  [ $# -eq 4 ] || {
    echo "usage: program_test.sh DIR kemro.exe sample_expect.exe console_parent.exe" >&2
    exit 2
  }
  mkdir -p "$1" "$1-nodisplay"
  bash "$here/wine_env.sh" session "$1" "$size" bash "$0" --in-session "$@"
  status=$?
  # Without a display every copy fails: status 1 and one line.
  (
    unset DISPLAY WAYLAND_DISPLAY
    bash "$here/wine_env.sh" run "$1-nodisplay" wine "$2" --sample 400,300 \
      >"$1-nodisplay/out" 2>"$1-nodisplay/err" </dev/null
    echo $? >"$1-nodisplay/status"
    bash "$here/wine_env.sh" stop "$1-nodisplay"
  )
  got=$(cat "$1-nodisplay/status")
  lines=$(tr -d '\r' <"$1-nodisplay/err" | grep -c .)
  if [ "$got" = 1 ] && [ "$lines" = 1 ] && grep -q '^kemro: screen copy failed: ' "$1-nodisplay/err" &&
    [ ! -s "$1-nodisplay/out" ]; then
    echo "ok: no display: status 1, one line: $(tr -d '\r' <"$1-nodisplay/err")"
  else
    echo "FAIL: no display: status $got, standard error:" >&2
    cat "$1-nodisplay/err" >&2
    status=1
  fi
  exit $status
fi
shift
dir=$1 kemro=$2 expect=$3 parent=$4
. "$here/picture_session.sh"

# kemro ARGS...: runs kemro.exe, its output in files (never a pipe: see wine_env.sh), and
# sets out, err (CR kept) and st.
kemro() {
  wine "$kemro" "$@" >"$dir/out" 2>"$dir/err" </dev/null
  st=$?
  out=$(cat "$dir/out")
  err=$(cat "$dir/err")
}

for args in "--sample 400,300" "--sample 0,0" "--sample 1023,767 --format rgb" \
  "--sample=517,-40 --extent 0,20,3,7 --format decimal" "--sample 5000,384 --extent=20,20,20,20"; do
  # shellcheck disable=SC2086
  kemro $args
  # shellcheck disable=SC2086
  wine "$expect" "$size" $args >"$dir/expected" 2>&1 </dev/null
  want=$(tr -d '\r' <"$dir/expected")
  crlf=$(grep -c $'\r$' "$dir/out")
  if [ $st -eq 0 ] && [ "$(tr -d '\r' <"$dir/out")" = "$want" ] && [ "$crlf" = 9 ] && [ -z "$err" ]; then
    pass "kemro.exe $args"
  else
    fail "kemro.exe $args: status $st, $crlf CR LF lines; got / wanted / standard error:"
    printf '%s\n--\n%s\n--\n%s\n' "$out" "$want" "$err" >&2
  fi
done

# Started from a console with no standard handles handed over: kemro.exe finds the
# console (AttachConsole) and writes there (WriteConsoleW). The sample lies clear of the
# top left, where Wine may show the console's window for a moment.
args="--sample 880,620 --format hex-lower"
# shellcheck disable=SC2086
wine "$expect" "$size" $args >"$dir/expected" 2>&1 </dev/null
want=$(printf 'status 0\n%s' "$(tr -d '\r' <"$dir/expected")")
winkemro=$(winepath -w "$kemro" 2>/dev/null)
rm -f "$dir/console.txt"
# shellcheck disable=SC2086
wine "$parent" "$(winepath -w "$dir/console.txt" 2>/dev/null)" "$winkemro" $args \
  >"$dir/parent.out" 2>&1 </dev/null
got=$(cat "$dir/console.txt" 2>/dev/null)
if [ "$got" = "$want" ]; then
  pass "kemro.exe $args to its parent's console"
else
  fail "kemro.exe $args to its parent's console; shown / wanted:"
  printf '%s\n--\n%s\n' "$got" "$want" >&2
  cat "$dir/parent.out" >&2
fi

kemro --version
if [ $st -eq 0 ] && [ "$out" = $'kemro '"$(cat "$here/../../CMakeLists.txt" | sed -n 's/^project(kemro VERSION \([0-9.]*\).*/\1/p')"$'\r' ]; then
  pass "--version"
else
  fail "--version: status $st, '$out'"
fi

kemro --help
if [ $st -eq 0 ] && grep -q '^Usage: kemro.exe ' <<<"$out" && ! grep -qi 'qt' <<<"$out" &&
  grep -q -- '--sample X,Y' <<<"$out" && [ -z "$err" ]; then
  pass "--help"
else
  fail "--help: status $st"
  printf '%s\n' "$out" >&2
fi

for args in "--bogus" "-display :0" "--extent 1,2,3,4" "--sample 1" "stray" "--format nope --sample 1,1"; do
  # shellcheck disable=SC2086
  kemro $args
  first=$(head -1 <<<"$err" | tr -d '\r')
  if [ $st -eq 2 ] && [ -z "$out" ] && [[ $first == "kemro: "* ]] && grep -q '^Usage: kemro.exe' <<<"$err"; then
    pass "kemro.exe $args: status 2: $first"
  else
    fail "kemro.exe $args: status $st, standard output '$out', standard error '$err'"
  fi
done

[ $failures -eq 0 ] && echo "program_test.sh: all passed"
exit $((failures > 0))
