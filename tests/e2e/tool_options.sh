#!/usr/bin/env bash
# The words every command shares: -- ends the options (a file named -x.zip is reached after
# it, and a word like it before it is an unknown option, a usage error), and -q leaves out
# progress and summaries but no error and no exit status. Each command in turn: list, test,
# extract, sfx in its older form and create. BIN holds quillpack, or quillpack.exe (run under
# wine). Usage: tool_options.sh BIN
. "$(dirname "$0")/../lib.sh"
bin=$(cd "$1" && pwd)
need zip
if [ -x "$bin/quillpack" ]; then
  q() { "$bin/quillpack" "$@"; }
  terminal_checks=yes
else
  [ -f "$bin/quillpack.exe" ] || skip "no quillpack or quillpack.exe in $bin"
  windows_programs "$bin"
  q() { wine_run "$bin/quillpack.exe" "$@" | tr -d '\r'; }
  terminal_checks=
fi

mkdir -p "$work/in/sub" && cd "$work/in" || abort "scratch folder"
echo "first" >a.txt
echo "second" >sub/b.txt
head -c 200000 /dev/urandom >sub/noise.bin
zip -q -X -r "$work/-x.zip" a.txt sub || abort "zip"
cd "$work" || abort "cd"
items=4

begin "list"
q list -x.zip >out 2>err
[ $? -eq 2 ] || fail "-x.zip before -- is not a usage error"
grep -q "unknown option -x.zip" err || fail "no word on the unknown option: $(cat err)"
q list -- -x.zip >plain || fail "list -- -x.zip exits $?"
[ "$(wc -l <plain)" -eq $items ] || fail "list -- -x.zip: $(cat plain)"
q list -q -- -x.zip >quiet || fail "list -q exits $?"
cmp -s plain quiet || fail "-q changed the plain listing: $(cat quiet)"
q list -v -- -x.zip >verbose || fail "list -v exits $?"
q list -v -q -- -x.zip >rows || fail "list -v -q exits $?"
[ "$(wc -l <rows)" -eq $items ] || fail "list -v -q is not the item rows alone: $(cat rows)"
[ "$(wc -l <verbose)" -eq $((items + 4)) ] || fail "list -v lost its header or totals: $(cat verbose)"
grep -Fxf rows verbose | cmp -s - rows || fail "list -v -q rows differ from list -v's"
q list -q -- nosuch.zip >out 2>err
[ $? -eq 1 ] || fail "list -q of a missing archive does not exit 1"
[ -s err ] || fail "list -q of a missing archive says nothing on stderr"

begin "test"
q test -x.zip >out 2>err
[ $? -eq 2 ] || fail "test -x.zip is not a usage error"
out=$(q test -- -x.zip) || fail "test -- -x.zip exits $?"
[ "$out" = "no errors in 3 item(s)" ] || fail "test -- -x.zip: $out"
out=$(q test -q -- -x.zip 'sub/*' 2>&1) || fail "test -q exits $?"
[ -z "$out" ] || fail "test -q of a good archive printed: $out"
python3 - -x.zip bad.zip <<'PY' || abort "damaging"
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
i = d.index(b'sub/noise.bin') + len('sub/noise.bin') + 5000
d[i] ^= 0xFF
open(sys.argv[2], 'wb').write(d)
PY
out=$(q test -q bad.zip)
[ $? -eq 1 ] || fail "test -q of a damaged archive does not exit 1"
echo "$out" | grep -q '^sub/noise.bin: ' || fail "test -q hides the failing item: $out"
echo "$out" | grep -q '^1 of 3 item(s) failed' || fail "test -q hides the failure summary: $out"
q test -q -- -x.zip nosuch >out 2>err
[ $? -eq 1 ] || fail "test -q with a mask matching nothing does not exit 1"
grep -q "no item matches" err || fail "test -q hides the unmatched mask: $(cat err)"

begin "extract"
q extract -x.zip -d x1 >out 2>err
[ $? -eq 2 ] || fail "extract -x.zip is not a usage error"
q extract -q -d x1 -- -x.zip </dev/null >out 2>err || fail "extract -q -- -x.zip exits $?: $(cat err)"
[ -s out ] || [ -s err ] && fail "extract -q said something: $(cat out err)"
cmp -s x1/sub/noise.bin in/sub/noise.bin && cmp -s x1/a.txt in/a.txt || fail "extract -q wrote other files"
# A second run without -o answers No (no terminal): status 3 and the counts on stderr, -q or not.
q extract -q -d x1 -- -x.zip a.txt </dev/null >out 2>err
[ $? -eq 3 ] || fail "extract -q over an existing file does not exit 3"
grep -q "1 existing file(s) kept" err || fail "extract -q hides the kept file: $(cat err)"
q extract -d x2 -- -x.zip -q </dev/null 2>err
[ $? -eq 1 ] || fail "extract with -q as a mask after -- does not exit 1"
grep -q "no item matches" err || fail "-q after -- was not taken as a mask: $(cat err)"
# The progress bar goes to a terminal only, and -q keeps it off even there.
if [ -n "$terminal_checks" ] && command -v script >/dev/null; then
  script -qec "'$bin/quillpack' extract -d '$work/x3' -- '$work/-x.zip'" /dev/null >tty </dev/null || fail "extract on a terminal"
  grep -q '%' tty || fail "no progress bar on a terminal, so -q below proves nothing: $(cat -A tty)"
  script -qec "'$bin/quillpack' extract -q -d '$work/x4' -- '$work/-x.zip'" /dev/null >tty </dev/null ||
    fail "extract -q on a terminal"
  grep -q '%' tty && fail "extract -q drew a progress bar: $(cat -A tty)"
fi

begin "sfx, older form"
head -c 4096 /dev/zero | tr '\0' 'S' >-stub.exe
q sfx -- -stub.exe -x.zip -out.exe >out || fail "sfx -- with dashed names exits $?"
grep -q "4 items behind the stub" out || fail "sfx summary: $(cat out)"
q sfx -q -- -stub.exe -x.zip -quiet.exe >out || fail "sfx -q exits $?"
[ -s out ] && fail "sfx -q printed: $(cat out)"
q list -- -quiet.exe | cmp -s - plain || fail "the quiet self-extractor does not list the archive's items"
q sfx -q -- -stub.exe in/a.txt -bad.exe >/dev/null 2>err
[ $? -eq 1 ] || fail "sfx -q of a file that is no archive does not exit 1"
[ -s err ] || fail "sfx -q hides why it failed"

begin "create"
q create -q -- -made.zip in >out 2>err || fail "create -q -- -made.zip exits $?: $(cat err)"
[ -s out ] && fail "create -q printed: $(cat out)"
q list -- -made.zip | grep -qx "in/sub/b.txt" || fail "create -- did not store the tree: $(q list -- -made.zip)"
q create -- -made2.zip -q >/dev/null 2>err
[ $? -eq 1 ] || fail "-q after -- was not taken as a PATH (a missing one)"
grep -q -- "-q" err || fail "the missing PATH -q is not named: $(cat err)"

begin "help"
help=$(q --help) || fail "--help exits $?"
# One -q line in each command's part: list, test, extract, sfx, create.
[ "$(echo "$help" | grep -c '^ *-q  ')" -eq 5 ] || fail "not every command lists -q: $help"
echo "$help" | grep -q "^  --  " || fail "--help does not explain --"
finish "tool options"
