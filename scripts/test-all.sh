#!/usr/bin/env bash
# Builds and runs every test: native, under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded ones under ThreadSanitizer, the Windows builds under the wine this machine can
# run (the 32-bit one where 32-bit code runs, else the 64-bit one; see
# scripts/windows-runner.sh), and a bounded fuzz run seeded from the committed corpus and the
# shared one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

step "asan build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan

step "tsan build and the threaded tests"
# The decode-ahead workers and the positional reads are what runs on several threads.
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target test_extract test_platform
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -R '^(extract|platform)$'

step "clang thread-safety analysis of the engine (compile only)"
# The locking rules written beside the shared fields (platform/thread_safety.h), checked.
cmake --preset thread-safety >/dev/null
cmake --build --preset thread-safety

# Which Windows build runs here, and why, is the probe's answer; it is said in one line, and
# a machine where no wine runs fails here with the reason.
step "Windows builds and tests"
runner_line=$(bash scripts/windows-runner.sh line) || { echo "$runner_line" >&2; exit 1; }
runner=$(bash scripts/windows-runner.sh build)
echo "$runner_line"
# The prefix is made once, before the tests run side by side.
bash scripts/windows-runner.sh prefix
for preset in win32 win64; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset
done
if [ "$runner" = win32 ]; then
  # The 64-bit programs run too, the end-to-end suite included (a minute or two): both stubs
  # are checked to behave the same on every run.
  bash scripts/with-display.sh ctest --preset win32
  bash scripts/with-display.sh ctest --preset win64
else
  # The 32-bit stub cannot start here: every check of its files still runs.
  ctest --preset win32 -LE wine
  bash scripts/with-display.sh ctest --preset win64
fi
echo "$runner_line"

# Branding reads the stubs the Windows builds made, which did not exist yet when the native
# and asan suites ran (it skipped there): the tool brands them now, natively and under asan.
step "the native tool on the Windows stubs"
ctest --preset native -R '^e2e_sfx_brand$'
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -R '^e2e_sfx_brand$'

step "fuzz"
bash scripts/fuzz.sh "${QP_FUZZ_SECONDS:-100}"

step "done"
