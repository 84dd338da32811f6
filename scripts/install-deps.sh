#!/usr/bin/env bash
# Installs, from Debian's archive, everything kemro needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkgconf clang-format python3
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libxcb1-dev libxcb-shm0-dev libxcb-xinput-dev libxcb-randr0-dev libxcb-xtest0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpipewire-0.3-dev libspa-0.2-dev
  libwayland-dev libwayland-bin wayland-protocols
  # run
  fonts-ipafont-gothic qt6-wayland
  # tests and checks
  xvfb xtrace xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  desktop-file-utils appstream file dpkg-dev lintian man-db binutils
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi xclip
  sway swaybg wl-clipboard
  # headless GNOME for the screen-sharing portal's tests
  mutter pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  dbus libglib2.0-bin
  # benchmarks: bench/peers.sh (its peer, and the X server's request count), and
  # bench/profile_tick.py's tools
  xzoom libxcb-record0-dev libxcb-res0-dev
  valgrind strace linux-perf
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is already installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
