# Shared by the end-to-end test scripts; source it first:  . "$(dirname "$0")/../lib.sh"
#
# What it gives:
#   work              a scratch folder of the script's own, removed at exit (after the hooks
#                     added with at_exit), also when the test made parts of it read-only
#   fail MSG          one failed check: printed (with the current case) and counted; the
#                     script goes on. abort MSG ends the script at once, for what later checks
#                     cannot do without. finish [MSG] ends the script: 1 if anything failed.
#   begin CASE        names the case the following failures belong to
#   expect_eq A B WHAT
#   skip WHY, need TOOL...   status 77, which CTest reports as skipped, never as passed
#   bounded SECONDS KB CMD...  the command under a time-out (status 124) and an address-space
#                     limit in kilobytes; address_limit PROGRAM KB gives "unlimited" for a
#                     sanitizer build
#   make_deep_and_shared DIR  deep.zip (an item under 30,000 folder levels, then ok.txt) and
#                     shared.zip (50 entries naming one local header) in DIR
# With windows_programs BIN (for scripts that start Windows programs):
#   wine_run PROG ARG...  the program under the wine this machine can run (scripts/windows-runner.sh)
#   wine_bounded PROG ARG...  the same, bounded (see bounded) and without console input
#   uia ARG...        the UI-automation helper (BIN/uia.exe), its output without CRs
#   winpath PATH      the Z: form of a Unix path;  shot NAME  a screenshot into $shots
#   start_stub EXE    a self-extractor started from its own folder in the background, killed
#                     at exit if still running

qp_tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
qp_source_dir=$(dirname "$qp_tests_dir")
set -uo pipefail

failures=0
current_case=""
qp_exit_hooks=()
# A script may name its scratch folder (qp_work_name, set before sourcing), say to put letters
# outside ASCII into every path it passes.
work=$(mktemp -d "${TMPDIR:-/tmp}/${qp_work_name:-qp-$(basename "$0" .sh)}.XXXXXX")

at_exit() { qp_exit_hooks+=("$1"); }
qp_cleanup() {
  local hook
  for hook in "${qp_exit_hooks[@]}"; do eval "$hook"; done
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap qp_cleanup EXIT

fail() {
  echo "FAIL${current_case:+ [$current_case]}: $*" >&2
  failures=$((failures + 1))
}
abort() {
  fail "$@"
  exit 1
}
begin() {
  current_case=$1
  echo "--- $1"
}
expect_eq() {  # ACTUAL EXPECTED WHAT
  [ "$1" == "$2" ] || fail "$3: got '$1', expected '$2'"
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "PASS${1:+: $1}"
  exit 0
}
skip() {
  echo "SKIP: $*"
  exit 77
}
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "no $tool"
  done
}

bounded() {  # SECONDS KILOBYTES COMMAND...
  local seconds=$1 kb=$2
  shift 2
  timeout "$seconds" bash -c 'ulimit -v "$0"; exec "$@"' "$kb" "$@"
}

# The address-space limit for a run of PROGRAM: KB, or "unlimited" for a sanitizer build,
# which reserves terabytes of shadow address space at start (only the time-out holds there).
address_limit() {  # PROGRAM KB
  if grep -q __asan_init "$1" 2>/dev/null; then echo unlimited; else echo "$2"; fi
}

make_deep_and_shared() {  # DIR
  python3 - "$1" <<'PY' || abort "making the deep and shared archives"
import struct, sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(work + "/deep.zip", "w") as z:
    z.writestr("d/" * 30000 + "x.txt", "x")
    z.writestr("ok.txt", "fine")
# 50 entries, all naming the first item's local header: each would decode the same bytes.
with zipfile.ZipFile(work + "/shared.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(50):
        z.writestr("item%02d.txt" % i, "the same bytes, over and over " * 40)
raw = bytearray(open(work + "/shared.zip", "rb").read())
at = raw.index(b"PK\1\2")
while at >= 0:
    raw[at + 42:at + 46] = struct.pack("<I", 0)
    at = raw.find(b"PK\1\2", at + 4)
open(work + "/shared.zip", "wb").write(raw)
PY
}

# Windows programs: the probe decides which wine runs them; a machine where none can run the
# programs of BIN fails the script with the probe's reason (not a skip: the runner that
# chose this build said it would run).
windows_programs() {  # BIN
  win_bin=$(cd "$1" && pwd)
  # shellcheck source=../scripts/windows-runner.sh
  . "$qp_source_dir/scripts/windows-runner.sh"
  qp_windows_probe || abort "cannot run Windows programs: $QP_WINDOWS_WHY"
  qp_wine_prefix || abort "cannot make the wine prefix $WINEPREFIX"
  # Captions with umlauts travel through the command line and back as UTF-8.
  export LC_ALL=C.UTF-8
  shots=$(dirname "$win_bin")/screenshots
  stub_pids=()
  at_exit 'for pid in "${stub_pids[@]}"; do kill "$pid" 2>/dev/null; done'
}
wine_run() { qp_run_windows "$@"; }
# A tool's run under wine bounded as the native runs are: two minutes, 4 GB of address space,
# no console input.
wine_bounded() {
  qp_check_windows_program "$1" || return
  bounded 120 4000000 "$QP_WINE" "$@" </dev/null
}
uia() { qp_run_windows "$win_bin/uia.exe" "$@" | tr -d '\r'; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# A moment for the X server to show what wine has drawn.
shot() {
  mkdir -p "$shots"
  sleep 0.3 && import -window root "$shots/$1.png" && echo "screenshot $shots/$1.png"
}
start_stub() {  # EXE
  # The id kept is the subshell's, which hands a TERM on to wine, so that killing it ends the
  # program. A busy wine now and then fails to hand a program to its loader ("ShellExecuteEx
  # failed", the program never ran): such a start is made once more.
  (
    cd "$(dirname "$1")" && qp_check_windows_program "$1" || exit
    errors=$work/start-stub-$BASHPID.txt status=1
    for attempt in 1 2; do
      "$QP_WINE" "./$(basename "$1")" 2>"$errors" &
      child=$!
      trap 'kill $child 2>/dev/null' TERM
      wait $child
      status=$?
      cat "$errors" >&2
      grep -q "ShellExecuteEx failed" "$errors" || break
    done
    exit $status
  ) &
  stub_pids+=($!)
}
# Scripts that need a display re-run themselves under one (the scratch folder goes first:
# the re-run makes its own).
with_display() {  # "$0" "$@"
  [ -n "${DISPLAY:-}" ] && return 0
  qp_cleanup
  trap - EXIT
  exec bash "$qp_source_dir/scripts/with-display.sh" bash "$@"
}
