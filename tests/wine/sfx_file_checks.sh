#!/usr/bin/env bash
# Checks of the self-extractor's file that need no display, and no wine: the program of its
# build's kind (a 32-bit GUI program from the win32 build, a 64-bit one from win64); an import
# table that names only DLLs on Windows' KnownDLLs list (anything else could be planted
# beside a downloaded installer and loaded from there); ASLR (high-entropy on 64-bit) and
# DEP, read from the optional header of the program's kind; the manifest and the version
# resource; and the size the stub adds to every archive, with the largest contributors from
# the linker map. Usage: sfx_file_checks.sh BUILD_DIR
. "$(dirname "$0")/../lib.sh"
build=$(cd "$1" && pwd)
stub=$build/bin/sfxstub.exe
map=$build/sfxstub.map
[ -f "$stub" ] || abort "$stub not built"
# Each stub rides along with every archive made from it. (The 64-bit one is about as large as
# the 32-bit one: its longer code is made up for by unwinding tables the linker keeps compact.)
goal=$((256 * 1024))
limit=$((320 * 1024))

# The kind of program is read off the file itself, so a build that made the wrong kind fails.
pe=$(od -An -tu4 -j60 -N4 "$stub" | tr -d ' ')
magic=$(od -An -tx2 -j $((pe + 24)) -N2 "$stub" | tr -d ' ')
dll_flags=$(od -An -tu2 -j $((pe + 24 + 70)) -N2 "$stub" | tr -d ' ')
case "$(basename "$build"):$magic" in
  win32:010b)
    kind="PE32 executable (GUI) Intel 80386" objdump=i686-w64-mingw32-objdump manifest_arch=x86
    wanted_flags="DYNAMIC_BASE NX_COMPAT"
    ;;
  win64:020b)
    kind="PE32+ executable (GUI) x86-64" objdump=x86_64-w64-mingw32-objdump manifest_arch=amd64
    wanted_flags="HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT"
    ;;
  *) abort "$(basename "$build") built a program with optional header magic $magic: $(file -b "$stub")" ;;
esac
file -b "$stub" | grep -q "^$kind" || fail "not a $kind: $(file -b "$stub")"
# IMAGE_DLLCHARACTERISTICS_: HIGH_ENTROPY_VA 0x20, DYNAMIC_BASE 0x40, NX_COMPAT 0x100.
for flag in $wanted_flags; do
  case $flag in
    HIGH_ENTROPY_VA) bit=32 ;;
    DYNAMIC_BASE) bit=64 ;;
    NX_COMPAT) bit=256 ;;
  esac
  [ $((dll_flags & bit)) -ne 0 ] || fail "DLL characteristics $dll_flags lack $flag"
done
headers=$($objdump -p "$stub")
# Windows 10's KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs)
# that a GUI program may need; ntdll is always loaded from the system folder.
known="advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt normaliz
       nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32 ntdll"

echo "imported DLLs:"
while read -r dll; do
  name=$(tr 'A-Z' 'a-z' <<<"${dll%.dll}")
  name=${name%.DLL}
  echo "  $dll"
  grep -qw "$name" <<<"$known" || fail "$dll is not a KnownDLL: it would be searched for beside the program"
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
grep -qi 'DLL Name: comctl32' <<<"$headers" && fail "comctl32 must be loaded at run time, not imported"
# The stub takes no configuration from its environment: no variable is read, so no C library
# routine that reads one (getenv and its wide and secure forms) is imported.
env_imports=$(grep -Eio '\b_?w?getenv(_s)?\b|\bGetEnvironmentVariable[AW]?\b' <<<"$headers" || true)
[ -z "$env_imports" ] || fail "the stub imports what reads the environment: $(tr '\n' ' ' <<<"$env_imports")"

# The manifest: common controls 6 for the task dialog, resolution awareness, no elevation.
# (Read once into variables: grep -q ending a pipe early would fail it under pipefail.)
texts=$(strings -n 8 "$stub")
wide_texts=$(strings -el "$stub")
grep -q 'Microsoft.Windows.Common-Controls' <<<"$texts" || fail "no common-controls 6 manifest"
grep -q 'PerMonitorV2' <<<"$texts" || fail "no DPI awareness in the manifest"
grep -q 'asInvoker' <<<"$texts" || fail "no execution level: a *setup* name would ask for elevation"
# Both identities, the program's and the common controls', name the program's own processor.
expect_eq "$(grep -o 'processorArchitecture="[^"]*"' <<<"$texts" | sort -u)" "processorArchitecture=\"$manifest_arch\"" \
  "the manifest's processor"
grep -q '2021.1026' <<<"$wide_texts" || fail "no version resource"

size=$(stat -c %s "$stub")
printf '%s sfxstub.exe: %d bytes (%d KiB); goal %d KiB, limit %d KiB\n' "$(basename "$build")" "$size" $((size / 1024)) $((goal / 1024)) $((limit / 1024))
if [ "$size" -le "$goal" ]; then echo "within the goal"; else echo "note: above the goal of $((goal / 1024)) KiB"; fi
[ "$size" -le "$limit" ] || fail "the stub is larger than $((limit / 1024)) KiB"
if [ -f "$map" ]; then
  python3 "$qp_source_dir/scripts/map-sizes.py" "$map" 12
  [ "$magic" = 010b ] && echo "(the map's .eh_frame parts are counted before the unwinding tables were shrunk)"
  # The stub's threads are the system's own; the runtime's thread emulation layer must not
  # come along through some library object that still asks for it.
  if grep -q 'libwinpthread' "$map"; then
    fail "the thread emulation layer is linked in: $(grep -o 'libwinpthread[^ ]*' "$map" | sort -u | head -3 | tr '\n' ' ')"
  fi
else
  fail "no linker map at $map"
fi

finish "stub file checks"
