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
for package in libqt6widgets6 libsqlite3-0 libxml2 libglib2.0-0 qt6-qpa-plugins; do
  grep -q "$package" <<<"$depends" || fail "Depends lacks $package: $depends"
done
contents=$(dpkg-deb --contents "$deb")
grep -q './usr/share/applications/forkwise.desktop' <<<"$contents" || fail "the package has no menu entry"
# The browser extension, a folder to load unpacked, and the program it talks to.
for file in ./usr/share/forkwise/extension/manifest.json ./usr/share/forkwise/extension/background.js \
    ./usr/bin/forkwise-native-host; do
  grep -q "$file" <<<"$contents" || fail "the package lacks $file"
done

dpkg -x "$deb" "$work/root"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$work/root/usr/bin/forkwise" --version | grep -Eq '^forkwise [0-9.]+\+[0-9]+$' ||
  fail "forkwise --version from the package"
"$work/root/usr/bin/forkwisectl" --help | grep -q '^usage: forkwisectl' ||
  fail "forkwisectl --help from the package"
echo "package $(basename "$deb") checked"
