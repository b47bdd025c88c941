#!/bin/bash
# The import check against lists that differ from the module by one name:
# each must fail, and its report must name what differs. The true list must
# pass, so the cases below fail for their change alone.
#
# The arguments are check_imports.sh's. Natively only the host functions
# are compared, so only their cases run.
#
#   check_imports_test.sh windows OBJDUMP CXXFILT LIST MODULE HOST_LIBRARY BUILD
#   check_imports_test.sh native  NM      CXXFILT LIST MODULE HOST_LIBRARY
set -uo pipefail
args=("$@")
platform=$1 list=$4
check=$(dirname "$0")/check_imports.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
run() {  # list-file -> report in $report, status in $status
  local with=("${args[@]}")
  with[3]=$1
  report=$(bash "$check" "${with[@]}" 2>&1)
  status=$?
}

run "$list"
if [ $status -ne 0 ]; then
  echo "FAIL: the true list does not pass:" >&2
  echo "$report" >&2
  exit 1
fi

# what | sed script applied to the list | texts the report must hold (| apart)
host_cases=(
  "a host function the module imports dropped from the list|/^fldBool(/d|imports fldBool(member const&, zm::bool_id) (_Z7fldBoolRK6memberN2zm7bool_idE), which is not on the list"
  "a host function the module does not import|/^createPacker()/a fldExtra(int)|no longer imports fldExtra(int)| does not export fldExtra(int)"
  "a host function under another parameter type|/^fldRaw(/s/zm::raw_id/zm::typed_id<805306368u>/|imports fldRaw(member const&, zm::raw_id) (_Z6fldRawRK6memberN2zm6raw_idE) where the list has fldRaw(member const&, zm::typed_id<805306368u>)| exports fldRaw(member const&, zm::raw_id) (_Z6fldRawRK6memberN2zm6raw_idE), which the host interface does not declare"
)
runtime_cases=(
  "a runtime function dropped from the list|/^strstr$/d|msvcrt.dll: the module imports strstr (strstr), which is not on the list"
  "a system function moved to another library|/^WriteFile$/d;s/^\[msvcrt.dll\]$/&\nWriteFile/|KERNEL32.dll: the module imports WriteFile (WriteFile), which is not on the list|msvcrt.dll: the module no longer imports WriteFile"
  "a library the module does not import|\$a [user32.dll]\nMessageBoxA|user32.dll: the module no longer imports MessageBoxA"
)
cases=("${host_cases[@]}")
[ "$platform" = windows ] && cases+=("${runtime_cases[@]}")
for entry in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  what=${parts[0]} edit=${parts[1]}
  sed -e "$edit" "$list" >"$work/list.txt"
  if cmp -s "$list" "$work/list.txt"; then
    echo "FAIL: $what: the edit changed nothing" >&2
    failures=$((failures + 1))
    continue
  fi
  run "$work/list.txt"
  ok=yes
  [ $status -ne 0 ] || { echo "FAIL: $what: the check passed" >&2; ok=no; }
  for text in "${parts[@]:2}"; do
    grep -qF -- "$text" <<<"$report" || { echo "FAIL: $what: the report lacks [$text]" >&2; ok=no; }
  done
  if [ $ok = yes ]; then
    echo "ok: $what"
  else
    echo "$report" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
