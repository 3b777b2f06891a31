#!/usr/bin/env bash
# Installs the Debian packages Quorvane needs, only those missing, then configures and builds.
# Usage: [QV_EXTRA_PACKAGES="pkg ..."] scripts/setup.sh BUILD_DIR [cmake options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?build folder}"; shift

packages=(build-essential cmake pkg-config libsqlite3-dev fonts-dejavu-core
          qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev qt6-image-formats-plugins
          libsane-dev sane-utils libsodium-dev libtiff-dev xvfb xauth poppler-utils
          libexif-dev zlib1g-dev
          libpng-dev libjpeg-dev
          ${QV_EXTRA_PACKAGES:-})
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
