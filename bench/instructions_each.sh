# Sourced by the *_instructions.sh scripts. instructions_each BENCH FLAG CASE: the
# instructions of one run of CASE under callgrind (BENCH --FLAG=N CASE runs it exactly
# N times): the count for 3000 less the count for 1000, over 2000, so start-up drops out.
# Repeats exactly for the same binary.
_instructions_out="$(mktemp -d)"
trap 'rm -rf "$_instructions_out"' EXIT

_callgrind_refs() {  # _callgrind_refs BENCH ARGS...
  valgrind --tool=callgrind --callgrind-out-file="$_instructions_out/cg" "$@" \
    >/dev/null 2>"$_instructions_out/log"
  sed -n 's/.*I[[:space:]]*refs:[[:space:]]*//p' "$_instructions_out/log" | tr -d ,
}

instructions_each() {
  local low high
  low=$(_callgrind_refs "$1" "--$2=1000" "$3")
  high=$(_callgrind_refs "$1" "--$2=3000" "$3")
  echo $(((high - low) / 2000))
}
