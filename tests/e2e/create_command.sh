#!/usr/bin/env bash
# `quillpack create` and `quillpack sfx -o`: the peers read what the writer writes (unzip -t
# without a warning, 7z t, bsdtar listing and extraction, Python's zipfile) and find exactly the
# tree (names in German and Japanese, an empty folder, a read-only and a hidden file, 2,000
# small files, a 50 MB file); AES archives open with the password and not without; two runs
# give the same bytes (with SOURCE_DATE_EPOCH, and encrypted with the test salt); every bad
# input fails with a message naming it and leaves no file.
. "$(dirname "$0")/../lib.sh"
bin=$(cd "$1" && pwd)
need unzip 7z bsdtar python3
qp=$bin/quillpack
cd "$work"

mkdir -p src/dist/leer src/dist/Grüße/日本語 src/dist/many
echo "Hallo" >src/dist/Grüße/Übersicht.txt
echo "こんにちは" >src/dist/Grüße/日本語/ファイル.txt
echo "locked" >src/dist/nur-lesen.txt && chmod a-w src/dist/nur-lesen.txt
echo "secret" >src/dist/.versteckt
for i in $(seq 1 2000); do echo "small file $i" >"src/dist/many/f$i.txt"; done
python3 - <<'PY'
import random
r = random.Random(5)
with open("src/dist/big.dat", "wb") as f:
    for i in range(50):
        words = " ".join(r.choices(["alpha", "beta", "gamma", "delta", "epsilon", "zeta", str(i)], k=120_000))
        f.write(words.encode()[:700_000] + r.randbytes(348_576))
PY
ln -s Grüße/Übersicht.txt src/dist/link-inside.txt
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC

begin "a plain archive, read by every peer"
"$qp" create out.zip -q -C src dist || abort "create failed"
unzip -t out.zip >unzip.txt 2>&1 || fail "unzip -t: $(cat unzip.txt)"
grep -qi "warning" unzip.txt && fail "unzip warns: $(grep -i warning unzip.txt)"
7z t out.zip >7z.txt 2>&1 || fail "7z t: $(tail -5 7z.txt)"
bsdtar -tf out.zip >/dev/null || fail "bsdtar cannot list"
python3 -c "import zipfile,sys; sys.exit(zipfile.ZipFile('out.zip').testzip() is not None)" || fail "zipfile.testzip"
mkdir x && bsdtar -xf out.zip -C x || abort "bsdtar cannot extract"
(cd src && find dist -type f -o -type l | LC_ALL=C sort) >want.txt
(cd x && find dist -type f | LC_ALL=C sort) >got.txt
diff want.txt got.txt || fail "the extracted tree differs in names"
cmp x/dist/big.dat src/dist/big.dat || fail "the 50 MB file differs"
cmp x/dist/link-inside.txt src/dist/Grüße/Übersicht.txt || fail "a link inside the tree was not followed"
[ -d x/dist/leer ] || fail "the empty folder is missing"
python3 - <<'PY' || fail "headers"
import zipfile, time
z = zipfile.ZipFile("out.zip")
names = [i.filename for i in z.infolist()]
assert names == sorted(names, key=lambda n: n.encode()), "not sorted"
by = {i.filename: i for i in z.infolist()}
assert by["dist/nur-lesen.txt"].external_attr & 1, "read-only lost"
assert by["dist/.versteckt"].external_attr & 2, "hidden lost"
assert by["dist/leer/"].external_attr & 0x10, "empty folder not a folder"
u = by["dist/Grüße/Übersicht.txt"]
assert u.flag_bits & 0x800, "no UTF-8 flag on a German name"
assert not by["dist/big.dat"].flag_bits & 0x800, "UTF-8 flag on an ASCII name"
assert all(not i.flag_bits & 8 for i in z.infolist()), "a data descriptor"
for i in z.infolist():
    assert i.date_time <= time.gmtime(1700000000)[:6], (i.filename, i.date_time)
    assert b"UT\x05\x00\x01" in i.extra, ("no extended timestamp", i.filename)
assert by["dist/big.dat"].compress_type == 8
PY

begin "reproducible: the same bytes twice, encrypted too with the test salt"
sleep 1; touch src/dist/many/f1.txt
"$qp" create again.zip -q -C src dist || fail "second create failed"
cmp out.zip again.zip || fail "two runs differ"
echo "pass wort" >pw.txt
QP_TEST_SALT=t "$qp" create enc1.zip -q --password-file pw.txt -C src dist || fail "encrypted create failed"
QP_TEST_SALT=t QP_WORKERS=1 "$qp" create enc2.zip -q --password-file pw.txt -C src dist || fail "encrypted create failed"
[ "$(sha256sum <enc1.zip)" = "$(sha256sum <enc2.zip)" ] || fail "two encrypted runs with the test salt differ"
"$qp" create enc3.zip -q --password-file pw.txt -C src dist || fail "encrypted create failed"
cmp -s enc1.zip enc3.zip && fail "the system's salt gave the test salt's bytes"

begin "AES: the peers need the password"
7z t -p"pass wort" enc3.zip >/dev/null 2>&1 || fail "7z cannot open the AES archive with the password"
7z t -pwrong enc3.zip >/dev/null 2>&1 && fail "7z opens the AES archive with a wrong password"
mkdir y && bsdtar -xf enc3.zip -C y --passphrase "pass wort" || fail "bsdtar cannot extract the AES archive"
cmp y/dist/big.dat src/dist/big.dat || fail "AES: the 50 MB file differs"
bsdtar -xf enc3.zip -C y --passphrase wrong 2>/dev/null && fail "bsdtar extracts the AES archive with a wrong password"
"$qp" create cl.zip -q --classic --password-file pw.txt -C src dist 2>cl.err || fail "classic create failed"
grep -q "weak" cl.err || fail "no warning about the traditional scheme"
unzip -P "pass wort" -t cl.zip >/dev/null || fail "unzip cannot test the traditional archive"

begin "levels: 0 stores, 12 packs smaller than 1; -C DIR . stores the contents at the top"
mkdir levels && seq 1 300000 | sed 's/$/ words that repeat, and more words/' >levels/text.txt
"$qp" create l0.zip -q --level 0 -C levels . && "$qp" create l1.zip -q --level 1 -C levels . &&
  "$qp" create l12.zip -q --level 12 -C levels . || fail "levels"
python3 -c "import zipfile; assert all(i.compress_type == 0 for i in zipfile.ZipFile('l0.zip').infolist())" || fail "level 0 is not stored"
[ "$(stat -c %s l12.zip)" -lt "$(stat -c %s l1.zip)" ] || fail "level 12 is not smaller than level 1"
python3 -c "import zipfile; assert zipfile.ZipFile('l1.zip').namelist() == ['text.txt']" || fail "-C DIR . does not store at the top"

begin "the default level packs no larger than zip -6: words, repeated sentences, numbers"
mkdir kinds && python3 - kinds <<'PY'
import random, sys
rng = random.Random(6)
words = 'work as that if so our License not this but all any you for'.split()
for count in (50, 200):
    sentences = [' '.join(rng.choices(words, k=rng.randint(6, 12))) + '.' for _ in range(count)]
    with open('%s/phrases%d.txt' % (sys.argv[1], count), 'w') as f:
        f.write(''.join(' '.join(rng.choices(sentences, k=rng.randint(1, 5))) + '\n' for _ in range(30000)))
with open(sys.argv[1] + '/words.txt', 'w') as f:
    f.write(''.join(' '.join(rng.choices(words, k=rng.randint(5, 16))) + '\n' for _ in range(30000)))
PY
seq 1 80000 | awk '{print $1 "," $1 * 7 % 1000 ",paid," $1 % 97}' >kinds/records.csv
(cd kinds && zip -q -r -6 ../kinds-zip.zip .) && "$qp" create kinds.zip -q -C kinds . || fail "kinds"
[ "$(stat -c %s kinds.zip)" -le "$(stat -c %s kinds-zip.zip)" ] ||
  fail "default $(stat -c %s kinds.zip) bytes, zip -6 $(stat -c %s kinds-zip.zip)"
unzip -t kinds.zip >/dev/null || fail "unzip -t kinds.zip"

begin "sfx -o: behind a stub, offsets from the start of the file; --run writes start.ini"
head -c 4096 /dev/zero | tr '\0' 'S' >stub.exe
"$qp" sfx -o setup.exe --stub stub.exe --run Grüße/Übersicht.txt -C src/dist Grüße leer >sfx.txt || fail "sfx -o failed"
grep -q "setup mode" sfx.txt || fail "no line on setup mode: $(cat sfx.txt)"
unzip -t setup.exe >unzip.txt 2>&1 || fail "unzip -t on the self-extractor: $(cat unzip.txt)"
grep -qiE "warning|extra bytes" unzip.txt && fail "unzip warns on the self-extractor: $(cat unzip.txt)"
python3 -c "
import zipfile
ini = zipfile.ZipFile('setup.exe').read('start.ini')
assert ini == b'\xef\xbb\xbf' + 'Grüße\\\\Übersicht.txt\r\n'.encode(), ini" || fail "start.ini"
"$qp" sfx -o nosuch.exe --stub stub.exe --run missing.txt -C src/dist leer 2>err.txt && fail "--run of a missing item passed"
grep -q "missing.txt" err.txt || fail "--run: $(cat err.txt)"
[ -e nosuch.exe ] && fail "--run of a missing item left an output"
# A line that climbs out of the destination is refused with the stub's own rule, also when a
# file is there to be found.
mkdir -p runnames && echo x >runnames/ok.txt
for name in ../runnames/ok.txt 'ok.txt\..\..\ok.txt'; do
  "$qp" sfx -o refused.exe --stub stub.exe --run "$name" -C runnames . 2>err.txt && fail "--run $name passed"
  grep -qF -- "--run $name: not a file name the self-extractor opens" err.txt || fail "--run $name: $(cat err.txt)"
  [ -e refused.exe ] && fail "--run $name left an output"
done

begin "bad inputs: a clear message naming the path, no file left, an existing output untouched"
echo "keep me" >kept.zip
bad() {  # bad NAME EXPECTED-TEXT SETUP...
  local name=$1 expected=$2
  shift 2
  rm -rf bad && mkdir -p bad/t && echo ok >bad/t/fine.txt
  "$@"
  "$qp" create kept.zip -q -C bad t 2>err.txt && fail "$name: passed"
  grep -q -- "$expected" err.txt || fail "$name: the message lacks '$expected': $(cat err.txt)"
  [ "$(cat kept.zip)" = "keep me" ] || fail "$name: the existing output was changed"
  ls | grep -q "kept.zip.tmp" && fail "$name: a temporary file was left"
  true
}
bad "a FIFO" "t/fifo" mkfifo bad/t/fifo
bad "a dangling link" "dangl" ln -s nowhere bad/t/dangling
bad "a looping link" "loop" ln -s ../t bad/t/loop
bad "a link out of the tree" "out of the tree" ln -s /etc/hostname bad/t/outside
bad "a device name" "CON" touch bad/t/CON
bad "aux.txt" "aux.txt" touch bad/t/aux.txt
bad "a colon" "a:b" touch bad/t/a:b
bad "a trailing dot" "dot." touch bad/t/dot.
bad "a trailing space" "space " touch "bad/t/space "
bad "a control character" "tab" touch "$(printf 'bad/t/tab\tname')"
bad "a backslash" 'back\\slash' touch 'bad/t/back\slash'
bad "two names in one case" "Readme.txt" touch bad/t/Readme.txt bad/t/README.TXT
# Unreadable inputs: root reads everything, so there they are read by nobody, in a folder
# that belongs to nobody.
reader=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  nobody_ids=(--reuid="$(id -u nobody 2>/dev/null)" --regid="$(id -g nobody 2>/dev/null)" --clear-groups)
  setpriv "${nobody_ids[@]}" "$qp" --help >/dev/null 2>&1 && reader=(setpriv "${nobody_ids[@]}")
fi
unreadable() {  # unreadable NAME EXPECTED-TEXT SETUP...
  local name=$1 expected=$2
  shift 2
  rm -rf nr && mkdir -p nr/t && echo ok >nr/t/fine.txt && echo "keep me" >nr/kept.zip
  [ ${#reader[@]} -gt 0 ] && chown -R nobody nr
  "$@"
  "${reader[@]}" "$qp" create nr/kept.zip -q -C nr t 2>err.txt && fail "$name: passed"
  grep -q -- "$expected" err.txt || fail "$name: the message lacks '$expected': $(cat err.txt)"
  [ "$(cat nr/kept.zip)" = "keep me" ] || fail "$name: the existing output was changed"
  ls nr | grep -q "kept.zip.tmp" && fail "$name: a temporary file was left"
  chmod -R u+rwX nr
}
if [ "$(id -u)" != 0 ] || [ ${#reader[@]} -gt 0 ]; then
  unreadable "an unreadable folder" "t/closed" sh -c 'mkdir nr/t/closed && chmod 000 nr/t/closed'
  unreadable "an unreadable file" "t/sealed.txt" sh -c 'echo x >nr/t/sealed.txt && chmod 000 nr/t/sealed.txt'
  unreadable "an unreadable file deep down" "t/a/b/deep.txt" \
    sh -c 'mkdir -p nr/t/a/b && echo x >nr/t/a/b/deep.txt && chmod 000 nr/t/a/b/deep.txt'
else
  echo "note: running as root without setpriv, the unreadable inputs are left out"
fi
# Every problem is listed, not only the first.
rm -rf bad && mkdir -p bad/t && touch bad/t/CON bad/t/nul.txt && mkfifo bad/t/fifo
"$qp" create kept.zip -q -C bad t 2>err.txt && fail "three problems passed"
[ "$(grep -c '^quillpack: .*bad/t/' err.txt)" = 3 ] || fail "not every problem listed: $(cat err.txt)"
# The output inside the tree is left out, not stored and not an error.
rm -rf bad && mkdir -p bad/t && echo ok >bad/t/fine.txt
"$qp" create bad/t/self.zip -q -C bad t && "$qp" create bad/t/self.zip -q -C bad t || fail "an output inside the tree failed"
python3 -c "import zipfile; assert zipfile.ZipFile('bad/t/self.zip').namelist() == ['t/', 't/fine.txt']" ||
  fail "the output stored itself"
# A file that grows while it is read (a writer appends to it the whole time).
rm -rf bad && mkdir -p bad/t && head -c 20000000 /dev/zero >bad/t/growing
( for i in $(seq 1 400); do head -c 100000 /dev/zero >>bad/t/growing; done ) &
grower=$!
QP_WORKERS=1 "$qp" create grow.zip -q --level 12 -C bad t 2>err.txt
status=$?
wait $grower
if [ $status -eq 0 ]; then
  echo "note: the file finished growing before it was read"
else
  grep -q "changed size" err.txt || fail "a growing file: $(cat err.txt)"
  [ -e grow.zip ] && fail "a growing file left an output"
fi
# Usage errors.
"$qp" create x.zip --level 13 src 2>err.txt; [ $? = 2 ] || fail "--level 13 is not a usage error"
"$qp" create x.zip -C src nosuch 2>err.txt && fail "a missing path passed"
grep -q "nosuch" err.txt || fail "a missing path: $(cat err.txt)"
"$qp" create x.zip ../etc 2>err.txt && fail "a path outside passed"
"$qp" create x.zip --password src </dev/null 2>err.txt && fail "--password without a terminal passed"
grep -q "password-file" err.txt || fail "--password without a terminal: $(cat err.txt)"
: >empty-pw.txt
"$qp" create x.zip --password-file empty-pw.txt src 2>err.txt && fail "an empty password passed"
"$qp" create x.zip --run a src 2>err.txt; [ $? = 2 ] || fail "--run is not a usage error for create"
[ -e x.zip ] && fail "a failed create left x.zip"
finish
