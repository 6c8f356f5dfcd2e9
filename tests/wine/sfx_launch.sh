#!/usr/bin/env bash
# End-to-end tests of the follow-up launch, the real self-extractor under wine on a virtual
# display: the archive's own start.ini opens its own file (normal and setup mode), while a
# start.ini left in the destination by an earlier extraction, one planted in the temporary
# folder, a line that climbs out of the destination, an item that failed, and a run the user
# aborted open nothing; where the archive asked for a launch, a German warning says why.
# Screenshots go to BUILD/screenshots. Usage: sfx_launch.sh BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/../lib.sh"
with_display "$0" "$@"
build=$(cd "$1" && pwd)
bin=$build/bin
windows_programs "$bin"

# A batch file that leaves NAME-launched.txt beside itself when it runs.
marker_bat() {  # PATH NAME
  printf '@echo off\r\necho launched> "%%~dp0%s-launched.txt"\r\n' "$2" >"$1"
}
# The stub with the contents of FOLDER zipped behind it.
make_stub() {  # EXE FOLDER
  rm -f "$work/payload.zip"
  (cd "$2" && zip -q -r "$work/payload.zip" .) && cat "$bin/sfxstub.exe" "$work/payload.zip" >"$1"
}
launched() {  # MARKER: appears within 20 seconds
  local i
  for i in $(seq 200); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
not_launched() {  # MARKER WHAT: the shell starts a batch file within a second or two
  sleep 3
  [ ! -e "$1" ] || fail "$2 was launched"
}
# Setup mode with a temporary folder of the test's own (other runs share the prefix's).
start_setup() {  # EXE TEMP
  local temp_win
  temp_win=$(winpath "$2")
  (cd "$(dirname "$1")" && wine_run cmd /c "set TEMP=$temp_win&& set TMP=$temp_win&& $(basename "$1")") &
  stub_pids+=($!)
}
# The warning box: its text (all lines) for checks, a screenshot, then OK.
warning_box() {  # SHOT
  local box
  box=$(uia timeout=60 dialog=Warnung dump) || { fail "no warning box"; return; }
  shot "$1" >&2
  uia dialog=Warnung click=OK >/dev/null || fail "no OK button in the warning box"
  echo "$box"
}
# start.ini naming LINE, run.bat, an item whose CRC-32 does not match, and one after it.
damaged_zip() {  # ZIP LINE
  python3 - "$1" "$2" <<'PY' || abort "making $1"
import sys, zipfile
path, line = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    z.writestr("start.ini", line + "\r\n")
    z.writestr("run.bat", '@echo off\r\necho launched> "%~dp0run-launched.txt"\r\n')
    z.writestr("damaged.bin", b"intact bytes" * 10)
    z.writestr("after.txt", "written")
with zipfile.ZipFile(path) as z:
    info = z.getinfo("damaged.bin")
    data_at = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
data = bytearray(open(path, "rb").read())
data[data_at + 5] ^= 0xFF
open(path, "wb").write(data)
PY
}
press_extract() {  # [uia steps after the press]
  uia timeout=60 window=TForm1 click=glb_extract "$@" >/dev/null
}

begin "control: the archive's start.ini opens its own file"
mkdir -p "$work/own-src" "$work/own"
marker_bat "$work/own-src/run.bat" run
printf 'run.bat\r\n' >"$work/own-src/start.ini"
echo "Hallo" >"$work/own-src/readme.txt"
make_stub "$work/own/own.exe" "$work/own-src"
start_stub "$work/own/own.exe"
press_extract timeout=60 gone || fail "the window did not end after the run"
launched "$work/own/run-launched.txt" || fail "start.ini's run.bat was not launched"

begin "control: setup mode opens the archive's file over a planted one"
mkdir -p "$work/setup-own/temp"
cp "$work/own/own.exe" "$work/setup-own/mysetup.exe"
printf 'planted.bat\r\n' >"$work/setup-own/temp/start.ini"
marker_bat "$work/setup-own/temp/planted.bat" planted
start_setup "$work/setup-own/mysetup.exe" "$work/setup-own/temp"
uia timeout=60 window=TForm1 click=glb_extract timeout=60 gone >/dev/null || fail "setup run did not end"
launched "$work/setup-own/temp/run-launched.txt" || fail "setup's run.bat was not launched"
[ ! -e "$work/setup-own/temp/planted-launched.txt" ] || fail "the planted batch file was launched"

begin "a leftover start.ini of an earlier extraction is not followed"
mkdir -p "$work/plain-src" "$work/leftover"
echo "no start.ini in here" >"$work/plain-src/readme.txt"
make_stub "$work/leftover/plain.exe" "$work/plain-src"
printf 'old.bat\r\n' >"$work/leftover/start.ini"
marker_bat "$work/leftover/old.bat" old
start_stub "$work/leftover/plain.exe"
press_extract timeout=60 gone || fail "the window did not end after the run (a box?)"
expect_eq "$(cat "$work/leftover/readme.txt" 2>/dev/null)" "no start.ini in here" "extracted"
not_launched "$work/leftover/old-launched.txt" "the leftover old.bat"

begin "setup mode: a start.ini planted in the temporary folder is not followed"
mkdir -p "$work/planted/temp"
cp "$work/leftover/plain.exe" "$work/planted/Setup.exe"
printf 'planted.bat\r\n' >"$work/planted/temp/start.ini"
marker_bat "$work/planted/temp/planted.bat" planted
start_setup "$work/planted/Setup.exe" "$work/planted/temp"
uia timeout=60 window=TForm1 click=glb_extract timeout=60 gone >/dev/null || fail "setup run did not end (a box?)"
launched "$work/planted/temp/readme.txt" || fail "nothing extracted into the temporary folder"
not_launched "$work/planted/temp/planted-launched.txt" "the planted batch file"

begin "a start.ini line that climbs out of the destination"
mkdir -p "$work/climb-src" "$work/climb/dest"
printf '..\\outside.bat\r\n' >"$work/climb-src/start.ini"
echo "payload" >"$work/climb-src/payload.txt"
marker_bat "$work/climb/outside.bat" outside
make_stub "$work/climb/dest/climb.exe" "$work/climb-src"
start_stub "$work/climb/dest/climb.exe"
press_extract || fail "no window"
box=$(warning_box warning-climbing-line)
grep -qF '„..\outside.bat“, keine Datei im Zielordner.' <<<"$box" || fail "warning text: $box"
grep -qF 'Sie wird zur Sicherheit nicht gestartet.' <<<"$box" || fail "warning text: $box"
uia timeout=60 absent=TForm1 >/dev/null || fail "the window did not end after the warning"
not_launched "$work/climb/outside-launched.txt" "outside.bat"

begin "Abort in the failure question: no launch"
mkdir -p "$work/abort"
damaged_zip "$work/abort.zip" run.bat
cat "$bin/sfxstub.exe" "$work/abort.zip" >"$work/abort/abort.exe"
start_stub "$work/abort/abort.exe"
press_extract || fail "no window"
uia timeout=60 dialog=Bestätigen click='&Abbrechen' >/dev/null || fail "no failure question with Abort"
box=$(warning_box warning-aborted-run)
grep -qF 'Das Entpacken wurde abgebrochen.' <<<"$box" || fail "warning text: $box"
grep -qF 'Die Datei, die start.ini nennt, wird deshalb nicht gestartet.' <<<"$box" || fail "warning text: $box"
uia timeout=60 absent=TForm1 >/dev/null || fail "the window did not end after the warning"
[ ! -e "$work/abort/after.txt" ] || fail "items after the abort were extracted"
not_launched "$work/abort/run-launched.txt" "run.bat after Abort"

begin "Ignore in the failure question: the launch goes on"
mkdir -p "$work/ignore"
cp "$work/abort/abort.exe" "$work/ignore/ignore.exe"
start_stub "$work/ignore/ignore.exe"
press_extract || fail "no window"
uia timeout=60 dialog=Bestätigen click='&Ignorieren' >/dev/null || fail "no failure question with Ignore"
uia timeout=60 absent=TForm1 >/dev/null || fail "the window did not end after Ignore"
expect_eq "$(cat "$work/ignore/after.txt" 2>/dev/null)" "written" "items after the ignored one"
launched "$work/ignore/run-launched.txt" || fail "run.bat was not launched after Ignore"

begin "the named file failed: its older copy is not launched"
mkdir -p "$work/failed"
damaged_zip "$work/failed.zip" damaged.bin
echo "older copy" >"$work/failed/damaged.bin"
cat "$bin/sfxstub.exe" "$work/failed.zip" >"$work/failed/failed.exe"
start_stub "$work/failed/failed.exe"
uia timeout=60 window=TForm1 click=cboverwrite click=glb_extract >/dev/null || fail "no window"
uia timeout=60 dialog=Bestätigen click='&Ignorieren' >/dev/null || fail "no failure question"
box=$(warning_box warning-failed-item)
grep -qF '„damaged.bin“ konnte nicht entpackt werden.' <<<"$box" || fail "warning text: $box"
uia timeout=60 absent=TForm1 >/dev/null || fail "the window did not end after the warning"
expect_eq "$(cat "$work/failed/damaged.bin")" "older copy" "the older copy stays"

echo
finish "all follow-up launch checks passed; screenshots in $shots"
