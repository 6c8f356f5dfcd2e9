#!/usr/bin/env bash
# Measures how fast each fuzz target runs over its committed corpus: every target fuzzes for
# the given seconds (default 60) from a copy of fuzz/corpus/<target>/ (the tree is never
# changed), and the median of libFuzzer's per-second figures ("exec/s" of its status lines) is
# printed as "TARGET EXEC/S", with the executions per second of processor time the run was
# given: on a loaded machine the first counts the waiting for a processor too, the second
# does not. It measures and prints; it passes or fails nothing. Extra libFuzzer flags can be
# given in QP_FUZZ_FLAGS (e.g. "-entropic=0").
# Usage: scripts/fuzz-speed.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

if [ "$#" -gt 0 ]; then targets=("$@"); else targets=(build/fuzz/bin/fuzz_*); fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || t=build/fuzz/bin/$t
  name=$(basename "$t")
  work=$(mktemp -d)
  committed="fuzz/corpus/${name#fuzz_}"
  [ -d "$committed" ] && cp -r "$committed"/. "$work"/
  dict=()
  [ -f "fuzz/${name#fuzz_}.dict" ] && dict=(-dict="fuzz/${name#fuzz_}.dict")
  # libFuzzer prints a status line at each doubling of the executions and one every few
  # seconds after; each carries the rate since the start, so the median of those after the
  # corpus is loaded ("INITED") is the steady rate over the committed corpus and its finds.
  log=$(mktemp) cpu=$(mktemp)
  # shellcheck disable=SC2086
  nice -n 10 /usr/bin/time -f '%U %S' -o "$cpu" "$t" "${dict[@]}" ${QP_FUZZ_FLAGS:-} -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/" -print_final_stats=1 "$work" >"$log" 2>&1 || true
  rate=$(awk '/INITED/ { inited = 1 } inited && / exec\/s: / {
      for (i = 1; i <= NF; ++i) if ($i == "exec/s:") print $(i + 1) }' "$log" | sort -n |
    awk '{ r[++n] = $1 } END { if (n == 0) print "?"; else print (n % 2) ? r[(n + 1) / 2] : int((r[n / 2] + r[n / 2 + 1]) / 2) }')
  runs=$(awk '/stat::number_of_executed_units:/ { print $2 }' "$log")
  per_cpu=$(awk -v runs="${runs:-0}" 'NF == 2 { t = $1 + $2; print (t > 0) ? int(runs / t) : "?" }' "$cpu")
  echo "$name $rate exec/s (${runs:-?} executions in ${seconds}s; ${per_cpu:-?} per processor second)"
  rm -rf "$work" "$log" "$cpu"
done
