#!/usr/bin/env bash
# The Windows build of the tool on Deflate64 archives written by 7-Zip (levels 1, 5 and 9, and
# AES-256), under wine: `quillpack.exe test` passes each as `7z t` does, the extracted tree
# equals the sources, and an item with damaged data fails with native error 8 as 7z fails it.
# The self-extractor made of the level-9 archive extracts the same tree through its window.
. "$(dirname "$0")/../lib.sh"
with_display "$0" "$@"
bin=$1
windows_programs "$bin"
need 7z python3

mkdir -p "$work/src/sub"
python3 - "$work/src" <<'PY' || abort "making the sources"
import os, random, sys
r = random.Random(11)
block = bytes(r.getrandbits(8) for _ in range(40 << 10))  # repeats 40 KiB back, runs of KiB
open(os.path.join(sys.argv[1], 'far.bin'), 'wb').write(block * 10)
open(os.path.join(sys.argv[1], 'sub', 'text.txt'), 'w').write(
    ''.join(r.choice(['quill ', 'ink ', 'seal\n']) for _ in range(200000)))
open(os.path.join(sys.argv[1], 'one.txt'), 'w').write('1')
open(os.path.join(sys.argv[1], 'empty.txt'), 'w').write('')
PY
for level in 1 5 9; do
  (cd "$work/src" && 7z a -bso0 -bsp0 -tzip -mm=Deflate64 -mx=$level "$work/d$level.zip" .) || abort "7z level $level"
done
(cd "$work/src" && 7z a -bso0 -bsp0 -tzip -mm=Deflate64 -mem=AES256 -psecret "$work/aes.zip" .) || abort "7z aes"
for a in d1 d5 d9 aes; do
  begin "$a"
  wine_run "$bin/quillpack.exe" test "Z:$work/$a.zip" -p secret </dev/null >"$work/out.txt" 2>&1 ||
    fail "test: $(cat "$work/out.txt")"
  rm -rf "$work/out"
  wine_run "$bin/quillpack.exe" extract "Z:$work/$a.zip" -d "Z:$work/out" -p secret </dev/null >/dev/null 2>&1 ||
    fail "extract"
  diff -r "$work/src" "$work/out" >/dev/null || fail "the tree differs"
done

begin "the self-extractor of d9"
[ -x "$bin/sfxstub.exe" ] || abort "no sfxstub.exe in $bin"
mkdir -p "$work/sfx"
wine_run "$bin/quillpack.exe" sfx "$(winpath "$bin/sfxstub.exe")" "Z:$work/d9.zip" "Z:$work/sfx/d64.exe" \
  </dev/null >/dev/null 2>&1 || abort "quillpack.exe sfx"
start_stub "$work/sfx/d64.exe"
uia timeout=60 window=TForm1 click=glb_extract timeout=120 gone >/dev/null || fail "the window did not end after the run"
rm -f "$work/sfx/d64.exe"
diff -r "$work/src" "$work/sfx" >/dev/null || fail "the self-extractor's tree differs: $(diff -rq "$work/src" "$work/sfx" | head -3)"

begin damaged
python3 - "$work/d5.zip" "$work/bad.zip" <<'PY' || abort "damaging"
import struct, sys, zipfile
data = bytearray(open(sys.argv[1], 'rb').read())
info = zipfile.ZipFile(sys.argv[1]).getinfo('far.bin')
n, e = struct.unpack('<HH', data[info.header_offset + 26:info.header_offset + 30])
start = info.header_offset + 30 + n + e + info.compress_size // 2
for i in range(start, start + 64):
    data[i] ^= 0x5A
open(sys.argv[2], 'wb').write(data)
PY
7z t "$work/bad.zip" >/dev/null 2>&1 && fail "7z t passed the damaged archive"
wine_run "$bin/quillpack.exe" test "Z:$work/bad.zip" </dev/null >"$work/out.txt" 2>&1 && fail "test passed it"
tr -d '\r' <"$work/out.txt" | grep -q "far.bin.*Native error: 00008" || fail "not error 8: $(cat "$work/out.txt")"
finish
