#!/usr/bin/env bash
# Installs what building, running and testing Tillora needs on Debian 12 (as root). Quick when all is present.
# Qt print support (Qt6PrintSupport) comes with qt6-base-dev on Debian 12. The pass photo's camera runs on
# Qt Multimedia, whose Linux back end reads the camera through GStreamer (v4l2src is in plugins-good).
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ ccache pkgconf git
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libsimdjson-dev libpoppler-qt6-dev libcurl4-openssl-dev
  libsqlite3-dev libssl-dev openssl libcpp-httplib-dev libzip-dev
  libgtest-dev libgmock-dev
  xvfb xauth fonts-dejavu-core
  python3
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
