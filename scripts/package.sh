#!/usr/bin/env bash
# Makes the packages with CPack from the release trees:
#   arlan-<version>-win32.zip   arlan.dll, corvane.dll, arlan-host.exe,
#                               zmdump.exe, zmpack.exe, README.md, LICENSE
#   arlan_<version>_<arch>.deb  zmdump, zmpack, arlan-host with arlan.so and
#                               libcorvane.so (under /usr/lib/arlan), the
#                               Python package zm (under
#                               /usr/lib/python3/dist-packages, when the tree
#                               builds it), the README and the licence
# Builds only the shipped targets of the presets win32-release and
# native-release (configuring them when needed).
#
#   scripts/package.sh [OUTPUT_FOLDER]   (default: build/packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# OUTPUT_FOLDER is taken from the caller's folder.
out=$(mkdir -p "${1:-$root/build/packages}" && cd "${1:-$root/build/packages}" && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}

for preset in win32-release native-release; do
  cmake --preset "$preset" >/dev/null
  targets=(arlan corvane arlan-host zmdump zmpack)
  # The Python package, where the tree builds it (native, pybind11 found).
  if grep -q '^ARLAN_BUILD_PYTHON:BOOL=ON$' "build/$preset/CMakeCache.txt"; then targets+=(zm_python); fi
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}" >/dev/null
  # Only the runtime component goes into the packages; CPack installs it
  # from the tree as it stands.
  (cd "$out" && cpack --config "$root/build/$preset/CPackConfig.cmake" -B "$out" >/dev/null)
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"/*.zip "$out"/*.deb
