# Sourced by the black-box tests (tests/e2e/run.sh, tests/win32/run.sh): a check a line,
# PASS or FAIL, counted in $passed and $failed; finish prints the count and exits with the
# test's status.
passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() {
  echo "FAIL $1"
  [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/    /'
  failed=$((failed + 1))
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
# Stops early when a check that everything after it needs has failed.
require() { [ "$1" -eq 0 ] || { fail "cannot go on without: $2"; finish; }; }

# wait_for SECONDS COMMAND...: runs the command every 0.1 s until it succeeds; fails when
# it has not succeeded within SECONDS. Its last output is in $last.
last=""
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while true; do
    if last=$("$@" 2>&1); then return 0; fi
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# check NAME SECONDS COMMAND...: PASS once the command succeeds within SECONDS.
check() {
  local name=$1
  shift
  if wait_for "$@"; then pass "$name"; else fail "$name" "$last"; return 1; fi
}

x() { timeout 10 "$@"; }  # every X client call is bounded

# nudge_checks: the four nudge buttons, at their corners in the window's client area, each
# moving the copy one pixel (none at the screen's edge, where the copy starts the run). The
# test gives click_at CLIENT_X CLIENT_Y and capture_ok X Y, and the centre in cx, cy.
nudge() {  # nudge NAME CLIENT_X CLIENT_Y DX DY
  click_at $(($2 + 8)) $(($3 + 8))
  cx=$((cx + $4))
  cy=$((cy + $5))
  check "$1 moves the copy to $cx, $cy" 5 capture_ok $cx $cy
}
nudge_checks() {
  nudge "→ at the right edge" 56 88 0 0
  nudge "↓ at the bottom edge" 40 96 0 0
  nudge "←" 24 88 -1 0
  nudge "↑" 40 80 0 -1
  nudge "→" 56 88 1 0
  nudge "↓" 40 96 0 1
}
