#!/usr/bin/env bash
# Installs the Debian packages forkwise needs to build, run, test and benchmark.
# Idempotent: only packages that dpkg does not report as installed are fetched.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libqt6svg6 qt6-wayland
  libsqlite3-dev sqlite3 libxml2-dev libglib2.0-dev libglib2.0-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  dbus-daemon desktop-file-utils
  # The desktops' own openers, which the tests drive: xdg-open, gio, kde-open5, exo-open and
  # Python's webbrowser; and lintian, which checks the package.
  xdg-utils kde-cli-tools exo-utils python3 lintian
  xvfb xauth x11-utils trayer fonts-dejavu-core
  dpkg-dev file appstream
  libpsl-dev xdotool libfontconfig-dev libpng-dev
  # The tests that run the bookmarklet and the browser extension in a real browser.
  nodejs chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
