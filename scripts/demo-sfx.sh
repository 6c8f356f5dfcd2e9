#!/usr/bin/env bash
# The self-extractor demo of the main job: makes demo.exe (the stub with a ZIP of a sample
# folder, written by Info-ZIP zip, with a start.ini) and demo-setup.exe (the same file under a
# setup name), runs demo.exe under wine on the display in DISPLAY, presses its extract button
# through the tests' UI-automation helper, shows the extracted tree and saves a screenshot.
# Expects a Windows build that this machine's wine runs (sfxstub.exe, uia.exe; see
# scripts/windows-runner.sh). With --make-only it makes the two files and runs nothing (the
# 32-bit ones on a machine whose wine runs 64-bit programs only).
# Usage: demo-sfx.sh [--make-only] BUILD_DIR
set -euo pipefail
make_only=0
[ "${1:-}" = --make-only ] && { make_only=1; shift; }
build=$(cd "$1" && pwd)
bin=$build/bin
demo=$build/demo
shots=$build/screenshots
export LC_ALL=C.UTF-8

rm -rf "$demo"
mkdir -p "$demo/sample/docs" "$demo/run" "$shots"
printf 'Hallo Welt!\r\nDieses Archiv hat sich selbst entpackt.\r\n' > "$demo/sample/liesmich.txt"
seq 1 20000 > "$demo/sample/docs/numbers.txt"
# start.ini names the file to open afterwards: on Windows the text opens in the editor (a
# prefix without a .txt association, as wine's may be, opens nothing).
printf 'liesmich.txt\r\n' > "$demo/sample/start.ini"
(cd "$demo/sample" && zip -q -r ../demo.zip .)
cat "$bin/sfxstub.exe" "$demo/demo.zip" > "$demo/demo.exe"
cp "$demo/demo.exe" "$demo/demo-setup.exe"
[ $make_only = 1 ] && exit 0

. "$(dirname "$0")/windows-runner.sh"
qp_windows_probe || { echo "demo-sfx: $QP_WINDOWS_WHY" >&2; exit 1; }
qp_wine_prefix
uia() { qp_run_windows "$bin/uia.exe" "$@" | tr -d '\r'; }

cp "$demo/demo.exe" "$demo/run/demo.exe"
qp_check_windows_program "$demo/run/demo.exe"
(cd "$demo/run" && exec "$QP_WINE" demo.exe) &
stub=$!
uia timeout=60 window=TForm1 print=edPath print=glb_extract
import -window root "$shots/demo-window.png"
echo "Pressing the extract button"
uia window=TForm1 click=glb_extract timeout=60 gone
wait "$stub" || true
# The wine server goes before the display does, so it has nothing to say about a lost display.
"$QP_WINESERVER" -w 2>/dev/null || true
echo "Extracted tree:"
(cd "$demo/run" && find . -path ./demo.exe -prune -o -print | sort)
echo "Screenshot of the window: $shots/demo-window.png"
