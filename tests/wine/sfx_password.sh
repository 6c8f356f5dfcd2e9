#!/usr/bin/env bash
# The self-extractor's own password dialog under wine on a virtual display, driven by the
# UI-automation helper: an archive encrypted by Info-ZIP zip appended to the stub asks
# "Password for ..." with a masked edit; a wrong password asks again, the right one extracts
# the item's bytes, and Cancel skips the item without writing anything; an AES-256 item
# from 7-Zip opens the same way, and so does an item our writer encrypted with a password
# beyond ASCII.
# Screenshot: BUILD/screenshots/password-dialog.png. Usage: sfx_password.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/../lib.sh"
with_display "$0" "$@"
need zip
build=$(cd "$1" && pwd)
bin=$build/bin
windows_programs "$bin"

mkdir -p "$work/src" "$work/right" "$work/cancel"
echo "streng geheim" >"$work/src/secret.txt"
(cd "$work/src" && zip -q -P richtig "$work/enc.zip" secret.txt) || abort "zip -P"
cat "$bin/sfxstub.exe" "$work/enc.zip" >"$work/right/enc.exe"
cp "$work/right/enc.exe" "$work/cancel/enc.exe"

# run_stub FOLDER EXE: starts a self-extractor from its folder and presses its extract button.
run_stub() {
  start_stub "$1/$2"
  uia timeout=60 window=TForm1 click=glb_extract >/dev/null || abort "no window ($1/$2)"
}
# answer TITLE PASSWORD: types the password into the dialog and presses OK.
answer() {
  uia timeout=30 dialog="$1" settext="#10=$2" >/dev/null || fail "no dialog '$1' to answer $2"
  uia dialog="$1" click=OK >/dev/null || fail "no OK button"
}
# run_ends WHEN: the window goes and the program ends.
run_ends() {
  uia timeout=60 absent=TForm1 >/dev/null || abort "the window did not end $1"
  wait "${stub_pids[-1]}"
}

# A wrong password, then the right one.
title='Password for "secret.txt"'
run_stub "$work/right" enc.exe
uia timeout=30 dialog="$title" settext='#10=falsch' >/dev/null || fail "no password dialog"
shot password-dialog
uia dialog="$title" click=OK >/dev/null || fail "no OK button"
answer "$title" richtig
run_ends "after the right password"
[ "$(cat "$work/right/secret.txt" 2>/dev/null)" = "streng geheim" ] || fail "the item's bytes were not extracted"

# Cancel skips the item: nothing written, no error box, the run ends.
run_stub "$work/cancel" enc.exe
uia timeout=30 dialog="$title" click=Cancel >/dev/null || fail "no Cancel button"
run_ends "after Cancel"
[ ! -e "$work/cancel/secret.txt" ] || fail "a skipped item left a file"

# AES-256 from 7-Zip: the key derivation and the hashes run inside the window's handlers and
# on the decrypting thread, both on stacks Windows aligns to 4 bytes only.
if command -v 7z >/dev/null; then
  mkdir -p "$work/aes"
  # Large enough to be decrypted ahead on the second thread.
  head -c 6000000 /dev/urandom >"$work/src/large.bin"
  (cd "$work/src" && 7z a -tzip -mem=AES256 -prichtig "$work/aes.zip" secret.txt large.bin >/dev/null) ||
    abort "7z -mem=AES256"
  cat "$bin/sfxstub.exe" "$work/aes.zip" >"$work/aes/aes.exe"
  first=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist()[0])' "$work/aes.zip")
  run_stub "$work/aes" aes.exe
  answer "Password for \"$first\"" richtig
  run_ends "after the right AES password"
  [ "$(cat "$work/aes/secret.txt" 2>/dev/null)" = "streng geheim" ] || fail "the AES item's bytes were not extracted"
  cmp -s "$work/src/large.bin" "$work/aes/large.bin" || fail "the large AES item's bytes differ"
else
  echo "note: no 7z, the AES case is left out"
fi

# A password beyond ASCII: our writer derives the AES key from its UTF-8 bytes, while the
# dialog hands over the ANSI code page's; the same word typed into the dialog opens the item.
mkdir -p "$work/umlaut"
printf 'Grüße\n' >"$work/umlaut.pw"
wine_run "$bin/quillpack.exe" sfx -o "$(winpath "$work/umlaut/umlaut.exe")" --password-file "$(winpath "$work/umlaut.pw")" \
  -C "$(winpath "$work/src")" secret.txt </dev/null >/dev/null 2>&1 || abort "quillpack.exe sfx -o --password-file"
run_stub "$work/umlaut" umlaut.exe
answer "$title" "Grüße"
run_ends "after the password with umlauts"
[ "$(cat "$work/umlaut/secret.txt" 2>/dev/null)" = "streng geheim" ] || fail "the password with umlauts did not open the item"
finish
