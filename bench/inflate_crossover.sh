#!/usr/bin/env bash
# Where ISA-L's streaming inflate would overtake libdeflate's whole-item inflate for deflated
# items of one input block (bench/inflate_crossover.cpp): microseconds per item by size and
# kind of text, and ISA-L's time over libdeflate's.
#
# The program is linked against a native build tree's engine libraries (built with ISA-L):
#   usage: bench/inflate_crossover.sh [BUILD_DIR]   (default build/native)
# CXX overrides the compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-g++}" -std=c++20 -O2 -I"$root" -I"$build/include/qp_archive" -I"$build/include/qp_platform" \
  -I"$build/include/qp_crypto" "$root/bench/inflate_crossover.cpp" \
  "$build/lib/libqp_archive.a" "$build/lib/libqp_platform.a" "$build/lib/libqp_crypto.a" \
  -lz -ldeflate -lisal -lpthread -o "$work/inflate_crossover"
"$work/inflate_crossover"
