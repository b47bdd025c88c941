#!/usr/bin/env bash
# Runs the test of arlan-host --gui (build/win32/bin/gui_test.exe) under Wine
# on a virtual X display of its own (Xvfb). The screenshots of the window go
# to build/win32/gui-screenshots/. Needs the win32 build (the script builds
# the targets it needs) and leaves no Xvfb or Wine process behind; every wait
# is bounded, so a window that never appears fails the run instead of
# hanging it. Its Wine prefix is build/wineprefix-gui.
#   scripts/gui-test.sh [GTEST_OPTIONS...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=$root/build/win32
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset win32 >/dev/null || exit 1
fi
cmake --build --preset win32 --target gui_test arlan-host arlan -j "${JOBS:-$(nproc)}" \
  >/dev/null || { echo "gui-test: build failed" >&2; exit 1; }

# A Wine prefix of its own: the settings below suit a display without a
# window manager and stay out of the prefix that scripts/run.sh --wine uses.
export ARLAN_WINEPREFIX=$root/build/wineprefix-gui
source "$root/scripts/wine-env.sh"

xvfb_pid=
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number once it accepts clients.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" \
  </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(head -n1 "$display_file")
rm -f "$display_file"
if [ -z "$display" ]; then
  echo "gui-test: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$display

# Wine's own TrueType fonts (Tahoma for dialogs, Marlett for the caption
# buttons; Debian's fonts-wine), which this Wine does not look for in its
# data folder by itself.
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
  cp -u /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
fi

# A fresh server for this display. There is no window manager on it, so
# Wine draws the window frames itself (as they show in the screenshots).
wineserver -k </dev/null >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1
# A program that crashes ends instead of waiting behind Wine's crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1
# The test's own waits are shorter than this bound.
mkdir -p "$build/gui-screenshots"
timeout -k 10 300 wine "$build/bin/gui_test.exe" "$@" </dev/null
status=$?
[ $status -eq 124 ] && echo "gui-test: timed out" >&2
exit $status
