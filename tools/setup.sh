#!/usr/bin/env bash
# Installs every Debian package that building, testing and taking screenshots of Zolt needs.
# Safe to run again: it does nothing (and says nothing) when everything is present.
set -euo pipefail
source "$(dirname "$0")/toolchain.sh"

# The compiler and clang-format by their versioned names (toolchain.sh).
PACKAGES=(
  build-essential "$ZOLT_CXX" cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev
  libxcb1-dev
  libical-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  "$ZOLT_CLANG_FORMAT" "$ZOLT_CLANG_TIDY"
  xvfb xauth imagemagick fonts-dejavu-core xdotool openbox x11-utils
  qt6-gtk-platformtheme
  desktop-file-utils appstream
  poppler-utils
  # The reminders' tests: a session bus of their own and a notification daemon on it.
  dbus dunst
  khal
  # The calendar accounts' tests: two CalDAV servers they start on the loopback address.
  radicale xandikos
  # Their passwords: libsecret, tested with gnome-keyring on a bus of the tests' own.
  libsecret-1-dev gnome-keyring
)

# The tests of file permissions run as this user when the suite runs as the
# superuser (as CI does), whom permissions do not bind.
if [ "$(id -u)" -eq 0 ] && ! getent passwd zolt-test >/dev/null; then
  useradd --system --no-create-home --shell /usr/sbin/nologin zolt-test
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
