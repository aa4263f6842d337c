#!/usr/bin/env bash
# Builds the Debian package of this build tree, unpacks it into a temporary root and runs the
# programs from there.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip rather than xz: the test's build carries the sanitizers and is large.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip -B "$work/out" >/dev/null) || fail "cpack"
deb=$(find "$work/out" -maxdepth 1 -name 'forkwise_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no package was written"

depends=$(dpkg-deb --field "$deb" Depends)
for package in libqt6widgets6 libsqlite3-0 libxml2 libglib2.0-0 libqt6svg6; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# Only what the programs link and load; the display platforms come with libqt6gui6.
! grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "Depends names qt6-qpa-plugins: $depends"
grep -q 'desktop-file-utils' <<<"$(dpkg-deb --field "$deb" Recommends)" ||
  fail "desktop-file-utils is not recommended"
contents=$(dpkg-deb --contents "$deb")
# The browser extension, a folder to load unpacked, and the program it talks to.
for file in ./usr/share/applications/forkwise.desktop ./usr/share/doc/forkwise/copyright \
    ./usr/share/doc/forkwise/changelog.Debian.gz ./usr/share/man/man1/forkwise.1.gz \
    ./usr/share/man/man1/forkwise-app.1.gz ./usr/share/man/man1/forkwisectl.1.gz \
    ./usr/share/forkwise/extension/manifest.json ./usr/share/forkwise/extension/background.js \
    ./usr/bin/forkwise-native-host; do
  grep -q " $file\$" <<<"$contents" || fail "the package has no $file"
done
# The modules are private: nothing for the loader's cache, so no ldconfig.
dpkg-deb --control "$deb" "$work/control"
! grep -qs ldconfig "$work/control"/* || fail "the package runs ldconfig: $(ls "$work/control")"
# Installing must not make Forkwise the default browser: the menu entry offers no web types
# (only forkwise: addresses).
! dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/forkwise.desktop |
  grep -E '^MimeType=.*(x-scheme-handler/https?|text/html)' || fail "the menu entry declares web types"

# What a Debian maintainer checks first; any error fails.
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --no-tag-display-limit "$deb" 2>&1) || true
  ! grep -E '^E: ' <<<"$lintian_out" || fail "lintian reports errors"
else
  echo "SKIP lintian: not installed (scripts/install-deps.sh installs it)"
fi

dpkg -x "$deb" "$work/root"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$work/root/usr/bin/forkwise" --version | grep -Eq '^forkwise [0-9.]+\+[0-9]+$' ||
  fail "forkwise --version from the package"
"$work/root/usr/bin/forkwisectl" --help | grep -q '^usage: forkwisectl' ||
  fail "forkwisectl --help from the package"
echo "package $(basename "$deb") checked"
