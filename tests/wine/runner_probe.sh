#!/usr/bin/env bash
# The probe that decides how Windows programs run (scripts/windows-runner.sh), on any machine:
# a 32-bit loader that fails as it does where the kernel runs 64-bit code only (status 126)
# makes it pick wine64, say why, and never start the 32-bit loader again, neither for the
# tests' programs nor for wine's own helpers (traced); a 32-bit program is then refused with
# the reason instead of failing with "Exec format error"; and where no wine starts at all, the
# line says so and the status is a failure. Needs a 64-bit build.
# Usage: runner_probe.sh BUILD_DIR
. "$(dirname "$0")/../lib.sh"
need strace od
build=$(cd "$1" && pwd)
runner=$qp_source_dir/scripts/windows-runner.sh
[ -f "$build/bin/test_tools.exe" ] || abort "no test_tools.exe in $build/bin"

# A machine without 32-bit code, made of this one: wine's loaders in a folder of their own,
# where the 32-bit one answers as it does there (status 126). wine64 looks for the 32-bit
# loader beside itself, so its own attempts (wineboot setting up the 32-bit side of a prefix)
# fail as they would there too.
mkdir "$work/wine"
printf '#!/bin/sh\necho "$0: Exec format error" >&2\nexit 126\n' >"$work/wine/wine"
chmod +x "$work/wine/wine"
ln -s /usr/lib/wine/wine64 "$work/wine/wine64"
ln -s /usr/lib/wine/wineserver64 "$work/wine/wineserver64"
export QP_WINE32_LOADER=$work/wine/wine QP_WINE64_LOADER=$work/wine/wine64
unset QP_WINDOWS_RUNNER WINELOADER WINESERVER

begin "the probe's answer"
line=$(bash "$runner" line)
expect_eq "$?" 0 "status of the line"
grep -q "^Windows tests: win64 under wine64 (this machine cannot run 32-bit programs: .* status 126; win32 built and checked without running)$" <<<"$line" ||
  fail "line: $line"
expect_eq "$(bash "$runner" build)" win64 "build picked"
expect_eq "$(QP_WINE64_LOADER=$work/wine/wine bash "$runner" build)" none "build picked where nothing starts"
none=$(QP_WINE64_LOADER=$work/wine/wine bash "$runner" line)
expect_eq "$?" 1 "status where nothing starts"
grep -q "^Windows tests: none can run (no wine starts here: .*status 126.*status 126)$" <<<"$none" ||
  fail "line where nothing starts: $none"
expect_eq "$(QP_WINDOWS_RUNNER=win32 bash "$runner" build)" none "win32 forced where it cannot start"

begin "a 64-bit program and wine's own helpers, traced"
bash "$runner" prefix || fail "no prefix made by wine64"
# Every program started below, wine's loader, server and helpers included, is in the trace.
strace -f -qq -e trace=execve -o "$work/trace" bash -c '
  bash "$1" run "$2/bin/test_tools.exe" --gtest_brief=1 && bash "$1" run cmd /c echo helper' \
  run "$runner" "$build" >"$work/out" 2>&1 || fail "programs under the runner: $(tail -5 "$work/out")"
grep -q 'execve("[^"]*/wine64"' "$work/trace" ||
  fail "wine64 was not started: $(grep -o 'execve("[^"]*"' "$work/trace" | sort -u)"
# The probe's question to the 32-bit loader is the only time one is started.
if grep -E 'execve\("([^"]*/wine|/usr/bin/wine[^"]*)"' "$work/trace" | grep -v -- '"--version"'; then
  fail "a 32-bit loader, or the wrapper that picks it, was started"
fi
grep -q helper "$work/out" || fail "wine's own cmd did not run: $(cat "$work/out")"

begin "a 32-bit program where only wine64 runs"
# A PE header whose optional header says PE32: refused before any wine is started.
python3 - "$work/thirty-two.exe" <<'PY'
import struct, sys
image = bytearray(0x200)
image[0:2] = b"MZ"
struct.pack_into("<I", image, 0x3C, 0x80)
image[0x80:0x84] = b"PE\0\0"
struct.pack_into("<H", image, 0x98, 0x10B)
open(sys.argv[1], "wb").write(image)
PY
bash "$runner" run "$work/thirty-two.exe" >"$work/out" 2>&1
expect_eq "$?" 126 "status for a 32-bit program"
grep -q "thirty-two.exe is a 32-bit program, and this machine cannot run 32-bit programs" "$work/out" ||
  fail "reason for a 32-bit program: $(cat "$work/out")"

finish "the probe"
