# Sourced by the artifact checks that take the platforms to check as their
# arguments: jobs from $JOBS (every core when unset), and platforms, the
# platforms named on the command line (native and win32 when none is).
jobs=${JOBS:-$(nproc)}
platforms=("$@")
[ ${#platforms[@]} -eq 0 ] && platforms=(native win32)
