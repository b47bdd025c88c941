#!/usr/bin/env bash
# The main job: builds the plug-in, the stand-in host library and the tools
# (arlan-host, zmdump, zmpack), then runs arlan-host, which loads the plug-in
# and prints an Arlan interface window. Arguments go to arlan-host (try
# --help).
#   scripts/run.sh [arlan-host arguments]          native (arlan.so), programs
#                                                  in build/run/bin/
#   scripts/run.sh --wine [arlan-host arguments]   Windows build under Wine
#                                                  (arlan.dll), programs in
#                                                  build/run-win32/bin/
# Under Wine it uses a Wine prefix of its own, build/wineprefix-run, which no
# test touches: the tests stop their Wine servers with `wineserver -k`, and
# that must not close a window opened here. With --gui that prefix draws the
# window frames itself (title bar, close box), as scripts/gui-test.sh does,
# so the window looks the same on a display with no window manager (Xvfb).
# The build's output goes to build/run.log (build/run-win32.log), shown when
# the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build runs in the source folder; arlan-host runs in the caller's, so
# that a MESSAGE_FILE or --plugin PATH given relative to it is found.
caller=$PWD
cd "$root"

tools=(arlan-host zmdump zmpack arlan corvane)

# build NAME CONFIGURE-ARGUMENTS...: configures and builds build/NAME quietly,
# showing the log when either fails.
build() {
  local name=$1; shift
  local log=$root/build/$name.log
  mkdir -p "$root/build"
  if ! { cmake "$@" -B "build/$name" >"$log" 2>&1 &&
         cmake --build "build/$name" -j "${JOBS:-$(nproc)}" --target "${tools[@]}" >>"$log" 2>&1; }; then
    cat "$log" >&2
    echo "run.sh: the build failed (log: $log)" >&2
    exit 1
  fi
}

if [ "${1:-}" = --wine ]; then
  shift
  "$root/scripts/deps.sh" all >&2
  build run-win32 --preset win32 -DARLAN_BUILD_TESTS=OFF
  export ARLAN_WINEPREFIX=$root/build/wineprefix-run
  source "$root/scripts/wine-env.sh"
  gui=no
  for arg in "$@"; do [ "$arg" = --gui ] && gui=yes; done
  if [ "$gui" = yes ]; then
    # Wine's own TrueType fonts (Tahoma, and Marlett for the caption
    # buttons), which this Wine does not look for in its data folder, and
    # window frames drawn by Wine rather than left to a window manager.
    fonts=$WINEPREFIX/drive_c/windows/Fonts
    if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
      cp -u /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
    fi
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1 || true
  fi
  cd "$caller"
  exec wine "$root/build/run-win32/bin/arlan-host.exe" "$@"
fi

"$root/scripts/deps.sh" native >&2
build run --preset native-release -DARLAN_BUILD_TESTS=OFF -DARLAN_BUILD_BENCH=OFF
cd "$caller"
exec "$root/build/run/bin/arlan-host" "$@"
