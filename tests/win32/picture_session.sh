# Sourced by a Wine test inside its session (wine_env.sh session), with $dir its folder
# and $here tests/win32: pass NAME and fail NAME (counted in $failures), and the known
# picture (show_picture.py) up in an X window of its own until the test exits, or the
# test ends with status 1.
failures=0
pass() { echo "ok: $1"; }
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

rm -f "$dir/picture.ready"
python3 "$here/show_picture.py" --ready "$dir/picture.ready" 2>"$dir/picture.log" &
picture=$!
trap 'kill $picture 2>/dev/null' EXIT
for _ in $(seq 200); do
  [ -f "$dir/picture.ready" ] && break
  kill -0 $picture 2>/dev/null || break
  sleep 0.05
done
if [ ! -f "$dir/picture.ready" ]; then
  cat "$dir/picture.log" >&2
  echo "FAIL: the test picture did not come up" >&2
  exit 1
fi
