#!/usr/bin/env bash
# Where the self-extractor's time goes under wine: one run of the stub per case, sampled by
# perf (the wine process and its threads, their own code and the kernel's on their behalf), with the CPU time of the wine server
# and of the X server taken from /proc around the run. Prints, per case, the wall time, the
# split of the stub process's samples by module (the stub's own code, wine's DLLs and Unix
# libraries, the C library, the kernel), the stub's own hottest functions (named from the
# linker map), and the servers' CPU seconds.
#
# usage: bench/sfx_trace.sh [BUILD_DIR (build/win32 or build/win64)] [CASES ("small many")] [FILES (20000)]
# Needs perf (Debian's linux-perf) and perf_event_paranoid <= 2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/windows-runner.sh"
qp_windows_probe || { echo "sfx_trace: $QP_WINDOWS_WHY" >&2; exit 1; }
build=$(cd "${1:-$here/../build/$QP_WINDOWS_BUILD}" && pwd)
cases=${2:-small many}
files=${3:-20000}
command -v perf >/dev/null || { echo "sfx_trace: perf is not installed (linux-perf)" >&2; exit 1; }
map=$build/sfxstub.map
status=0
qp_bench_ready "$build" bin/sfxstub.exe bin/uia.exe sfxstub.map || status=$?
[ $status = 2 ] && exec bash "$here/../scripts/with-display.sh" bash "$0" "$build" "$cases" "$files"
[ $status = 0 ] || exit 1
wine=$QP_WINE

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-sfx-trace.XXXXXX")
trap '"$QP_WINESERVER" -k 2>/dev/null; [ -n "${QP_KEEP:-}" ] || rm -rf "$work"' EXIT
# shellcheck disable=SC2086
bash "$here/make_archives.sh" "$work" $(for c in $cases; do [ "$c" = small ] && echo small "$files" || echo "$c"; done) >/dev/null

# CPU seconds (user+sys) a process has used so far.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat" 2>/dev/null || echo 0; }
xserver=$(pgrep -n -f "^Xvfb $DISPLAY " || true)

# The wine server of this prefix, started here and kept in the foreground, so that its CPU
# time can be read; started outside the trace.
"$QP_WINESERVER" -k 2>/dev/null || true
"$QP_WINESERVER" -f -p &
server=$!
"$wine" cmd /c exit >/dev/null 2>&1
# One run of the stub on CASE into a fresh folder, its extract button pressed by the helper
# (started first, so that its own start-up is not counted), under PREFIX (a command or
# nothing). Prints: wall, the stub process's user+sys, the wine server's and X server's CPU.
run_stub() {  # CASE PREFIX...
  local case=$1 out=$work/out-$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  cp "$build/bin/sfxstub.exe" "$out/x.exe"
  cat "$work/$case.zip" >>"$out/x.exe"
  "$wine" "$build/bin/uia.exe" timeout=600 window=TForm1 click=glb_extract >/dev/null &
  local helper=$! s0 x0 start end
  sleep 2
  s0=$(cpu_of "$server"); x0=$(cpu_of "${xserver:-0}")
  start=$(date +%s.%N)
  (cd "$out" && /usr/bin/time -f '%U %S' -o "$work/time" "$@" "$wine" ./x.exe) 2>/dev/null
  end=$(date +%s.%N)
  wait "$helper" || true
  echo "$(echo "$end - $start" | bc) $(awk '{print $1 + $2}' "$work/time") $(echo "$(cpu_of "$server") - $s0" | bc) $(echo "$(cpu_of "${xserver:-0}") - $x0" | bc)"
}

for case in $cases; do
  read -r wall cpu servercpu xcpu < <(run_stub "$case")
  printf '\n== %s: wall %.2f s; the stub process %.2f s CPU (user+sys); wine server %.2f s; X server %.2f s\n' \
    "$case" "$wall" "$cpu" "$servercpu" "$xcpu"
  read -r wall cpu servercpu xcpu < <(run_stub "$case" perf record -q -F 499 -o "$work/$case.data" --)
  printf -- '-- again under perf: wall %.2f s, the stub process %.2f s CPU\n' "$wall" "$cpu"
  perf report -i "$work/$case.data" --stdio -n --sort dso 2>/dev/null |
    awk '/^ +[0-9.]+%/ {share[$3] += $1; n[$3] += $2} END {for (m in n) print share[m] "%", n[m], m}' |
    sort -k2,2nr >"$work/$case.dsos"
  printf -- "-- the stub's process: %.2f s CPU sampled; by module (share, module):\n" \
    "$(awk '{n += $2} END {print n / 499}' "$work/$case.dsos")"
  awk '{printf "  %7s  %s\n", $1, $3}' "$work/$case.dsos" | head -14
  perf report -i "$work/$case.data" --stdio --sort dso,sym 2>/dev/null >"$work/$case.functions"
  echo "-- the stub's own code, hottest functions:"
  # Wine maps a program's image as anonymous memory: perf calls it "[JIT]", per thread.
  awk '/^ +[0-9.]+% +\[JIT\]/ {print $1, $NF}' "$work/$case.functions" >"$work/$case.syms"
  python3 "$here/map_symbols.py" "$map" "$work/$case.syms" 12
  echo "-- the kernel, hottest functions:"
  awk '/^ +[0-9.]+% +\[kernel/ && n++ < 8 {printf "  %7s  %s\n", $1, $NF}' "$work/$case.functions"
done
