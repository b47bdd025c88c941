#!/usr/bin/env bash
# Runs the README's two commands on a machine that has nothing installed:
# makes a minimal Debian 12 root (debootstrap --variant=minbase bookworm),
# clones this checkout into it (its committed HEAD; changes not committed are
# not in the clone), runs the main job `scripts/run.sh` there first (which
# installs only what it needs, `scripts/deps.sh native`), then, in a clone of
# its own, the test command as CI does: `bash .ci/run` with CI=true and no
# standard input, and last installs that clone's .deb with dpkg (through
# apt-get) and runs its zmdump and imports its Python package zm from the
# system's paths. It prints the last lines of each, their exit status and
# how long they took, and exits non-zero when any of them failed. Not a step of
# scripts/test.sh: it needs root and takes a quarter of an hour or more.
#
#   scripts/fresh-debian.sh [--keep] [--lines N]
#
#   --keep      leave the root in place (its path is printed) to look into
#   --lines N   how many of the last lines of the run to print (default 40)
#
# MIRROR overrides the Debian mirror (default: the first one this machine's
# apt uses, else http://deb.debian.org/debian); JOBS, when set, is passed on
# to the runs. The whole logs go to the files named in the output; the root goes
# under $FRESH_DEBIAN_DIR (default /var/tmp). Its mounts (proc, sys, dev,
# dev/pts, dev/shm) are undone, and the processes left running inside the
# root ended, whatever happens.
set -uo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)

keep=no lines=40
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=yes ;;
    --lines) lines=${2:?--lines needs a number}; shift ;;
    --lines=*) lines=${1#--lines=} ;;
    -h|--help) sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "usage: scripts/fresh-debian.sh [--keep] [--lines N]" >&2; exit 2 ;;
  esac
  shift
done
case $lines in ''|*[!0-9]*) echo "fresh-debian: --lines takes a number" >&2; exit 2 ;; esac

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian: needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh-debian: installing debootstrap"
  apt-get update -q >/dev/null &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null ||
    { echo "fresh-debian: cannot install debootstrap" >&2; exit 1; }
fi

# The mirror this machine's apt uses, so that the root reaches Debian the same way.
if [ -z "${MIRROR:-}" ]; then
  MIRROR=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)[[:space:]]*$/\1/p' \
             /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
  [ -n "$MIRROR" ] || MIRROR=$(awk '$1 == "deb" && $2 !~ /^\[/ && $2 ~ /\/debian\/?$/ {print $2; exit}' \
                                 /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
  [ -n "$MIRROR" ] || MIRROR=http://deb.debian.org/debian
fi
security=${MIRROR%/debian}/debian-security

base=${FRESH_DEBIAN_DIR:-/var/tmp}
chroot_dir=$(mktemp -d "$base/arlan-fresh-debian.XXXXXX") || exit 1
log=$chroot_dir.debootstrap.log
mounted=()

# Ends the processes whose root is the new root (Wine servers, Xvfb that a
# failed run left), then undoes the mounts, innermost first.
cleanup() {
  local pid link
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    case $link in "$chroot_dir"|"$chroot_dir"/*) kill -9 "${pid#/proc/}" 2>/dev/null ;; esac
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null ||
      echo "fresh-debian: could not unmount ${mounted[i]}" >&2
  done
  mounted=()
  if [ "$keep" = yes ]; then
    echo "fresh-debian: root kept in $chroot_dir"
  elif ! grep -q " $chroot_dir/" /proc/mounts; then
    rm -rf --one-file-system "$chroot_dir"
  else
    echo "fresh-debian: mounts left under $chroot_dir; not removed" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mount_in() {  # mount_in TARGET MOUNT-ARGUMENTS...
  local target=$chroot_dir/$1; shift
  mkdir -p "$target" && mount "$@" "$target" && mounted+=("$target")
}

start=$SECONDS
echo "fresh-debian: debootstrap --variant=minbase bookworm $chroot_dir ($MIRROR)"
if ! debootstrap --variant=minbase bookworm "$chroot_dir" "$MIRROR" >"$log" 2>&1; then
  tail -n "$lines" "$log"
  echo "fresh-debian: debootstrap failed (log: $log)" >&2
  exit 1
fi
# The sources of an ordinary installation: the release, its updates and
# the security archive.
cat >"$chroot_dir/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb $security bookworm-security main
EOF
cp -L /etc/resolv.conf "$chroot_dir/etc/resolv.conf" 2>/dev/null || true
echo "fresh-debian: root made ($((SECONDS - start)) s)"

mount_in proc -t proc proc &&
  mount_in sys -t sysfs sysfs &&
  mount_in dev --bind /dev &&
  mount_in dev/pts --bind /dev/pts &&
  mount_in dev/shm -t tmpfs -o mode=1777 shm ||
  { echo "fresh-debian: mounting into the root failed" >&2; exit 1; }

environment=(CI=true HOME=/root LANG=C.UTF-8 TERM=dumb
             PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
[ -n "${JOBS:-}" ] && environment+=(JOBS="$JOBS")

# run_in_root NAME COMMAND: clones the checkout into /root/NAME (the clone CI
# makes: the committed tree, no build folder) and runs COMMAND there with no
# standard input; its output goes to NAME's log. Sets run_status.
run_in_root() {
  local name=$1 command=$2 checkout=/root/$1
  local log=$chroot_dir.$name.log
  if ! git clone -q --no-hardlinks "$root_dir" "$chroot_dir$checkout" >"$log" 2>&1; then
    echo "fresh-debian: cannot clone $root_dir" >&2
    run_status=1
    return
  fi
  local run_start=$SECONDS
  echo "fresh-debian: $command, in a clone of $(git -C "$root_dir" rev-parse --short HEAD) (log: $log)"
  chroot "$chroot_dir" /usr/bin/env -i "${environment[@]}" \
    /bin/bash -c "cd $checkout && $command" </dev/null >>"$log" 2>&1
  run_status=$?
  echo "--- last $lines lines of $command"
  tail -n "$lines" "$log"
  echo "---"
  echo "fresh-debian: $command exited $run_status after $((SECONDS - run_start)) s"
}

run_in_root arlan-run "bash scripts/run.sh"
run_status_main=$run_status
run_in_root arlan "bash .ci/run"
run_status_ci=$run_status

# The .deb of that clone's release tree installed as a user installs it
# (apt-get install of the file, which runs dpkg -i and brings what it
# depends on), then its tools and its Python package used from the system's
# own paths, away from the checkout.
run_status_deb=1
if [ "$run_status_ci" -eq 0 ]; then
  deb_log=$chroot_dir.deb.log
  echo "fresh-debian: the .deb installed with dpkg and used (log: $deb_log)"
  chroot "$chroot_dir" /usr/bin/env -i "${environment[@]}" /bin/bash -c '
    set -e
    cd /root/arlan
    bash scripts/package.sh /root/packages
    apt-get install -y -q --no-install-recommends /root/packages/arlan_*.deb
    cd /
    command -v zmdump
    zmdump --version
    zmdump /root/arlan/examples/worked_example.bin
    /usr/bin/python3 -c "import zm, sys; print(\"zm\", zm.__version__, \"from\", zm.__file__); sys.stdout.write(zm.Message(open(\"/root/arlan/examples/worked_example.bin\", \"rb\").read()).dump())"
  ' </dev/null >"$deb_log" 2>&1
  run_status_deb=$?
  echo "--- last $lines lines of the .deb check"
  tail -n "$lines" "$deb_log"
  echo "---"
  echo "fresh-debian: the .deb check exited $run_status_deb"
fi
echo "fresh-debian: scripts/run.sh exited $run_status_main, .ci/run exited $run_status_ci, the .deb check $run_status_deb ($((SECONDS - start)) s in all)"
[ "$run_status_main" -eq 0 ] && [ "$run_status_ci" -eq 0 ] && [ "$run_status_deb" -eq 0 ]
