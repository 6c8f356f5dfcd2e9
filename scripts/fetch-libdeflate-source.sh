#!/usr/bin/env bash
# Fetches libdeflate's source as Debian 12 ships it (the release of the native libdeflate-dev)
# into build/libdeflate-source, for the Windows tool's deflate compressor (mingw-w64 has no
# prebuilt libdeflate). Not kept in the repository; without it the Windows tool compresses
# with zlib's deflate instead, which is slower and packs a little less (see CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/libdeflate-source
[ -f "$dest/lib/deflate_compress.c" ] && exit 0
bash scripts/fetch-debian-source.sh libdeflate "$dest"
echo "libdeflate source: $(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\(.*\)"/\1/p' "$dest/libdeflate.h") in $dest"
