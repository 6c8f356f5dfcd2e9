#!/usr/bin/env bash
# A self-extractor made in one step by the Windows tool (`quillpack.exe sfx -o`, which finds
# the stub beside itself), run under wine: pressed, it extracts exactly the tree (German and
# Japanese names, an empty folder, sizes, times, the read-only and hidden attributes) and opens what
# --run named. Usage: sfx_create.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/../lib.sh"
with_display "$0" "$@"
build=$(cd "$1" && pwd)
bin=$build/bin
windows_programs "$bin"
[ -x "$bin/quillpack.exe" ] && [ -x "$bin/sfxstub.exe" ] || abort "no quillpack.exe or sfxstub.exe in $bin"

sample=$work/sample
mkdir -p "$sample/Grüße/日本語" "$sample/leer" "$work/out"
echo "Hallo Welt" >"$sample/Grüße/Übersicht.txt"
echo "こんにちは" >"$sample/Grüße/日本語/ファイル.txt"
head -c 3000000 /dev/urandom | base64 >"$sample/daten.txt"
echo "locked" >"$sample/nur-lesen.txt" && chmod a-w "$sample/nur-lesen.txt"
echo "hidden" >"$sample/versteckt.txt"
# Wine keeps the hidden attribute of a name without a leading dot in an extended attribute.
wine_run cmd /c attrib +h "$(winpath "$sample/versteckt.txt")" >/dev/null 2>&1
wine_run cmd /c attrib "$(winpath "$sample/versteckt.txt")" 2>/dev/null | grep -q "H " ||
  skip "this file system keeps no hidden attribute for wine"
printf '@echo off\r\necho launched> "%%~dp0launched.txt"\r\n' >"$sample/run.bat"
touch -d '2021-10-26 12:34:56' "$sample/Grüße/Übersicht.txt"
touch -d '1999-12-31 23:59:58' "$sample/daten.txt"

begin "sfx -o by the Windows tool"
made=$(wine_bounded "$bin/quillpack.exe" sfx -o "$(winpath "$work/out/demo.exe")" --run run.bat \
       -C "$(winpath "$sample")" . 2>&1) || abort "quillpack.exe sfx -o failed: $made"
echo "$made" | grep -q "starts with its window" || fail "no line on how it starts: $made"
echo "$made" | grep -q "opens run.bat" || fail "no line on what it opens: $made"
unzip -t "$work/out/demo.exe" >"$work/unzip.txt" 2>&1 || fail "unzip -t: $(cat "$work/unzip.txt")"

begin "the stub extracts the tree and opens run.bat"
start_stub "$work/out/demo.exe"
uia timeout=60 window=TForm1 click=glb_extract timeout=120 gone >/dev/null || fail "the window did not end after the run"
while IFS= read -r rel; do
  src="$sample/$rel" dst="$work/out/$rel"
  if [ ! -f "$dst" ]; then fail "missing $rel"; continue; fi
  cmp -s "$src" "$dst" || fail "content of $rel differs"
  diff=$(( $(stat -c %Y "$dst") - $(stat -c %Y "$src") ))
  [ "$diff" -le 2 ] && [ "$diff" -ge -2 ] || fail "time of $rel off by ${diff}s"
done < <(cd "$sample" && find . -type f | sed 's|^\./||' | sort)
[ -d "$work/out/leer" ] || fail "the empty folder is missing"
[ -w "$work/out/nur-lesen.txt" ] && [ "$(id -u)" != 0 ] && fail "the read-only file is writable"
[ "$(stat -c %A "$work/out/nur-lesen.txt" | cut -c3)" = "-" ] || fail "the read-only attribute was lost: $(stat -c %A "$work/out/nur-lesen.txt")"
attributes() { wine_run cmd /c attrib "$(winpath "$1")" 2>/dev/null | tr -d '\r' | cut -c1-12; }
case "$(attributes "$work/out/versteckt.txt")" in *H*) ;; *) fail "the hidden attribute was lost" ;; esac
case "$(attributes "$work/out/daten.txt")" in *H* | *R*) fail "daten.txt became hidden or read-only" ;; esac
for i in $(seq 200); do [ -e "$work/out/launched.txt" ] && break; sleep 0.1; done
[ -e "$work/out/launched.txt" ] || fail "start.ini's run.bat was not opened"
finish
