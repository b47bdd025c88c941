#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when they are missing.
#   scripts/deps.sh native   compilers, CMake and nlohmann-json (header-only,
#                            which zmdump --json and zmpack use and every
#                            configure of the tree looks for), and jq, which
#                            the README's examples pipe documents through,
#                            for the main job
#   scripts/deps.sh all      also GoogleTest, Google Benchmark, the mingw-w64
#                            cross compiler, Wine (32-bit), icoutils, clang's
#                            fuzzer runtime, g++-multilib (the 32-bit native
#                            suite), Xvfb and Wine's fonts (for the test of
#                            arlan-host --gui; xauth, which xvfb-run needs to
#                            show the window by hand), for the full test run, and
#                            dpkg-dev and file for the Debian package's
#                            dependencies (CPack's shlibdeps runs both),
#                            pybind11, the Python headers, pytest and
#                            Hypothesis for the Python package zm and its
#                            suite
#   scripts/deps.sh peers    compilers and CMake, Google Benchmark, protobuf,
#                            msgpack-cxx, FlatBuffers (headers and flatc) and
#                            Abseil, for the peers benchmark, and Python's
#                            msgpack and protobuf for bench/python
# As root the packages are installed directly, otherwise through sudo.
# The lists hold every package the commands need on a minimal Debian 12
# (debootstrap --variant=minbase, installs without recommended packages);
# scripts/fresh-debian.sh checks that in such a root.
set -euo pipefail

mode=${1:-all}
case $mode in
  native|all|peers) ;;
  *) echo "usage: scripts/deps.sh [native|all|peers]" >&2; exit 2 ;;
esac
native=(cmake ninja-build g++ python3 nlohmann-json3-dev jq)
tests=(googletest libgtest-dev libgmock-dev libbenchmark-dev
       g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
       icoutils clang libclang-rt-14-dev g++-multilib dpkg-dev file
       xvfb xauth fonts-wine
       pybind11-dev python3-pybind11 python3-dev python3-pytest python3-hypothesis)
peers=(libbenchmark-dev libprotobuf-dev protobuf-compiler libmsgpack-cxx-dev
       libflatbuffers-dev flatbuffers-compiler libboost-dev libabsl-dev
       python3-msgpack python3-protobuf)

wanted=("${native[@]}")
[ "$mode" = all ] && wanted+=("${tests[@]}")
[ "$mode" = peers ] && wanted+=("${peers[@]}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$mode" = all ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
