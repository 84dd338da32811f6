#!/usr/bin/env bash
# Runs the README's test command on a fresh Debian: a minimal Debian of the release made
# with debootstrap from Debian's archive, a fresh clone of this checkout's commit inside,
# run as root with the clean environment of a new machine. Needs root on a Debian host.
#   scripts/test-in-chroot.sh RELEASE [COMMAND ...]
#     RELEASE  trixie, bookworm, forky (testing) or any release debootstrap knows; one
#              it has no script for (forky) is made with sid's
#     COMMAND  what to run in the clone (default: bash scripts/test.sh)
# Environment:
#   KEMRO_CHROOT_COMMIT  the commit to clone (default HEAD)
#   KEMRO_CHROOT_BASE    a debootstrap tree of RELEASE to copy instead of making one (quicker
#                        when trying things; CI makes a new one)
#   KEMRO_CHROOT_KEEP=1  keep the chroot afterwards (its folder is printed)
# The exit status is the command's; the chroot's mounts live in a mount namespace of their
# own and vanish with it, and the chroot is removed unless kept.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: test-in-chroot.sh RELEASE [COMMAND ...]" >&2
  exit 2
fi
release=$1
shift
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(bash scripts/test.sh)
if [ "$(id -u)" -ne 0 ]; then
  echo "test-in-chroot: needs root (debootstrap, chroot, mounts)" >&2
  exit 2
fi

bash scripts/install-deps.sh chroot >/dev/null || {
  echo "test-in-chroot: the install step (scripts/install-deps.sh chroot) failed" >&2
  exit 1
}
commit=$(git rev-parse --verify "${KEMRO_CHROOT_COMMIT:-HEAD}^{commit}")
source_repo=$(git rev-parse --show-toplevel)

work=$(mktemp -d "${TMPDIR:-/var/tmp}/kemro-chroot-$release.XXXXXX")
root=$work/root
cleanup() {
  if [ "${KEMRO_CHROOT_KEEP:-0}" = 1 ]; then
    echo "test-in-chroot: kept $root"
  elif findmnt -rn -o TARGET | grep -q "^$work/"; then
    # Never reached while the namespace does its job; removing would reach the host's /dev.
    echo "test-in-chroot: something is still mounted under $work; not removing it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

started=$(date +%s)
if [ -n "${KEMRO_CHROOT_BASE:-}" ]; then
  echo "test-in-chroot: copying $KEMRO_CHROOT_BASE"
  cp -a "$KEMRO_CHROOT_BASE" "$root"
else
  # debootstrap's scripts are named by release; a release newer than this debootstrap
  # (testing) is made the way sid is.
  script=()
  [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
  echo "test-in-chroot: debootstrap --variant=minbase $release ${script[*]}"
  debootstrap --variant=minbase "$release" "$root" http://deb.debian.org/debian "${script[@]}" \
    >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    echo "test-in-chroot: debootstrap $release failed" >&2
    exit 1
  }
fi
# An archive snapshot's Release files of testing and sid go past their Valid-Until while
# the snapshot stays the same; apt in the chroot takes them as they are.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99kemro-snapshot"
git clone -q --no-local "$source_repo" "$root/root/kemro"
git -C "$root/root/kemro" -c advice.detachedHead=false checkout -q "$commit"
echo "test-in-chroot: $release, commit $(git rev-parse --short "$commit"): ${command[*]}"

status=0
unshare --mount --propagation private -- bash -euo pipefail -c '
  root=$1
  shift
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  # A bind of /dev leaves the chroot a root-only /dev/shm; unprivileged users need theirs.
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
  exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kemro && exec \"\$@\"" bash "$@"
' bash "$root" "${command[@]}" || status=$?
minutes=$((($(date +%s) - started + 30) / 60))
if [ $status -eq 0 ]; then
  echo "test-in-chroot: $release: passed (${minutes} min)"
else
  echo "test-in-chroot: $release: failed with status $status (${minutes} min)" >&2
fi
exit $status
