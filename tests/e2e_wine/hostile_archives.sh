#!/usr/bin/env bash
# The Windows build of the tool against archives crafted to cost more than they hold, under
# wine: a name of 30,000 folder levels fails at once in little memory (folder creation is one
# pass, and no path that long can exist), and items that share bytes are refused at open.
# Each run is bounded by a time-out and an address-space limit.
. "$(dirname "$0")/../lib.sh"
bin=$1
windows_programs "$bin"
make_deep_and_shared "$work"

start=$(date +%s%N)
wine_bounded "$bin/quillpack.exe" extract "Z:$work/deep.zip" -d "Z:$work/out" -o always >/dev/null 2>"$work/err"
status=$?
[ "$status" -ne 124 ] || fail "30,000 folder levels ran out of time"
[ "$status" -eq 1 ] || fail "deep.zip: status $status, expected 1: $(tail -c 300 "$work/err")"
grep -q "Native error: 00020" "$work/err" || fail "deep.zip: no folder refusal: $(tail -c 300 "$work/err")"
[ "$(cat "$work/out/ok.txt")" = "fine" ] || fail "deep.zip: the item after the deep one is missing"
echo "30,000 folder levels under wine: $(( ($(date +%s%N) - start) / 1000000 )) ms"

wine_bounded "$bin/quillpack.exe" test "Z:$work/shared.zip" >"$work/out.txt" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "shared.zip: status $status: $(cat "$work/out.txt" "$work/err")"
grep -q "overlapping items, possible zip bomb - Native error: 00048" "$work/err" ||
  fail "shared.zip: no reason given: $(cat "$work/err")"
finish "hostile archives under wine"
