#!/usr/bin/env bash
# The main job: installs what is missing, builds, lists and extracts a sample archive with the
# quillpack tool, then builds the Windows self-extractor, makes a demo self-extractor of a
# sample folder and runs it under wine on a virtual display, pressing its extract button (the
# 64-bit build of the stub where this machine cannot run 32-bit code).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native

sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
mkdir -p "$sample/in/docs"
echo "Hallo Welt" > "$sample/in/readme.txt"
seq 1 20000 > "$sample/in/docs/numbers.txt"
(cd "$sample/in" && zip -q -r ../sample.zip .)
echo "Items of a sample archive:"
build/native/bin/quillpack list "$sample/sample.zip"
echo "Extracting it:"
build/native/bin/quillpack extract "$sample/sample.zip" -d "$sample/out" -o always
(cd "$sample/out" && find . -type f | sort)

echo
echo "Building the Windows self-extractor (win32 preset):"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target sfxstub uia
ls -l build/win32/bin/sfxstub.exe
# The demo runs under the wine this machine can run: the 32-bit stub where 32-bit code runs,
# else the 64-bit one, built from the same sources.
bash scripts/windows-runner.sh line || exit 1
runner=$(bash scripts/windows-runner.sh build)
if [ "$runner" = win64 ]; then
  echo "Building the 64-bit self-extractor (win64 preset), which runs here:"
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target sfxstub uia
  ls -l build/win64/bin/sfxstub.exe
  bash scripts/demo-sfx.sh --make-only build/win32
fi
bash scripts/with-display.sh bash scripts/demo-sfx.sh build/$runner
echo
echo "For a real Windows machine:"
echo "  $PWD/build/win32/demo/demo.exe"
echo "  $PWD/build/win32/demo/demo-setup.exe"
