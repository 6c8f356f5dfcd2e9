#!/usr/bin/env bash
# Entries whose damage must not hide an item, against Python's zipfile, unzip, bsdtar and 7z:
# the DOS folder bit on a Unix file with data (extracted as the file; its damaged data fails
# the test) and on data from a DOS writer (a failed item, named, exit 1); an archive of empty
# items appended to a program with `quillpack sfx STUB ARCHIVE OUT` (extracted, tested); and
# ZIP64 archives (sizes in the local headers' ZIP64 fields, with and without data
# descriptors) cut off at several places (every item the peers recover intact is recovered,
# and the archive is reported as cut off).
. "$(dirname "$0")/../lib.sh"
bin=$1
need python3 unzip bsdtar 7z
q="$bin/quillpack"

# Files of a tree as "path size sha" lines, sorted (folders as "path/").
tree() { (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o \( -type f -printf '%P\n' \) | sort |
  while read -r p; do case $p in */) echo "$p" ;; *) echo "$p $(sha1sum <"$p" | cut -c1-40)" ;; esac; done); }

python3 - "$work" <<'PY' || abort "writing the archives"
import io, os, sys, zipfile
work = sys.argv[1]
big = b"".join(b"line %d of the big item\n" % i for i in range(1700))

def folder_bit(path, system, damage=False):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(5):
            z.writestr("item%d.txt" % i, "item %d\n" % i * 40)
        info = zipfile.ZipInfo("big.bin", (2024, 5, 1, 12, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = system
        info.external_attr = (0o100644 << 16 | 0x10) if system == 3 else 0x10
        z.writestr(info, big)
    if damage:
        data = bytearray(open(path, "rb").read())
        at = data.index(b"big.bin") + len("big.bin") + 200
        data[at] ^= 0x55
        open(path, "wb").write(bytes(data))

folder_bit(work + "/unix.zip", 3)
folder_bit(work + "/unix-damaged.zip", 3, damage=True)
folder_bit(work + "/dos.zip", 0)
open(work + "/big.bin", "wb").write(big)

with zipfile.ZipFile(work + "/empty.zip", "w") as z:
    z.writestr("placeholder.txt", b"")
    z.writestr("logs/", b"")
    z.writestr("logs/today.log", b"")
    z.writestr("skeleton/a/b/", b"")
open(work + "/stub.bin", "wb").write(b"MZ" + bytes(4094))

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)

os.makedirs(work + "/orig", exist_ok=True)
items = [("a%d.txt" % i, b"".join(b"%d: some text of item %d\n" % (j, i) for j in range(300 * (i + 1))))
         for i in range(6)]
for name, data in items:
    open(work + "/orig/" + name, "wb").write(data)
for kind in ("seekable", "streamed"):
    with open(work + "/z64-%s.zip" % kind, "wb") as f:
        with zipfile.ZipFile(f if kind == "seekable" else Unseekable(f), "w") as z:
            for i, (name, data) in enumerate(items):
                method = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
                info = zipfile.ZipInfo(name, (2024, 5, 1, 12, 0, 0))
                info.compress_type = method
                with z.open(info, "w", force_zip64=True) as w:
                    w.write(data)
PY

begin "the folder bit on a Unix file"
python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$work/unix.zip" ||
  abort "Python does not read the archive"
"$q" test "$work/unix.zip" >"$work/out" 2>&1 </dev/null || fail "test: $(cat "$work/out")"
grep -q "6 item" "$work/out" || fail "not every item tested: $(cat "$work/out")"
"$q" extract "$work/unix.zip" -d "$work/x-unix" >/dev/null 2>"$work/err" </dev/null || fail "extract: $(cat "$work/err")"
unzip -qq "$work/unix.zip" -d "$work/u-unix" 2>/dev/null
chmod -R u+rwX "$work/x-unix" "$work/u-unix"
cmp -s "$work/big.bin" "$work/x-unix/big.bin" || fail "big.bin not extracted with its bytes"
[ "$(tree "$work/x-unix")" = "$(tree "$work/u-unix")" ] || fail "the tree differs from unzip's"

begin "its damaged data"
unzip -tqq "$work/unix-damaged.zip" >/dev/null 2>&1 && abort "unzip passes the damaged copy"
"$q" test "$work/unix-damaged.zip" >"$work/out" 2>&1 </dev/null
[ $? -eq 1 ] || fail "test passes: $(cat "$work/out")"
grep -q "^big.bin: .*00008" "$work/out" || fail "the item is not named: $(cat "$work/out")"

begin "the folder bit on data from a DOS writer"
"$q" test "$work/dos.zip" >"$work/out" 2>&1 </dev/null
[ $? -eq 1 ] || fail "test passes: $(cat "$work/out")"
grep -q "^big.bin: .*00008" "$work/out" || fail "test does not name the item: $(cat "$work/out")"
"$q" extract "$work/dos.zip" -d "$work/x-dos" >/dev/null 2>"$work/err" </dev/null
[ $? -eq 1 ] || fail "extract exits 0"
grep -q "^big.bin: .*00008" "$work/err" || fail "extract does not name the item: $(cat "$work/err")"
[ ! -e "$work/x-dos/big.bin" ] || fail "something was written for it"
[ -f "$work/x-dos/item4.txt" ] || fail "the other items were not extracted"

begin "empty items behind a program"
"$q" sfx "$work/stub.bin" "$work/empty.zip" "$work/empty.exe" >"$work/out" 2>&1 </dev/null ||
  fail "sfx refuses the output: $(cat "$work/out")"
"$q" test "$work/empty.exe" >"$work/out" 2>&1 </dev/null || fail "test: $(cat "$work/out")"
"$q" extract "$work/empty.exe" -d "$work/x-empty" >/dev/null 2>"$work/err" </dev/null || fail "extract: $(cat "$work/err")"
python3 -m zipfile -e "$work/empty.exe" "$work/p-empty" || abort "Python does not extract it"
bsdtar -xf "$work/empty.exe" -C "$(mkdir -p "$work/b-empty" && echo "$work/b-empty")" || abort "bsdtar does not extract it"
[ "$(tree "$work/p-empty")" = "$(tree "$work/b-empty")" ] || abort "the peers disagree"
[ "$(tree "$work/x-empty")" = "$(tree "$work/p-empty")" ] || fail "tree: $(tree "$work/x-empty")"

# The cut points of a ZIP64 archive: the directory's start, inside it, inside the end record,
# one byte short of the end, and inside the data of the fourth item.
cases=0
for kind in seekable streamed; do
  z="$work/z64-$kind.zip"
  cuts=$(python3 - "$z" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
central = d.index(b"PK\x01\x02")
headers = [i for i in range(len(d)) if d.startswith(b"PK\x03\x04", i)]
print(central, central + 40, d.rindex(b"PK\x05\x06") + 5, len(d) - 1, headers[3] + 100)
PY
  )
  for cut in $cuts; do
    begin "ZIP64 ($kind) cut at $cut"
    cases=$((cases + 1))
    head -c "$cut" "$z" >"$work/cut.zip"
    rm -rf "$work/x" "$work/b" "$work/s" && mkdir -p "$work/x" "$work/b" "$work/s"
    "$q" extract "$work/cut.zip" -d "$work/x" -o always >/dev/null 2>"$work/err" </dev/null
    [ $? -eq 1 ] || fail "extract exits 0"
    grep -q "cut off" "$work/err" || fail "not reported as cut off: $(cat "$work/err")"
    bsdtar -xf "$work/cut.zip" -C "$work/b" 2>/dev/null
    7z x -y -o"$work/s" "$work/cut.zip" >/dev/null 2>&1
    recovered=0
    for f in "$work/orig"/*; do
      name=$(basename "$f")
      # What both peers give back whole is intact; it must come back whole here too.
      if cmp -s "$f" "$work/b/$name" && cmp -s "$f" "$work/s/$name"; then
        recovered=$((recovered + 1))
        cmp -s "$f" "$work/x/$name" || fail "$name: the peers recover it, the tool does not"
      fi
      [ ! -e "$work/x/$name" ] || cmp -s "$f" "$work/x/$name" || fail "$name extracted with other bytes"
    done
    [ $recovered -ge 3 ] || fail "the peers recover only $recovered items"
  done
done
[ $cases -eq 10 ] || fail "only $cases cut-off copies tried"
finish "damaged entries"
