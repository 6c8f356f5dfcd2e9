#!/usr/bin/env bash
# The publisher's icon and version strings on a self-extractor made by the Windows tool
# (`quillpack.exe sfx -o --icon --version`): read back by an independent reader (pefile), then
# read by Windows itself (the version information and the icon images the system picks at
# four sizes, through the UI-automation helper), then signed, the signature verified, and the
# signed program started under wine: it extracts the tree. Runs for the stub of its build, so the win32 and win64 suites cover both kinds of
# program. Usage: sfx_brand.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/../lib.sh"
with_display "$0" "$@"
build=$(cd "$1" && pwd)
bin=$build/bin
need convert osslsigncode openssl
/usr/bin/python3 -c 'import pefile' 2>/dev/null || skip "no python3-pefile"
windows_programs "$bin"
[ -x "$bin/quillpack.exe" ] && [ -x "$bin/sfxstub.exe" ] || abort "no quillpack.exe or sfxstub.exe in $bin"

sample=$work/sample
mkdir -p "$sample/docs" "$work/out"
echo "Hallo Welt" >"$sample/liesmich.txt"
seq 1 20000 >"$sample/docs/zahlen.txt"
touch -d '2021-10-26 12:34:56' "$sample/liesmich.txt" "$sample/docs/zahlen.txt"
# Four sizes: 256 stored as PNG (ImageMagick does so for that size), the smaller ones as bitmaps.
# The PNG as icons have it, 8-bit RGBA (a gradient would otherwise come out with 16-bit
# channels, which Windows does not draw as an icon).
convert -size 256x256 gradient:navy-gold -depth 8 -alpha on -define png:color-type=6 \
  -define icon:auto-resize=256,48,32,16 "$work/app.ico" ||
  abort "convert made no icon"

begin "branded by the Windows tool"
versions=(FileVersion=3.1.4.1 ProductVersion=3.1 "CompanyName=Beispiel & Söhne GmbH" "ProductName=Werkzeugkasten"
          "FileDescription=Werkzeugkasten – Installation" "LegalCopyright=© 2026 Beispiel" OriginalFilename=setup.exe
          InternalName=werkzeug "Comments=Mit 日本語 im Kommentar")
args=()
for v in "${versions[@]}"; do args+=(--version "$v"); done
made=$(wine_bounded "$bin/quillpack.exe" sfx -o "$(winpath "$work/out/brand.exe")" --icon "$(winpath "$work/app.ico")" \
       "${args[@]}" -C "$(winpath "$sample")" . 2>&1) || abort "quillpack.exe sfx -o --icon failed: $made"
/usr/bin/python3 "$qp_source_dir/tests/support/brand_check.py" "$bin/sfxstub.exe" "$work/out/brand.exe" "$work/app.ico" \
  "${versions[@]}" || fail "the resources do not read back as given"
unzip -t "$work/out/brand.exe" >"$work/unzip.txt" 2>&1 || fail "unzip -t: $(cat "$work/unzip.txt")"

begin "what Windows reads of it"
seen=$(uia resources="$(winpath "$work/out/brand.exe")") || fail "the helper could not read the resources"
for v in "${versions[@]}"; do
  grep -qxF "version|${v%%=*}|${v#*=}" <<<"$seen" || fail "Windows does not read ${v%%=*} as '${v#*=}': $(grep "|${v%%=*}|" <<<"$seen")"
done
grep -qx "fixed|3.1.4.1" <<<"$seen" || fail "the numeric file version: $(grep fixed <<<"$seen")"
for size in 16 32 48 256; do
  grep -qx "icon|$size|$size" <<<"$seen" || fail "no $size-pixel icon: $(grep "icon|$size|" <<<"$seen")"
done

begin "signed, verified, started"
mkdir -p "$work/signed"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=quillpack brand test" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || abort "openssl made no certificate"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Werkzeugkasten" \
  -in "$work/out/brand.exe" -out "$work/signed/brand.exe" >/dev/null || fail "signing failed"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/brand.exe" >"$work/verify.txt" 2>&1 ||
  fail "the signature does not verify: $(tail -5 "$work/verify.txt")"
start_stub "$work/signed/brand.exe"
uia timeout=60 window=TForm1 click=glb_extract timeout=120 gone >/dev/null || fail "the signed program's run did not end"
while IFS= read -r rel; do
  [ -f "$work/signed/$rel" ] || { fail "missing $rel"; continue; }
  cmp -s "$sample/$rel" "$work/signed/$rel" || fail "content of $rel differs"
done < <(cd "$sample" && find . -type f | sed 's|^\./||' | sort)
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/brand.exe" >/dev/null 2>&1 ||
  fail "the signature no longer verifies after the run"
finish "branded self-extractor"
