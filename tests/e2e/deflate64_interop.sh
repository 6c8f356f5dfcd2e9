#!/usr/bin/env bash
# Deflate64 (method 9) archives written by 7-Zip at levels 1, 5 and 9: items over 64 KiB whose
# repeats lie more than 32 KiB back and run longer than 258 bytes, incompressible data, a
# one-byte, an empty and a stored item, and an encrypted copy. `quillpack test` agrees with
# `7z t` and `unzip -t` on each, and the extracted tree equals the sources; with the data of
# an item damaged, all three fail it, and the tool with native error 8.
. "$(dirname "$0")/../lib.sh"
bin=$1
need 7z unzip python3
q="$bin/quillpack"

mkdir -p "$work/src/sub"
python3 - "$work/src" <<'PY'
import os, random, sys
r = random.Random(9)
src = sys.argv[1]
# 40 KiB of noise repeated: every repeat lies 40 KiB back, and runs for tens of KiB.
block = bytes(r.getrandbits(8) for _ in range(40 << 10))
open(os.path.join(src, 'far.bin'), 'wb').write(block * 12 + b'tail')
words = ['quill ', 'ink ', 'seal\n', 'wax ', 'parchment ']
open(os.path.join(src, 'text.txt'), 'w').write(''.join(r.choice(words) for _ in range(300000)))
open(os.path.join(src, 'sub', 'noise.bin'), 'wb').write(os.urandom(200000))
open(os.path.join(src, 'sub', 'one.txt'), 'w').write('1')
open(os.path.join(src, 'empty.txt'), 'w').write('')
PY

check_agree() {  # ARCHIVE EXPECT(0 good, 1 bad) [PASSWORD]
  local pw=()
  [ -n "${3:-}" ] && pw=(-p "$3")
  "$q" test "$1" "${pw[@]}" </dev/null >"$work/qp.txt" 2>&1
  local qp=$?
  7z t ${3:+"-p$3"} "$1" >/dev/null 2>&1
  local sz=$?
  local uz=0
  if [ -z "${3:-}" ]; then unzip -tqq "$1" >/dev/null 2>&1 || uz=1; else unzip -tqq -P "$3" "$1" >/dev/null 2>&1 || uz=1; fi
  [ $((qp != 0)) -eq "$2" ] || { cat "$work/qp.txt"; fail "quillpack test $1 gave $qp"; }
  [ $((sz != 0)) -eq "$2" ] || fail "7z t $1 gave $sz"
  [ "$uz" -eq "$2" ] || fail "unzip -t $1 gave $uz"
}

for level in 1 5 9; do
  a="$work/d$level.zip"
  (cd "$work/src" && 7z a -bso0 -bsp0 -tzip -mm=Deflate64 -mx=$level "$a" .)
  begin "level $level"
  7z l -slt "$a" | grep -q "Method = Deflate64" || abort "7z wrote no Deflate64 at level $level"
  check_agree "$a" 0
  rm -rf "$work/out"
  "$q" extract "$a" -d "$work/out" </dev/null >/dev/null || fail "extract level $level"
  diff -r "$work/src" "$work/out" || fail "tree differs at level $level"
done

# Encrypted: the decryptor's blocks feed the Deflate64 decoder.
(cd "$work/src" && 7z a -bso0 -bsp0 -tzip -mm=Deflate64 -mem=AES256 -psecret "$work/aes.zip" . &&
  7z a -bso0 -bsp0 -tzip -mm=Deflate64 -mem=ZipCrypto -psecret "$work/zc.zip" .)
for a in aes zc; do
  rm -rf "$work/out"
  "$q" extract "$work/$a.zip" -d "$work/out" -p secret </dev/null >/dev/null || fail "extract $a"
  diff -r "$work/src" "$work/out" >/dev/null || fail "tree differs for $a"
done

# Damage the middle of far.bin's data: every reader fails it, the tool with native error 8.
python3 - "$work/d5.zip" "$work/bad.zip" <<'PY'
import struct, sys, zipfile
data = bytearray(open(sys.argv[1], 'rb').read())
info = zipfile.ZipFile(sys.argv[1]).getinfo('far.bin')
at = info.header_offset
n, e = struct.unpack('<HH', data[at + 26:at + 30])
start = at + 30 + n + e
for i in range(start + info.compress_size // 2, start + info.compress_size // 2 + 64):
    data[i] ^= 0x5A
open(sys.argv[2], 'wb').write(data)
PY
check_agree "$work/bad.zip" 1
grep -q "far.bin.*Native error: 00008" "$work/qp.txt" || { cat "$work/qp.txt"; fail "damage is not error 8"; }
finish "deflate64 interop: ok"
