#!/usr/bin/env bash
# Installs, from Debian's packages, everything needed to build, run and test Tumblenest.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-multimedia-dev libqt6opengl6-dev libgl-dev
  libcurl4-openssl-dev libzip-dev libjpeg62-turbo-dev libvips-dev
  libsodium-dev  # Ed25519 signatures and SHA-256 of the update manifest
  libx11-dev libx11-xcb-dev libxcb1-dev libxext-dev libxtst-dev libxrandr-dev
  libxi-dev  # the virtual desktop's tests watch the root window's clicks beside a window manager's
  libxres-dev  # which process made a window: the X server tells, for clients that set no _NET_WM_PID
  libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xserver-xephyr openbox xdotool x11-utils x11-apps xdg-utils
  fonts-dejavu-core
  curl  # the download benchmark measures against the curl command
  dbus  # dbus-daemon: the task-bar progress test runs a private session bus
  dpkg-dev file  # the Debian package: dpkg-shlibdeps finds the libraries the executables link
  lintian  # the package test checks the package against Debian's rules
  nginx openssl  # the HTTPS update test: nginx on a loopback port, certificates made by the test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The tests start nginx themselves, as a process of their own; the system service the package brings
# would only keep port 80 open on this machine.
if [[ " ${missing[*]} " == *" nginx "* ]] && command -v systemctl >/dev/null; then
  $sudo systemctl disable --now nginx >/dev/null 2>&1 || true
fi
