# Sourced by the scripts that run Windows programs: a Wine prefix of the
# project's own under build/ (build/wineprefix, or $ARLAN_WINEPREFIX), quiet,
# and without the components a new prefix would otherwise look for. A
# WINEPREFIX of the caller's is not used: the tests stop their Wine server
# with `wineserver -k`, which would end every program running in that prefix.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${ARLAN_WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
