#!/usr/bin/env bash
# Differential test of `quillpack extract` against Info-ZIP unzip: over the shared corpus of
# real-world archives (when present) and over archives made here by real writers (zip,
# streamed zip with data descriptors, 7z, bsdtar, Python's zipfile with ZIP64 records).
# Where unzip extracts an archive cleanly, quillpack must write the same tree, names and
# bytes; where quillpack refuses one, it must say why. It must never crash, hang or write
# outside its destination.
#
# usage: extract_differential.sh BIN_DIR SOURCE_DIR
. "$(dirname "$0")/../lib.sh"

bin_dir=$1
source_dir=$2
quillpack=$bin_dir/quillpack
corpus=$source_dir/../shared/corpus
[ -x "$quillpack" ] || abort "no quillpack in $bin_dir"
need unzip zip

compared=0
refused=0
renamed=0

# Corpus archives where unzip's result is not the reference, each for a stated reason.
is_reference_exception() {
  case "$(basename "$1")" in
    # The central directory disagrees with the local header or the data (method, sizes, CRC,
    # a ZIP64 size of 2^64-1); quillpack trusts the central directory and refuses the item.
    incons-central-*.zip | incons-zip64-checkcons-overflow.zip) return 0 ;;
    # Bytes after the end of the deflate stream, inside the compressed size: they meet
    # zlib's trailer check and fail the item.
    incons-trailing-garbage.zip) return 0 ;;
    # A NUL inside the stored name: refused (a NUL would cut the name short, so the file
    # system would get another name than the masks and checks judged); unzip writes "te".
    incons-filename-nul-byte.zip) return 0 ;;
    # Two end records; the directory reader settles on the other one than unzip does.
    comment-truncated.zip) return 0 ;;
    # External attributes 0xFFFF in the DOS byte: the folder bit makes it a folder item.
    testfile-ef.zip) return 0 ;;
    # A symbolic link: written as a file holding the link's target, as on Windows.
    symlink.zip) return 0 ;;
    # bzip2 (method 12) is not supported.
    testbzip2.zip) return 0 ;;
    # The archive comment runs past the end of the file: the file is cut off inside its end
    # record, so the directory is rebuilt; the items are written, but the run exits 1.
    incons-archive-comment-longer.zip) return 0 ;;
  esac
  return 1
}

# The digests of the files of a tree, sorted, names left out.
contents() {
  (cd "$1" && find . -type f -exec md5sum {} + | awk '{print $1}' | sort)
}

check_archive() {
  local archive=$1 name sandbox rc_u rc_q
  name=$(basename "$archive")
  sandbox=$work/run/$name
  mkdir -p "$sandbox/u" "$sandbox/q" "$sandbox/cwd"
  timeout 60 unzip -o -q "$archive" -d "$sandbox/u" </dev/null >/dev/null 2>&1
  rc_u=$?
  (cd "$sandbox/cwd" && timeout 60 "$quillpack" extract "$archive" -d "$sandbox/q" -o always \
      </dev/null >/dev/null 2>"$sandbox/stderr")
  rc_q=$?
  if [ $rc_q -ge 124 ]; then
    fail "$name: quillpack crashed or hung (exit $rc_q): $(tail -n 3 "$sandbox/stderr")"
  elif [ $rc_q -ne 0 ] && [ ! -s "$sandbox/stderr" ]; then
    fail "$name: quillpack failed (exit $rc_q) without a message"
  fi
  if [ -n "$(ls -A "$sandbox/cwd")" ] || [ "$(ls -A "$sandbox" | sort | tr '\n' ' ')" != "cwd q stderr u " ]; then
    fail "$name: something was written outside the destination"
  fi
  if [ $rc_q -ne 0 ]; then refused=$((refused + 1)); fi
  if [ $rc_u -eq 0 ] && ! is_reference_exception "$archive"; then
    compared=$((compared + 1))
    if [ $rc_q -ne 0 ]; then
      fail "$name: unzip extracts it, quillpack exits $rc_q: $(tail -n 2 "$sandbox/stderr")"
    elif ! diff -r "$sandbox/u" "$sandbox/q" >"$sandbox/diff" 2>&1; then
      # unzip keeps undecoded name bytes where quillpack decodes OEM and UTF-8 names; with
      # non-ASCII names the same contents under other names count as a match.
      if LC_ALL=C grep -q '[^ -~]' <(cd "$sandbox" && find u q) &&
         [ "$(contents "$sandbox/u")" = "$(contents "$sandbox/q")" ]; then
        renamed=$((renamed + 1))
      else
        fail "$name: trees differ: $(head -n 5 "$sandbox/diff")"
      fi
    fi
  fi
  chmod -R u+w "$sandbox" 2>/dev/null
  rm -rf "$sandbox"
}

# ----- archives made by real writers -----
src=$work/src
mkdir -p "$src/tree/deep/er/still" "$src/tree/empty-dir" "$work/made"
printf 'hello\n' >"$src/tree/hello.txt"
: >"$src/tree/empty.txt"
head -c 3000000 /dev/urandom >"$src/tree/deep/random.bin"
python3 -c "
import sys
sys.stdout.write(''.join('line %d of some text that repeats a little\n' % i for i in range(200000)))
" >"$src/tree/deep/er/text.txt"
head -c 70000 /dev/urandom >"$src/tree/deep/er/still/seventy-k.bin"
made=$work/made
(cd "$src" && zip -q -r "$made/zip-deflate.zip" tree)
(cd "$src" && zip -q -0 -r "$made/zip-stored.zip" tree)
(cd "$src" && zip -q -r - tree | cat >"$made/zip-streamed.zip")
(cd "$src" && cat tree/deep/er/text.txt | zip -q - - | cat >"$made/zip-stdin.zip")
if command -v 7z >/dev/null; then (cd "$src" && 7z a -tzip -bd "$made/7z.zip" tree >/dev/null); fi
if command -v bsdtar >/dev/null; then (cd "$src" && bsdtar --format zip -cf "$made/bsdtar.zip" tree); fi
python3 - "$src" "$made/python-zip64.zip" <<'PY'
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(os.path.join(src, 'tree')):
        for f in sorted(files):
            p = os.path.join(root, f)
            with open(p, 'rb') as fi, z.open(os.path.relpath(p, src), 'w', force_zip64=True) as fo:
                fo.write(fi.read())
PY
# Broken on purpose: cut short, and a flipped byte in the middle of the stored data.
head -c 2000000 "$made/zip-deflate.zip" >"$made/broken-truncated.zip"
python3 - "$made/zip-stored.zip" "$made/broken-crc.zip" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[len(data) // 2] ^= 0xFF
open(sys.argv[2], 'wb').write(data)
PY

for archive in "$made"/*.zip; do check_archive "$archive"; done
made_count=$(ls "$made"/*.zip | wc -l)

# A damaged item is refused, never passed off as success.
mkdir -p "$work/b"
if timeout 60 "$quillpack" extract "$made/broken-crc.zip" -d "$work/b" -o always </dev/null >/dev/null 2>&1; then
  fail "broken-crc.zip: quillpack reported success"
fi
# From a cut archive (its directory rebuilt from local headers) whatever is written is whole.
rm -rf "$work/b" && mkdir -p "$work/b"
timeout 60 "$quillpack" extract "$made/broken-truncated.zip" -d "$work/b" -o always </dev/null >/dev/null 2>&1
while IFS= read -r -d '' f; do
  cmp -s "$f" "$src/${f#"$work/b/"}" || fail "broken-truncated.zip: ${f#"$work/b/"} is not the original"
done < <(find "$work/b" -type f -print0)
rm -rf "$work/b"

# ----- the shared corpus -----
corpus_count=0
if [ -d "$corpus" ]; then
  while IFS= read -r -d '' archive; do
    check_archive "$archive"
    corpus_count=$((corpus_count + 1))
  done < <(find "$corpus" -type f -name '*.zip' -print0 | sort -z)
else
  echo "no corpus at $corpus: only the archives made here are checked"
fi

echo "archives: $made_count made here, $corpus_count from the corpus; compared with unzip: $compared" \
     "($renamed with names decoded differently); refused by quillpack: $refused; failures: $failures"
finish
