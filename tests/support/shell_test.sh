# Sourced by a shell test: a scratch folder $work, removed at exit, with the processes
# whose ids are in pids killed and waited for first; pass NAME and fail NAME [DETAIL]
# print a line each, and fail sets failed=1 for the test's exit status.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; [ -n "${2:-}" ] && printf '    %s\n' "$2"; failed=1; }
