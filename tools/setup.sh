#!/bin/sh
# Installs the Debian packages needed to build, run and test the three programs.
# Safe to run again: apt-get skips what is already installed.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev qt6-translations-l10n libqt6dbus6 libqt6network6 \
  libsqlite3-dev sqlite3 \
  libical-dev \
  fonts-dejavu-core fonts-liberation \
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev \
  xvfb xauth openbox tint2 xdotool x11-utils imagemagick faketime dbus-daemon \
  birthday calendar abook \
  desktop-file-utils appstream lintian librsvg2-bin dpkg-dev fakeroot file gzip \
  clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
