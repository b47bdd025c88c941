#!/bin/bash
# Reads the built plug-in module with standard tools and checks what the host
# relies on: DllMain as the only export, the static objects the module builds
# before DllMain runs, and on Windows the imports (exactly the names of
# arlan_imports.txt, with corvane.dll's exports; check_imports.sh), no
# exception runtime or thread library linked in, and the icon resources.
#
#   check_module.sh native  NM ARLAN_SO CXXFILT IMPORTS LIBCORVANE_SO [SYMBOLS]
#   check_module.sh windows OBJDUMP WRESTOOL NM ARLAN_DLL ARLAN_ICO
#                   CXXFILT IMPORTS CORVANE_DLL assertions|no-assertions [SYMBOLS]
#
# A stripped release module has no symbol table of its own: SYMBOLS is then
# the debug file split off it (arlan.dll.debug), which keeps the table, and
# the module must name that file in its debug link.
set -uo pipefail

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_equal() {  # what expected actual
  if [ "$2" != "$3" ]; then
    fail "$1: expected [$2], found [$3]"
  else
    echo "ok: $1"
  fi
}
hex() { od -An -tx1 -v | tr -d ' \n'; }

# The module carries its own console streams, the message library's shared
# empty body and the icon holder (all hidden, so read from the symbol table).
statics() {  # nm module
  local found
  found=$("$1" -C "$2" | awk '$2 ~ /^[bBdD]$/ {print $3}' |
    grep -xE 'cout|cerr|zm::empty_body|arlanIcon' | sort | tr '\n' ' ')
  expect_equal "static objects" "arlanIcon cerr cout zm::empty_body " "$found"
}

# A stripped module names its debug file in its debug link; one that keeps
# its own symbols is checked from them alone.
debug_link() {  # module symbols
  [ "$1" = "$2" ] && return
  expect_equal "debug link" "$(basename "$2")" \
    "$(strings -a "$1" | grep -xF "$(basename "$2")" | head -n 1)"
}

case "$1" in
native)
  nm=$2 module=$3 cxxfilt=$4 imports=$5 host=$6 symbols=${7:-$3}
  exports=$("$nm" -D --defined-only "$module" | awk '{print $NF}' | sort | tr '\n' ' ')
  expect_equal "defined dynamic symbols" "DllMain " "$exports"
  # The host functions the module takes from the host library, and the host
  # library's exports.
  if bash "$(dirname "$0")/check_imports.sh" native "$nm" "$cxxfilt" "$imports" "$module" "$host"; then
    echo "ok: imports"
  else
    fail "imports (above)"
  fi
  statics "$nm" "$symbols"
  debug_link "$module" "$symbols"
  ;;

windows)
  objdump=$2 wrestool=$3 nm=$4 module=$5 icon=$6
  cxxfilt=$7 imports=$8 host=$9 build=${10} symbols=${11:-$5}
  dump=$("$objdump" -p "$module")
  statics "$nm" "$symbols"
  debug_link "$module" "$symbols"
  if [ "$symbols" != "$module" ]; then
    expect_equal "debug sections in the stripped module" "0" \
      "$("$objdump" -h "$module" | grep -c ' \.debug_' || true)"
  fi

  # The export table: ordinal base 1, one address, one name.
  expect_equal "ordinal base" "1" \
    "$(echo "$dump" | sed -n 's/^Export Address Table -- Ordinal Base \([0-9]*\).*/\1/p')"
  addresses=$(echo "$dump" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
    grep -E '^\s*\[ *[0-9]+\]' | sed -E 's/^\s*(\[ *[0-9]+\] \+base\[ *[0-9]+\]).*/\1/' || true)
  expect_equal "export addresses" "[   0] +base[   1]" "$addresses"
  names=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    grep -E '^\s*\[ *[0-9]+\]' | sed -E 's/^\s*//' || true)
  expect_equal "export names" "[   0] DllMain" "$names"

  expect_equal "imports of corvane.dll" "1" \
    "$(echo "$dump" | grep -c 'DLL Name: corvane.dll' || true)"

  # Every imported name, and the host library's exports.
  if bash "$(dirname "$0")/check_imports.sh" windows "$objdump" "$cxxfilt" "$imports" "$module" "$host" "$build"; then
    echo "ok: imports"
  else
    fail "imports (above)"
  fi

  # The product has no exceptions and starts no threads, so the static C++
  # library must bring neither its exception runtime nor the thread library:
  # the latter would come with a TLS callback that runs on every thread
  # attach and detach and a process-wide exception handler installed at
  # attach. Names have the i686 leading underscore.
  expect_equal "exception runtime and thread library linked in" "" \
    "$("$nm" "$symbols" | awk '$2 ~ /^[TtDdBbRr]$/ {print $3}' |
      grep -E '^_+(pthread_|Unwind_|cxa_throw$|gxx_personality)' | sort | head -n 5 | tr '\n' ' ')"

  # The resources: GROUP_ICON 300 naming ICON 1, both in US English.
  listing=$("$wrestool" -l "$module" | sed -E 's/ offset=0x[0-9a-f]+//')
  expect_equal "resources" \
    "--type=3 --name=1 --language=1033 [type=icon size=296]
--type=14 --name=300 --language=1033 [type=group_icon size=20]" "$listing"

  # The group: reserved 0, type 1, one entry: 16 x 16, 16 colours, reserved
  # 0, 1 plane, 4 bits per pixel, 296 bytes, icon id 1.
  expect_equal "icon group" "0000010001001010100001000400280100000100" \
    "$("$wrestool" -x --raw --type=14 --name=300 "$module" | hex)"

  # The image: a 40-byte header for 16 x 32 (colour and mask planes), one
  # plane, 4 bits per pixel; and exactly the image of the committed icon.
  image=$("$wrestool" -x --raw --type=3 --name=1 "$module" | hex)
  expect_equal "image header" "28000000100000002000000001000400" "${image:0:32}"
  expect_equal "image bytes" "$(tail -c +23 "$icon" | hex)" "$image"
  ;;

*)
  echo "usage: $0 native NM MODULE CXXFILT IMPORTS HOST_LIBRARY [SYMBOLS] |" \
       "windows OBJDUMP WRESTOOL NM MODULE ICON CXXFILT IMPORTS HOST_LIBRARY BUILD [SYMBOLS]" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ]
