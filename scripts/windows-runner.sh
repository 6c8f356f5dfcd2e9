#!/usr/bin/env bash
# The one place that decides how this machine runs Windows programs, and runs them.
#
# Some machines run 64-bit user code only: there every i386 Linux program, wine's 32-bit
# loader among them, fails with "Exec format error" (status 126), and Debian's `wine` wrapper
# picks that loader whenever it is installed, so a bare `wine` fails for 64-bit programs too.
# The probe asks the 32-bit loader for its version (the i386 ELF check, no prefix needed):
#   - it starts: the win32 build is run, under the 32-bit loader, which hands 64-bit programs
#     on to wine64 by itself;
#   - it does not, but wine64's loader starts: the win64 build is run under wine64, with
#     wine64's server, and the 32-bit loader is never called;
#   - neither starts: nothing can be run, and the reason says why.
# QP_WINDOWS_RUNNER=win32|win64 forces the answer (win64 simulates a machine without 32-bit
# code on one that has it); QP_WINE32_LOADER and QP_WINE64_LOADER name other loaders.
#
# Sourced, it defines qp_windows_probe and qp_wine_prefix. Run:
#   windows-runner.sh build           prints win32, win64 or none (status 1 for none)
#   windows-runner.sh line            prints the one line that says what runs and why
#   windows-runner.sh run PROGRAM ... runs a Windows program (the builds' test emulator)
#   windows-runner.sh prefix          makes the wine prefix if it is not there yet

# Sets QP_WINDOWS_BUILD (win32, win64 or none), QP_WINE (the loader to call), QP_WINESERVER
# and QP_WINDOWS_WHY (the reason, for the line and for failures); exports the wine settings.
qp_windows_probe() {
  local wine32=${QP_WINE32_LOADER:-/usr/lib/wine/wine}
  local wine64=${QP_WINE64_LOADER:-/usr/lib/wine/wine64}
  local forced=${QP_WINDOWS_RUNNER:-}
  local status32=127 status64=127
  if [ "$forced" != win64 ]; then
    [ -e "$wine32" ] && { "$wine32" --version >/dev/null 2>&1; status32=$?; }
  fi
  [ -e "$wine64" ] && { "$wine64" --version >/dev/null 2>&1; status64=$?; }
  QP_WINDOWS_BUILD=none QP_WINE="" QP_WINESERVER=""
  case "$forced:$status32:$status64" in
    win32:0:* | :0:*)
      QP_WINDOWS_BUILD=win32 QP_WINE=$wine32
      QP_WINESERVER=$(dirname "$wine32")/wineserver
      QP_WINDOWS_WHY="this machine runs 32-bit programs"
      [ "$forced" = win32 ] && QP_WINDOWS_WHY="QP_WINDOWS_RUNNER=win32"
      ;;
    win32:*)
      QP_WINDOWS_WHY="QP_WINDOWS_RUNNER=win32, but $wine32 does not start (status $status32)"
      ;;
    *:0)
      QP_WINDOWS_BUILD=win64 QP_WINE=$wine64
      QP_WINESERVER=$(dirname "$wine64")/wineserver64
      if [ "$forced" = win64 ]; then
        QP_WINDOWS_WHY="QP_WINDOWS_RUNNER=win64"
      else
        QP_WINDOWS_WHY="this machine cannot run 32-bit programs: $wine32 exits with status $status32"
      fi
      # Without these, wine64 would start its helpers through Debian's wrapper, which picks
      # the 32-bit loader again.
      export WINELOADER=$QP_WINE WINESERVER=$QP_WINESERVER
      ;;
    *)
      QP_WINDOWS_WHY="no wine starts here: $wine32 exits with status $status32, $wine64 with status $status64"
      [ "$forced" = win64 ] && QP_WINDOWS_WHY="QP_WINDOWS_RUNNER=win64, but $wine64 does not start (status $status64)"
      ;;
  esac
  # Quiet, no offers to install Mono or Gecko, and a crash ends the program with an error
  # status instead of waiting in wine's debugger. The prefix is the project's own, one per
  # kind of wine: a prefix made by wine64 alone has no 32-bit side.
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}
  if [ "$QP_WINDOWS_BUILD" = win64 ]; then
    export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-quillpack64}
  else
    export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-quillpack}
  fi
  [ "$QP_WINDOWS_BUILD" != none ]
}

# Makes the prefix once; tests that start side by side wait for the one that makes it.
qp_wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || "$QP_WINE" wineboot -i >/dev/null 2>&1
    if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
      # No window manager on the virtual displays: wine draws the frames itself, so that
      # screenshots show the windows as they are; and it leaves the windows unmanaged, or
      # every window closed would wait two seconds for a window manager to withdraw it.
      "$QP_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
      "$QP_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      "$QP_WINESERVER" -w 2>/dev/null
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/system.reg" ]
}

# The optional header's magic of a PE program, in hex: 010b for 32-bit, 020b for 64-bit.
qp_pe_magic() {  # PROGRAM
  od -An -tx2 -j "$(( $(od -An -tu4 -j60 -N4 "$1") + 24 ))" -N2 "$1" | tr -d ' '
}

# Whether the probed wine can start PROGRAM: a 32-bit program where only wine64 runs is
# refused here, with the reason, rather than handed to wine64, which would start the 32-bit
# loader for it and fail with "Exec format error".
qp_check_windows_program() {  # PROGRAM
  if [ "$QP_WINDOWS_BUILD" = win64 ] && [ -f "$1" ] && [ "$(qp_pe_magic "$1")" = 010b ]; then
    echo "windows-runner: $1 is a 32-bit program, and $QP_WINDOWS_WHY" >&2
    return 126
  fi
}
# For the benchmarks of the self-extractor: checks that BUILD holds the PROGRAMS, and makes the
# prefix; without a display, the caller re-runs itself under a virtual one (status 2 tells it).
qp_bench_ready() {  # BUILD PROGRAM...
  local build=$1 program
  shift
  for program in "$@"; do
    [ -e "$build/$program" ] || { echo "build the $(basename "$build") preset first ($*)" >&2; return 1; }
  done
  [ -n "${DISPLAY:-}" ] || return 2
  qp_wine_prefix && qp_check_windows_program "$build/bin/sfxstub.exe"
}
# Runs a Windows program (or one of wine's own, such as cmd or reg) under the probed wine.
qp_run_windows() {  # PROGRAM ARG...
  qp_check_windows_program "$1" || return
  "$QP_WINE" "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  command=${1:-}
  shift || true
  qp_windows_probe
  probed=$?
  case "$command" in
    build)
      echo "$QP_WINDOWS_BUILD"
      exit $probed
      ;;
    line)
      case "$QP_WINDOWS_BUILD" in
        win32) echo "Windows tests: win32 under $(basename "$QP_WINE") ($QP_WINDOWS_WHY)" ;;
        win64) echo "Windows tests: win64 under $(basename "$QP_WINE") ($QP_WINDOWS_WHY; win32 built and checked without running)" ;;
        *) echo "Windows tests: none can run ($QP_WINDOWS_WHY)" ;;
      esac
      exit $probed
      ;;
    run)
      [ $probed -eq 0 ] || { echo "windows-runner: $QP_WINDOWS_WHY" >&2; exit 1; }
      qp_wine_prefix || { echo "windows-runner: cannot make the wine prefix $WINEPREFIX" >&2; exit 1; }
      qp_check_windows_program "$1" || exit
      exec "$QP_WINE" "$@"
      ;;
    prefix)
      [ $probed -eq 0 ] || { echo "windows-runner: $QP_WINDOWS_WHY" >&2; exit 1; }
      qp_wine_prefix || { echo "windows-runner: cannot make the wine prefix $WINEPREFIX" >&2; exit 1; }
      ;;
    *)
      sed -n '/^# Sourced/,/^#   windows-runner.sh prefix/p' "$0" | sed 's/^# \{0,1\}//' >&2
      exit 2
      ;;
  esac
fi
