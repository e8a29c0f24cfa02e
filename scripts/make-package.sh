#!/usr/bin/env bash
# Makes the Debian package on a fresh Debian 12 machine: installs what the build needs from Debian's
# packages (as root, or through sudo), builds only what ships, and writes build-package/tumblenest_*.deb.
#
#   ./scripts/make-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
  echo "make-package.sh: run it as root (su -), or install sudo first: the build needs Debian packages" >&2
  exit 1
fi
./scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=OFF -DTN_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target package
ls build-package/tumblenest_*.deb
