#!/usr/bin/env bash
# `quillpack sfx -o --icon FILE.ico --version KEY=VALUE`: for each stub the Windows builds made
# (32-bit and 64-bit), the branded self-extractor read back by independent readers (pefile:
# icon images and group, version strings and numbers, every other resource and section as the
# stub had them, image size and the whole file's checksum; wrestool: the icon group), the same
# bytes on a second run, an archive that tests, a signature that verifies and an archive still
# read behind it. Refused before anything is written, an existing output untouched: a damaged,
# oversized or foreign icon file, unknown keys and malformed values, a stub with an archive
# already behind it. Usage: sfx_brand.sh BIN SOURCE_DIR
. "$(dirname "$0")/../lib.sh"
bin=$1
source_dir=$2
need convert wrestool osslsigncode openssl unzip
/usr/bin/python3 -c 'import pefile' 2>/dev/null || skip "no python3-pefile"
stubs=()
for kind in win32 win64; do
  [ -f "$source_dir/build/$kind/bin/sfxstub.exe" ] && stubs+=("$source_dir/build/$kind/bin/sfxstub.exe")
done
[ ${#stubs[@]} -gt 0 ] || skip "no Windows build has made sfxstub.exe"
export SOURCE_DATE_EPOCH=1700000000

mkdir -p "$work/src/docs"
echo "Hallo Welt" >"$work/src/liesmich.txt"
seq 1 5000 >"$work/src/docs/zahlen.txt"
# Five sizes: 256 as PNG, the rest as bitmaps; and a PNG-only icon of 64 (ImageMagick writes
# PNG entries for sizes of 256 only, so the 64 is made a PNG here).
convert -size 256x256 gradient:red-blue -depth 8 -alpha on -define png:color-type=6 \
  -define icon:auto-resize=256,64,48,32,16 "$work/app.ico" || abort "no icon"
convert -size 64x64 gradient:green-white -depth 8 -alpha on -define png:color-type=6 "$work/small.png" || abort "no png"
python3 - "$work" <<'PY' || abort "making the PNG icon"
import struct, sys
png = open(sys.argv[1] + "/small.png", "rb").read()
open(sys.argv[1] + "/png.ico", "wb").write(struct.pack("<HHHBBBBHHII", 0, 1, 1, 64, 64, 0, 0, 1, 32, len(png), 22) + png)
PY
versions=(FileVersion=2.7.1.8 ProductVersion=2.7 "CompanyName=Müller & Söhne" "ProductName=Werkzeug" "FileDescription=Installer"
          "LegalCopyright=© 2026" OriginalFilename=werkzeug.exe InternalName=werkzeug "Comments=日本語")
vargs=()
for v in "${versions[@]}"; do vargs+=(--version "$v"); done
check() {  # STUB OUTPUT ICO|- KEY=VALUE...
  /usr/bin/python3 "$source_dir/tests/support/brand_check.py" "$@" >"$work/check.txt" 2>&1 ||
    fail "read back: $(grep FAULT "$work/check.txt" | head -5)"
}

for stub in "${stubs[@]}"; do
  kind=$(basename "$(dirname "$(dirname "$stub")")")
  out=$work/$kind
  mkdir -p "$out"
  begin "$kind: icon and every version string"
  "$bin/quillpack" sfx -o "$out/brand.exe" -q --stub "$stub" --icon "$work/app.ico" "${vargs[@]}" -C "$work/src" . ||
    abort "sfx -o with --icon and --version failed"
  check "$stub" "$out/brand.exe" "$work/app.ico" "${versions[@]}"
  wrestool -x --type=group_icon "$out/brand.exe" >"$out/back.ico" || fail "wrestool found no icon group"
  cmp -s -n "$(stat -c %s "$work/app.ico")" "$out/back.ico" "$work/app.ico" || fail "wrestool's icon differs from the file"
  unzip -tq "$out/brand.exe" >/dev/null 2>&1 || fail "unzip -t failed"
  "$bin/quillpack" sfx -o "$out/again.exe" -q --stub "$stub" --icon "$work/app.ico" "${vargs[@]}" -C "$work/src" .
  cmp -s "$out/brand.exe" "$out/again.exe" || fail "a second run gave other bytes"

  begin "$kind: a PNG-only icon, and version strings alone"
  "$bin/quillpack" sfx -o "$out/png.exe" -q --stub "$stub" --icon "$work/png.ico" -C "$work/src" . || fail "PNG icon refused"
  check "$stub" "$out/png.exe" "$work/png.ico"
  "$bin/quillpack" sfx -o "$out/strings.exe" -q --stub "$stub" --version "ProductVersion=3.0 beta" -C "$work/src" . ||
    fail "version strings alone refused"
  check "$stub" "$out/strings.exe" - "ProductVersion=3.0 beta"

  begin "$kind: signed after branding"
  [ -f "$work/cert.pem" ] || openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=quillpack brand test" \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || abort "openssl made no certificate"
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n Werkzeug -in "$out/brand.exe" -out "$out/signed.exe" \
    >/dev/null || fail "signing failed"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$out/signed.exe" >/dev/null 2>&1 || fail "the signature does not verify"
  "$bin/quillpack" test "$out/signed.exe" >/dev/null || fail "the signed program's archive does not test"
done

stub=${stubs[0]}
begin "refused before anything is written"
echo "keep me" >"$work/kept.exe"
refused() {  # WHAT EXPECTED-TEXT ARGS...
  local what=$1 text=$2
  shift 2
  "$bin/quillpack" sfx -o "$work/kept.exe" -q --stub "$stub" "$@" -C "$work/src" . 2>"$work/err.txt"
  local status=$?
  [ $status -ne 0 ] || fail "$what: accepted"
  grep -qF -- "$text" "$work/err.txt" || fail "$what: the message '$(cat "$work/err.txt")' does not say '$text'"
  [ "$(cat "$work/kept.exe")" = "keep me" ] || fail "$what: the existing output was changed"
  ls "$work"/kept.exe.tmp-* >/dev/null 2>&1 && fail "$what: a temporary file was left"
}
head -c 3000 "$work/app.ico" >"$work/cut.ico"
refused "a cut-off icon" "lies outside the file" --icon "$work/cut.ico"
python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[6+16+12:6+16+16]=bytes(4); open(sys.argv[2],'wb').write(d)" \
  "$work/app.ico" "$work/zero.ico"
refused "an image over the directory" "lies outside the file" --icon "$work/zero.ico"
{ cat "$work/app.ico"; head -c $((5 * 1024 * 1024)) /dev/zero; } >"$work/huge.ico"
refused "an oversized icon" "more than 4 MiB" --icon "$work/huge.ico"
refused "a PNG passed as an icon" "not an icon file" --icon "$work/small.png"
refused "a missing icon" "cannot open the icon file" --icon "$work/none.ico"
refused "an unknown key" "unknown key" --version Publisher=X
refused "no value" "KEY=VALUE expected" --version CompanyName
refused "a key twice" "given twice" --version CompanyName=A --version CompanyName=B
refused "an impossible version" "1 to 4 numbers of 0 to 65535" --version FileVersion=1.2.3.70000
refused "five numbers" "1 to 4 numbers" --version ProductVersion=1.2.3.4.5
refused "a stub with an archive behind it" "behind its program image" --stub "$work/$kind/brand.exe" --version Comments=x
"$bin/quillpack" create "$work/plain.zip" -q --version Comments=x "$work/src" 2>"$work/err.txt" && fail "create took --version"
grep -q "belongs to sfx" "$work/err.txt" || fail "create --version: $(cat "$work/err.txt")"
finish "branded self-extractors"
