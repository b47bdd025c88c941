#!/usr/bin/env bash
# Makes the packages (scripts/package.sh) into a scratch folder and uses them
# as a user would, away from the build trees:
#   - the .deb is unpacked into a scratch root (dpkg-deb -x, no root rights
#     needed); its zmdump shows its help and version and dumps the worked
#     example, its zmpack shows its version and packs zmdump's JSON of the
#     worked example back into the same bytes, and its arlan-host (the link
#     in usr/bin) loads the packaged plug-in and host library from
#     usr/lib/arlan and shows the window; its Python package zm (in
#     usr/lib/python3/dist-packages) imports from there, with the package's
#     version, and dumps the worked example as zmdump does;
#   - the zip is unpacked and its arlan-host.exe, zmdump.exe and zmpack.exe
#     run under Wine with the DLLs beside them.
# The version the tools print is the one in the package names.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scratch_name=packages
source "$root/scripts/scratch.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

"$root/scripts/package.sh" "$scratch/out" || exit 1
deb=$(ls "$scratch"/out/arlan_*.deb) zip=$(ls "$scratch"/out/arlan-*-win32.zip)
version=$(dpkg-deb -f "$deb" Version)

expected_dump='--- zm::message --------
 bool [global(5)]=true
 u32 [global(2)]=7 0x7 
 u32 [SYS_CMD]=CMD_GETOBJ
 string [global(1)]=abc
 u32[] [SYS_FROM]=15(ID_xxx), 3, 
------------------------'

# The .deb, unpacked into a scratch root; nothing of the build trees on the
# library path.
sysroot=$scratch/root
dpkg-deb -x "$deb" "$sysroot" || exit 1
unset LD_LIBRARY_PATH
zmdump=$sysroot/usr/bin/zmdump zmpack=$sysroot/usr/bin/zmpack host=$sysroot/usr/bin/arlan-host

help=$("$zmdump" --help) && [ "${help#usage: zmdump}" != "$help" ] &&
  ok "deb zmdump --help" || fail "deb zmdump --help: [$help]"
[ "$("$zmdump" --version)" = "zmdump $version" ] &&
  ok "deb zmdump --version is $version" || fail "deb zmdump --version: [$("$zmdump" --version)]"
dump=$("$zmdump" fuzz/seeds/worked_example)
[ "$dump" = "$expected_dump" ] && ok "deb zmdump dumps the worked example" ||
  fail "deb zmdump dump of the worked example:
$dump"

[ "$("$zmpack" --version)" = "zmpack $version" ] &&
  ok "deb zmpack --version is $version" || fail "deb zmpack --version: [$("$zmpack" --version)]"
"$zmdump" --json fuzz/seeds/worked_example | "$zmpack" -o "$scratch/packed" &&
  cmp -s "$scratch/packed" fuzz/seeds/worked_example &&
  ok "deb zmpack packs zmdump's JSON of the worked example into the same bytes" ||
  fail "deb zmdump --json | zmpack does not give the worked example back"

[ -L "$host" ] && ok "deb arlan-host is a link" || fail "deb arlan-host is no link"
[ "$("$host" --version)" = "arlan-host $version" ] &&
  ok "deb arlan-host --version is $version" || fail "deb arlan-host --version"
# The host library the packaged programs load is the packaged one.
corvane=$(ldd "$sysroot/usr/lib/arlan/arlan-host" | awk '$1 == "libcorvane.so" {print $3}')
[ "$corvane" = "$sysroot/usr/lib/arlan/libcorvane.so" ] &&
  ok "deb arlan-host finds its libcorvane.so" || fail "deb arlan-host loads libcorvane.so from [$corvane]"
corvane=$(ldd "$sysroot/usr/lib/arlan/arlan.so" | awk '$1 == "libcorvane.so" {print $3}')
[ "$corvane" = "$sysroot/usr/lib/arlan/libcorvane.so" ] &&
  ok "deb arlan.so finds its libcorvane.so" || fail "deb arlan.so loads libcorvane.so from [$corvane]"
shown=$("$host" 2>&1)
status=$?
[ $status -eq 0 ] && grep -q '^Window: ArlanInterface "wlan1"$' <<<"$shown" &&
  ok "deb arlan-host shows the window" || fail "deb arlan-host (exit $status):
$shown"

# The Python package, imported from the unpacked root by the system's
# interpreter, from outside the source tree.
site=$sysroot/usr/lib/python3/dist-packages
[ -f "$site/zm/__init__.py" ] && ls "$site"/zm/_zm.*.so >/dev/null 2>&1 &&
  ok "deb holds the Python package zm" || fail "deb holds no Python package in usr/lib/python3/dist-packages/zm"
imported=$(cd "$scratch" && PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, zm
assert zm.__file__.startswith(sys.argv[1] + "/"), zm.__file__
print(zm.__version__)
sys.stdout.write(zm.Message(open(sys.argv[2], "rb").read()).dump())' "$site" "$root/fuzz/seeds/worked_example" 2>&1)
[ "$imported" = "$version
$expected_dump" ] && ok "deb Python package zm $version imports and dumps the worked example" ||
  fail "deb Python package zm:
$imported"

# The zip, unpacked and run under Wine.
mkdir -p "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$zip") || exit 1
listing=$(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./LICENSE ./README.md ./bin/arlan-host.exe ./bin/arlan.dll ./bin/corvane.dll ./bin/zmdump.exe ./bin/zmpack.exe " ] &&
  ok "zip holds the shipped files" || fail "zip holds [$listing]"
source "$root/scripts/wine-env.sh"
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1 || true
wine_started=yes
bin=$scratch/zip/bin
cp fuzz/seeds/worked_example "$scratch/worked_example"
(cd "$bin" && wine ./zmdump.exe "$scratch/worked_example" >"$scratch/zmdump.out" 2>&1 </dev/null)
dump=$(tr -d '\r' <"$scratch/zmdump.out")
[ "$dump" = "$expected_dump" ] && ok "zip zmdump.exe dumps the worked example" ||
  fail "zip zmdump.exe dump of the worked example:
$dump"
(cd "$bin" && wine ./zmdump.exe --json "$scratch/worked_example" 2>"$scratch/zmdump.err" </dev/null |
   wine ./zmpack.exe -o "$scratch/packed.exe.bin" >"$scratch/zmpack.out" 2>&1)
cmp -s "$scratch/packed.exe.bin" fuzz/seeds/worked_example &&
  ok "zip zmpack.exe packs zmdump.exe's JSON of the worked example into the same bytes" ||
  fail "zip zmdump.exe --json | zmpack.exe does not give the worked example back:
$(cat "$scratch/zmdump.err" "$scratch/zmpack.out")"
(cd "$bin" && wine ./arlan-host.exe >"$scratch/host.out" 2>&1 </dev/null)
status=$?
[ $status -eq 0 ] && tr -d '\r' <"$scratch/host.out" | grep -q '^Window: ArlanInterface "wlan1"$' &&
  ok "zip arlan-host.exe shows the window" || fail "zip arlan-host.exe (exit $status):
$(cat "$scratch/host.out")"

[ "$failures" -eq 0 ] && echo "packages: $(basename "$deb") $(basename "$zip") work"
[ "$failures" -eq 0 ]
