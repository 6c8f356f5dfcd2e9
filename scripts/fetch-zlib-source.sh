#!/usr/bin/env bash
# Fetches zlib's source as Debian 12 ships it (the same release as the mingw-w64 zlib package)
# into build/zlib-source, for the Windows programs to build their inflater from: compiled for
# size with one section per function, it is 11 KB smaller in the self-extractor than the
# prebuilt library. Not kept in the repository; without it the build uses the prebuilt one.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/zlib-source
[ -f "$dest/inflate.c" ] && exit 0
bash scripts/fetch-debian-source.sh zlib build/zlib-upstream
mkdir -p "$dest"
cp build/zlib-upstream/{LICENSE,README,*.c,*.h} "$dest"/
rm -rf build/zlib-upstream
echo "zlib source: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$dest/zlib.h") in $dest"
