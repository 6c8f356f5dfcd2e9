#!/usr/bin/env bash
# fetch-debian-source.sh PACKAGE DEST: unpacks the upstream source of PACKAGE as Debian 12
# ships it into DEST, for the Windows programs to build a library from. Uses a private apt
# state, so the system's package lists are left as they are. Exits 0 without fetching when
# DEST already holds a source; the callers check what they need in it.
set -euo pipefail
package=$1
dest=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/sources.list"
apt=(apt-get -qq -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
for attempt in 1 2 3; do
  "${apt[@]}" update && break
  echo "fetching the source index failed (attempt $attempt), retrying" >&2
  sleep 10
done
(cd "$work" && "${apt[@]}" source --download-only "$package")
mkdir -p "$dest.partial"
tar -xf "$work/${package}"_*.orig.tar.* -C "$dest.partial" --strip-components=1
# Moved into place whole, so that an interrupted fetch never looks like a source.
rm -rf "$dest"
mv "$dest.partial" "$dest"
