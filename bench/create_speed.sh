#!/usr/bin/env bash
# Writing an archive of a tree: `quillpack create` at its default level and at level 12,
# against `zip -r -6`, `7z a -tzip -mx=5` and `7z a -tzip -mx=9`, side by side in one run on
# the tree of make_archives.sh (FILES small files in 100 folders, 120 text files of 2 MB, one
# 256 MiB text file). Prints per program the wall time, the CPU use (user+sys over wall), the
# peak memory (maximum resident set) and the output's size, with the ratios to zip's. With
# `large`, a 4.5 GiB file is written too (one ZIP64 item) and checked with unzip -t.
#
# Then per kind of content (bench/make_kinds.sh: generated text of several kinds, documents,
# source code, binaries, already-compressed files and a mix, MB megabytes each, default 40):
# `zip -r -6` against `quillpack create` at its default and at level 12, each run ROUNDS times
# in turn (default 3) and the median kept; prints the sizes, the wall time and the CPU time
# (user+sys) with their ratios to zip's. QP_BEFORE=PROGRAM adds another quillpack (an earlier
# build) to the same rounds. `kinds` as the third argument runs only this part.
#
# usage: bench/create_speed.sh [BUILD_DIR (build/native)] [FILES (20000)] [large | kinds]
#        environment: MB (40), ROUNDS (3), QP_BEFORE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/native}" && pwd)
files=${2:-20000}
large=${3:-}
qp=$build/bin/quillpack
[ -x "$qp" ] || { echo "build the native preset first ($qp)" >&2; exit 1; }
for peer in zip 7z /usr/bin/time; do command -v "$peer" >/dev/null || { echo "no $peer" >&2; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-create-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
[ "$large" = kinds ] || {
bash "$here/make_archives.sh" "$work/tree" big small "$files" many keep
sync

# run NAME OUTPUT COMMAND...: one timed run from inside the tree, the output beside it.
printf '%-26s %9s %6s %9s %12s %8s %8s\n' program seconds cpu% "peak MiB" bytes "time/zip" "size/zip"
zip_time= zip_size=
run() {
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  (cd "$work/tree" && /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null)
  read -r wall user sys peak <"$work/time.txt"
  local size
  size=$(stat -c %s "$out")
  [ -z "$zip_time" ] && zip_time=$wall zip_size=$size
  printf '%-26s %9.2f %6.0f %9.1f %12d %8.2f %8.4f\n' "$name" "$wall" "$(echo "($user + $sys) * 100 / $wall" | bc -l)" \
    "$(echo "$peak / 1024" | bc -l)" "$size" "$(echo "$wall / $zip_time" | bc -l)" "$(echo "$size / $zip_size" | bc -l)"
}
run "zip -r -6" "$work/zip6.zip" zip -q -r -6 "$work/zip6.zip" .
run "7z a -tzip -mx=5" "$work/7z5.zip" 7z a -bso0 -bsp0 -tzip -mx=5 "$work/7z5.zip" .
run "7z a -tzip -mx=9" "$work/7z9.zip" 7z a -bso0 -bsp0 -tzip -mx=9 "$work/7z9.zip" .
run "quillpack create" "$work/qp.zip" "$qp" create -q "$work/qp.zip" .
run "quillpack create --level 12" "$work/qp12.zip" "$qp" create -q --level 12 "$work/qp12.zip" .
run "quillpack create --level 1" "$work/qp1.zip" "$qp" create -q --level 1 "$work/qp1.zip" .
echo "processors: $(nproc); QP_WORKERS=${QP_WORKERS:-(one per processor)}"

if [ "$large" = large ]; then
  rm -rf "$work/tree"/*
  bash "$here/make_archives.sh" "$work/tree" large keep
  run "quillpack create (4.5 GiB)" "$work/large.zip" "$qp" create -q "$work/large.zip" large.bin
  unzip -t "$work/large.zip" | tail -1
fi
rm -rf "$work/tree"/*
}
bash "$here/create_kinds.sh" "$qp" "$work/kinds"
