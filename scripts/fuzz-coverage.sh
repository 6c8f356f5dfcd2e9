#!/usr/bin/env bash
# Shows how much of the engine the committed fuzz corpus reaches: builds the fuzz targets with
# clang's source-based coverage (build/fuzz-coverage, no sanitizers), runs every target once
# over its fuzz/corpus/<target>/ (nothing is fuzzed, the tree is not changed), merges the
# profiles and prints one line per engine folder, "FOLDER LINES% BRANCHES%", e.g.
# "archive/directory 93.4% 81.0%". With -v it also lists the lines no input reaches, per file.
set -euo pipefail
cd "$(dirname "$0")/.."
verbose=0
[ "${1:-}" = -v ] && verbose=1
build=build/fuzz-coverage

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQP_BUILD_TESTS=OFF -DQP_FUZZ=ON -DQP_FUZZ_COVERAGE=ON >/dev/null
# Only the targets: the other programs link no fuzzer runtime, which the coverage hooks need.
fuzz_targets=()
for source in fuzz/*.cpp; do fuzz_targets+=("fuzz_$(basename "$source" .cpp)"); done
nice -n 10 cmake --build "$build" --target "${fuzz_targets[@]}" >"$build/build.log" 2>&1 ||
  { tail -n 30 "$build/build.log"; exit 1; }

profiles="$build/profiles"
rm -rf "$profiles" && mkdir -p "$profiles"
objects=()
for t in "$build"/bin/fuzz_*; do
  name=$(basename "$t")
  corpus="fuzz/corpus/${name#fuzz_}"
  [ -d "$corpus" ] || continue
  objects+=(-object "$t")
  # -runs=0 runs every corpus input once and stops; a crash here is a find of its own.
  LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" nice -n 10 "$t" -runs=0 -timeout=10 -rss_limit_mb=2048 \
    "$corpus" >"$profiles/$name.log" 2>&1 || echo "$name: failed on its corpus ($profiles/$name.log)" >&2
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
# The first object is the main one, the rest are added with -object.
llvm-cov export -summary-only -instr-profile="$profiles/merged.profdata" "${objects[@]:1}" \
  >"$profiles/summary.json"
python3 - "$profiles/summary.json" "$PWD" <<'PY'
import json, os, sys
data = json.load(open(sys.argv[1]))
root = sys.argv[2] + os.sep
folders = {}
for f in data["data"][0]["files"]:
    path = os.path.realpath(f["filename"])
    if not path.startswith(root):
        continue
    rel = os.path.relpath(path, root)
    parts = rel.split(os.sep)
    if parts[0] == "archive" and len(parts) > 2:
        folder = "/".join(parts[:2])
    elif parts[0] in ("crypto", "platform") and len(parts) > 1:
        folder = parts[0]
    else:
        continue
    s = f["summary"]
    acc = folders.setdefault(folder, [0, 0, 0, 0])
    acc[0] += s["lines"]["covered"]; acc[1] += s["lines"]["count"]
    acc[2] += s["branches"]["covered"]; acc[3] += s["branches"]["count"]
for folder in sorted(folders):
    lc, ln, bc, bn = folders[folder]
    pct = lambda c, n: f"{100.0 * c / n:.1f}%" if n else "n/a"
    print(f"{folder} {pct(lc, ln)} {pct(bc, bn)}")
PY
if [ "$verbose" = 1 ]; then
  llvm-cov report -instr-profile="$profiles/merged.profdata" "${objects[@]:1}" archive crypto
fi
