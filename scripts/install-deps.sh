#!/usr/bin/env bash
# Installs everything the build, the program and the tests need (Debian 12).
# Idempotent: run it as often as you like.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  # build
  build-essential g++ cmake ninja-build pkg-config clang-format
  # engine libraries
  libsqlite3-dev sqlite3 libssl-dev openssl zlib1g-dev libuu-dev libxml2-dev
  # passwords in the desktop's secret store (Secret Service)
  libsecret-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a secret store on a private session bus for the password tests
  dbus-daemon gnome-keyring
  # the desktop folder lookup of the uninstall helper
  xdg-user-dirs
  # real encoders and decoders for fixtures
  sharutils macutils python3-yenc uudeview par2
  # the real news server of the end-to-end tests
  inn2
  # the desktop program: Qt 6 Widgets and WebEngine, and a virtual display for its tests
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libgl-dev
  xvfb xauth fonts-dejavu-core hicolor-icon-theme adwaita-icon-theme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null; then
    # inn2's configure step fails on a host name without a domain; give INN one and configure again
    $SUDO bash "$(dirname "$0")/test-services.sh" fix-install
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  fi
fi
