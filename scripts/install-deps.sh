#!/usr/bin/env bash
# Installs every package the build, the tests and the benchmarks need on Debian 12.
# Safe to run again: packages already present are left alone.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

want=(build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev libisal-dev googletest libgtest-dev
      clang libclang-rt-14-dev libssl-dev
      mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix g++-mingw-w64-i686-win32 libz-mingw-w64-dev
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 nasm
      zip unzip p7zip-full libarchive-tools python3 python3-pefile icoutils xvfb xauth bc time imagemagick osslsigncode
      fonts-liberation linux-perf strace)
# wine64 runs the 64-bit programs everywhere; wine32 the 32-bit ones, where the machine runs
# 32-bit code at all (scripts/windows-runner.sh decides which is used).
wine_pkgs=(wine wine64 wine32:i386)

missing=()
for p in "${want[@]}" "${wine_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  # A mirror caught mid-sync fails the index download now and then: try again before giving
  # up, and go on with the indexes that did arrive.
  for attempt in 1 2 3; do
    apt-get update -qq && break
    echo "apt-get update failed (attempt $attempt), retrying" >&2
    sleep 10
  done
  rest=()
  for p in "${missing[@]}"; do [ "$p" = wine32:i386 ] || rest+=("$p"); done
  [ ${#rest[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${rest[@]}"
  # On a machine that runs 64-bit code only, wine32's package scripts cannot start its i386
  # helpers: the install may fail there, and the 64-bit build is what runs.
  if [ ${#rest[@]} -ne ${#missing[@]} ]; then
    apt-get install -y -qq --no-install-recommends wine32:i386 ||
      echo "install-deps: wine32 did not install; $(bash "$(dirname "$0")/windows-runner.sh" line)" >&2
  fi
fi
bash "$(dirname "$0")/fetch-zlib-source.sh"
bash "$(dirname "$0")/fetch-libdeflate-source.sh"
bash "$(dirname "$0")/fetch-isal-source.sh"
