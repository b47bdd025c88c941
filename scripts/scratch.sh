# Sourced by the artifact checks: a scratch folder of their own under /tmp,
# named after $scratch_name, removed when the script exits, and the Wine
# server stopped then if the script started one (wine_started=yes).
scratch=$(mktemp -d "/tmp/arlan-${scratch_name:-scratch}.XXXXXX")
wine_started=no
cleanup() {
  [ "$wine_started" = yes ] && wineserver -k </dev/null >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
