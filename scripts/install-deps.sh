#!/usr/bin/env bash
# Installs, from Debian's archive (Debian 12 or 13), what kemro needs:
#   scripts/install-deps.sh run      building and running the program
#   scripts/install-deps.sh test     that, and everything the tests, checks and benchmarks use
#   scripts/install-deps.sh chroot   what scripts/test-in-chroot.sh needs to make a fresh Debian
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

run_packages=(
  # build
  cmake ninja-build g++ pkgconf
  qt6-base-dev qt6-base-dev-tools
  libxcb1-dev libxcb-shm0-dev libxcb-xinput-dev libxcb-randr0-dev
  libpipewire-0.3-dev libspa-0.2-dev
  libwayland-dev libwayland-bin wayland-protocols
  # run: Qt's X11 and Wayland platforms, and the fonts of the window's texts
  qt6-qpa-plugins qt6-wayland fonts-ipafont-gothic
)
test_packages=(
  # build the tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libxcb-xtest0-dev
  libxcb-record0-dev libxcb-res0-dev
  # checks, and the Debian package
  clang-format python3 desktop-file-utils appstream file dpkg-dev lintian man-db binutils
  # X11 tests
  xvfb xtrace xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi xclip
  # headless sway for the wlroots tests
  sway swaybg wl-clipboard
  # headless GNOME for the screen-sharing portal's tests
  mutter pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  dbus libglib2.0-bin
  # benchmarks: bench/profile_tick.py's tools
  valgrind strace linux-perf
  # the Windows build (the windows preset): MinGW-w64 with posix threads, GoogleTest's
  # sources for its tests, and Wine to run them (below: where the release has it)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest
)
# Installed where the release has them; what uses them says so when they are absent.
test_optional=(
  xzoom # bench/peers.sh's peer; Debian 13 has none
  wine fonts-wine # Debian testing may have none for a while; test.sh then leaves the
                 # Windows build out and says so
  wine64 # Wine's 64-bit loader (Debian 12; wine brings it in either way)
)
chroot_packages=(debootstrap git ca-certificates util-linux mount)

packages=()
optional=()
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") optional=("${test_optional[@]}") ;;
  chroot) packages=("${chroot_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test|chroot]" >&2
    exit 2
    ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Whether the archive apt knows of offers the package.
offered() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# An optional package that apt knows nothing of is looked for again after an update.
unknown=()
for p in "${optional[@]}"; do
  installed "$p" && continue
  if offered "$p"; then missing+=("$p"); else unknown+=("$p"); fi
done
if [ ${#missing[@]} -eq 0 ]; then
  for p in "${unknown[@]}"; do
    echo "install-deps: $p is not in this release's archive; left out"
  done
  echo "install-deps: everything is already installed"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
for p in "${unknown[@]}"; do
  if offered "$p"; then
    missing+=("$p")
  else
    echo "install-deps: $p is not in this release's archive; left out"
  fi
done
echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
