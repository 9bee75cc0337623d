#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Linovex need.
# The one list of packages: the README's commands and CI all come through here.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config lintian
  libgtest-dev libgmock-dev libbenchmark-dev
  libcapi20-3 libcapi20-dev
  libpcap-dev tshark
  desktop-file-utils appstream systemd man-db groff-base
  qt6-base-dev qt6-multimedia-dev qt6-charts-dev qt6-translations-l10n libxcb1-dev fonts-dejavu-core
  xvfb xauth x11-utils xdotool imagemagick openbox trayer xdg-utils
  dbus-daemon python3-dbusmock netcat-openbsd
  libmosquitto-dev mosquitto mosquitto-clients
  libsqlite3-dev libpq-dev postgresql chromium
  libphonenumber-dev
  libmicrohttpd-dev curl openssl
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" > /dev/null || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ] || [ "${CI:-}" = "true" ]; then
  # tshark's package asks whether non-root users may capture; answer no so the install never
  # waits for a question.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${PACKAGES[@]}"
fi
