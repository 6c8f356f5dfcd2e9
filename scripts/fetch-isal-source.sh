#!/usr/bin/env bash
# Fetches ISA-L's source as Debian 12 ships it (the release of the native libisal-dev) into
# build/isal-source, for the 64-bit Windows programs to build its inflate from, with its x86-64
# kernels assembled by nasm (mingw-w64 has no prebuilt ISA-L). Not kept in the repository;
# without it the 64-bit Windows programs stream every item through zlib, as the 32-bit ones do.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/isal-source
[ -f "$dest/igzip/igzip_inflate.c" ] && exit 0
bash scripts/fetch-debian-source.sh libisal "$dest"
echo "ISA-L source: $(sed -n 's/^ *\[\([0-9.]*\)\],$/\1/p' "$dest/configure.ac" | head -1) in $dest"
