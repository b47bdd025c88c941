#!/bin/bash
# Compares what the plug-in module imports with the pinned list
# (arlan_imports.txt), and the host library's exports with the list's host
# part:
#
# - every name the module imports is on the list under its library, and
#   every name on the list is imported (a line `assertions: NAME` only by a
#   build with assertions);
# - the host library exports every name on the list under corvane.dll, and
#   nothing else outside its own namespace `corvane` (the stand-in's
#   functions for the host program, the tools and the tests).
#
# Names are compared as c++filt prints them, so a host function whose linker
# name changes (another parameter type, another namespace) fails, saying
# which.
#
# Natively only the host part is compared: the module's names that the host
# library defines against the corvane.dll names, with the module handle
# under its native stand-in type (platform/win.h). The C library and the
# sanitizers' runtime are not pinned.
#
#   check_imports.sh windows OBJDUMP CXXFILT LIST MODULE HOST_LIBRARY assertions|no-assertions
#   check_imports.sh native  NM      CXXFILT LIST MODULE HOST_LIBRARY
set -uo pipefail

usage() {
  echo "usage: $0 windows OBJDUMP CXXFILT LIST MODULE HOST_LIBRARY assertions|no-assertions" >&2
  echo "       $0 native NM CXXFILT LIST MODULE HOST_LIBRARY" >&2
  exit 2
}
platform=${1:-}
case "$platform" in
  windows) [ $# -eq 7 ] || usage; build=$7 ;;
  native) [ $# -eq 6 ] || usage; build=no-assertions ;;
  *) usage ;;
esac
tool=$2 cxxfilt=$3 list=$4 module=$5 host=$6
host_name=corvane.dll
host_shown=$(basename "$host")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# "library<TAB>name" for every name of the list this build imports.
expected() {
  awk -v build="$build" -v platform="$platform" -v host="$host_name" '
    /^[ \t]*(#|$)/ { next }
    /^\[.*\]$/ { library = substr($0, 2, length($0) - 2); next }
    {
      name = $0
      if (name ~ /^assertions: /) {
        if (build != "assertions") next
        sub(/^assertions: /, "", name)
      }
      if (library == "") { print "name before any [library]: " name > "/dev/stderr"; exit 1 }
      if (platform == "native") {
        if (library != host) next
        gsub(/HINSTANCE__\*/, "arlan_module_tag*", name)
      }
      print library "\t" name
    }' "$list"
}

# "mangled<TAB>demangled" for each name on standard input.
demangle() {
  local names
  names=$(cat)
  [ -z "$names" ] && return
  paste <(echo "$names") <(echo "$names" | "$cxxfilt" -n)
}

# "library<TAB>mangled<TAB>demangled" for every name the module imports;
# natively those the host library defines, as imports of corvane.dll.
imports() {
  if [ "$platform" = windows ]; then
    "$tool" -p "$module" | awk '
      /^\tDLL Name: / { library = $3; next }
      /^\tvma:/ { next }
      /^$/ { library = "" }
      library != "" && NF >= 3 { print library "\t" $NF }'
  else
    comm -12 <("$tool" -D --undefined-only "$module" | awk '{print $NF}' | sort -u) \
             <(defined | sort -u) | sed "s/^/$host_name\t/"
  fi |
    while IFS=$'\t' read -r library name; do
      printf '%s\t%s\t%s\n' "$library" "$name" "$(echo "$name" | "$cxxfilt" -n)"
    done
}

# The names the native host library defines.
defined() {
  "$tool" -D --defined-only "$host" | awk '{print $NF}'
}

# "mangled<TAB>demangled" for every name the host library exports.
exports() {
  if [ "$platform" = windows ]; then
    "$tool" -p "$host" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      grep -E '^\s*\[ *[0-9]+\]' | sed -E 's/^\s*\[ *[0-9]+\] //'
  else
    defined
  fi | demangle
}

want=$(expected) || exit 2
[ -n "$want" ] || { echo "no names in $list" >&2; exit 2; }
got=$(imports)
[ -n "$got" ] || { echo "no imports read from $module" >&2; exit 2; }

# The module's imports against the list. A name missing beside a new name of
# the same function is reported as a changed name.
missing=$(comm -23 <(echo "$want" | sort -u) <(echo "$got" | cut -f1,3 | sort -u))
new=$(comm -13 <(echo "$want" | sort -u) <(echo "$got" | cut -f1,3 | sort -u))
function_of() { echo "${1%%(*}"; }
while IFS=$'\t' read -r library name; do
  [ -z "$library" ] && continue
  changed=""
  while IFS=$'\t' read -r new_library new_name; do
    [ -z "$new_library" ] && continue
    if [ "$new_library" = "$library" ] && [[ "$name" == *"("* ]] &&
       [ "$(function_of "$new_name")" = "$(function_of "$name")" ]; then
      changed=$new_name
    fi
  done <<<"$new"
  if [ -n "$changed" ]; then
    mangled=$(echo "$got" | awk -F'\t' -v l="$library" -v n="$changed" '$1 == l && $3 == n {print $2}')
    fail "$library: the module imports $changed ($mangled) where the list has $name"
  else
    fail "$library: the module no longer imports $name"
  fi
done <<<"$missing"
while IFS=$'\t' read -r library name; do
  [ -z "$library" ] && continue
  if [[ "$name" == *"("* ]] && echo "$missing" |
       awk -F'\t' -v l="$library" -v f="${name%%(*}" '$1 == l && index($2, f "(") == 1 {found = 1} END {exit !found}'; then
    continue  # reported above as a changed name
  fi
  mangled=$(echo "$got" | awk -F'\t' -v l="$library" -v n="$name" '$1 == l && $3 == n {print $2}')
  if ! echo "$want" | cut -f1 | grep -qxF "$library"; then
    fail "the module imports $name ($mangled) from $library, a library not on the list"
  else
    fail "$library: the module imports $name ($mangled), which is not on the list"
  fi
done <<<"$new"
[ "$failures" -eq 0 ] && echo "ok: the module imports exactly the $(echo "$want" | wc -l) names of the list"

# The host library's exports against the list's host part.
host_failures=$failures
host_want=$(echo "$want" | awk -F'\t' -v h="$host_name" '$1 == h {print $2}' | sort -u)
offered=$(exports)
[ -n "$offered" ] || { echo "no exports read from $host" >&2; exit 2; }
while IFS= read -r name; do
  [ -z "$name" ] && continue
  fail "$host_shown does not export $name"
done < <(comm -23 <(echo "$host_want") <(echo "$offered" | cut -f2 | sort -u))
while IFS=$'\t' read -r mangled name; do
  [ -z "$mangled" ] && continue
  case "$name" in corvane::*) continue ;; esac
  echo "$host_want" | grep -qxF "$name" ||
    fail "$host_shown exports $name ($mangled), which the host interface does not declare"
done <<<"$offered"
[ "$failures" -eq "$host_failures" ] &&
  echo "ok: $host_shown exports the $(echo "$host_want" | wc -l) host names of the list and, outside corvane::, nothing else"

[ "$failures" -eq 0 ]
