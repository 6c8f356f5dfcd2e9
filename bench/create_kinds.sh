#!/usr/bin/env bash
# Writing an archive of one kind of content at a time (the trees of make_kinds.sh): `zip -r -6`
# against `quillpack create` at its default and at level 12, and QP_BEFORE (another build of
# quillpack) when given. The programs run in turn, ROUNDS times (default 3), and each figure is
# the median of its rounds; the ratios are to zip's, sizes and wall times of the same run. CPU is
# user+sys: on a machine busy with other work it says more than the wall time about the cost.
# Called by create_speed.sh; on its own:
#
# usage: bench/create_kinds.sh QUILLPACK WORK      environment: MB (40), ROUNDS (3), QP_BEFORE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qp=$1
work=$2
rounds=${ROUNDS:-3}
before=${QP_BEFORE:-}
kinds="words phrases csv log docs source binaries packed mix"
bash "$here/make_kinds.sh" "$work" "${MB:-40}"
sync

# timed NAME DIR OUTPUT COMMAND...: one run inside DIR; appends "wall cpu size" to $work/NAME.
timed() {
  local name=$1 dir=$2 out=$3
  shift 3
  rm -f "$out"
  (cd "$dir" && /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null)
  read -r wall user sys <"$work/time.txt"
  echo "$wall $(echo "$user + $sys" | bc -l) $(stat -c %s "$out")" >>"$work/$name.runs"
  rm -f "$out"
}

# median NAME COLUMN: the median of one column of NAME's runs.
median() { awk -v c="$2" '{print $c}' "$work/$1.runs" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-9s %10s | %11s %7s %6s | %-8s %11s %8s %8s %8s\n' kind "input MB" "zip -6 B" wall cpu program bytes size/zip wall/zip cpu/zip
for kind in $kinds; do
  dir=$work/$kind
  programs="default level12"
  [ -n "$before" ] && programs="$programs before"
  rm -f "$work"/*.runs
  for _ in $(seq "$rounds"); do
    timed zip "$dir" "$work/out.zip" zip -q -r -6 "$work/out.zip" .
    timed default "$dir" "$work/out.zip" "$qp" create -q "$work/out.zip" .
    timed level12 "$dir" "$work/out.zip" "$qp" create -q --level 12 "$work/out.zip" .
    [ -z "$before" ] || timed before "$dir" "$work/out.zip" "$before" create -q "$work/out.zip" .
  done
  zw=$(median zip 1) zc=$(median zip 2) zs=$(median zip 3)
  input=$(du -sb "$dir" | cut -f1)
  for p in $programs; do
    w=$(median "$p" 1) c=$(median "$p" 2) s=$(median "$p" 3)
    printf '%-9s %10.1f | %11d %7.2f %6.2f | %-8s %11d %8.4f %8.2f %8.2f\n' "$kind" "$(echo "$input / 1048576" | bc -l)" \
      "$zs" "$zw" "$zc" "$p" "$s" "$(echo "$s / $zs" | bc -l)" "$(echo "$w / $zw" | bc -l)" "$(echo "$c / $zc" | bc -l)"
  done
done
echo "processors: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg); QP_WORKERS=${QP_WORKERS:-(one per processor)}"
