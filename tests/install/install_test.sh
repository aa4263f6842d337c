#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed copy is a desktop
# program: its files validate, its programs answer --help and --version without starting, and
# registering from it names the installed launcher and icon.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# An empty entry in a run path is the current folder: a library planted there would be loaded.
for program in "$build"/bin/forkwise "$build"/bin/forkwise-app "$build"/bin/forkwisectl \
    "$prefix"/bin/forkwise "$prefix"/bin/forkwise-app "$prefix"/bin/forkwisectl; do
  ! readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qE '\[:|::|:\]|\[\]' ||
    fail "$program searches the current folder for libraries: $(readelf -d "$program" | grep PATH)"
done

for file in bin/forkwise bin/forkwise-app bin/forkwisectl \
    share/forkwise/icon.png share/forkwise/question.png share/forkwise/question-64.png \
    share/applications/forkwise.desktop share/metainfo/org.forkwise.Forkwise.metainfo.xml \
    share/icons/hicolor/scalable/apps/forkwise.svg share/icons/hicolor/16x16/apps/forkwise.png \
    share/icons/hicolor/256x256/apps/forkwise.png share/doc/forkwise/README.md \
    share/forkwise/hicolor/forkwise-24.png \
    share/doc/forkwise/rules.md share/bash-completion/completions/forkwisectl \
    share/zsh/site-functions/_forkwisectl share/man/man1/forkwise.1.gz \
    share/man/man1/forkwise-app.1.gz share/man/man1/forkwisectl.1.gz bin/forkwise-native-host \
    share/forkwise/extension/manifest.json share/forkwise/extension/background.js; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ ! -e "$prefix/bin/assets" ] || fail "the build tree's assets folder was installed"
# The modules the programs load when first needed, from beside the programs' libraries.
for module in forkwise-day-chart forkwise-http forkwise-html forkwise-public-suffix \
    forkwise-desktop-entries; do
  compgen -G "$prefix/lib*/forkwise/modules/$module.so" >/dev/null ||
    fail "the module $module is not installed"
done
[ ! -e "$prefix/bin/modules" ] || fail "the build tree's modules folder was installed"

desktop-file-validate "$prefix/share/applications/forkwise.desktop" || fail "desktop entry"
grep -q '^Exec=forkwise %U$' "$prefix/share/applications/forkwise.desktop" || fail "Exec line"
appstreamcli validate --no-net "$prefix/share/metainfo/org.forkwise.Forkwise.metainfo.xml" ||
  fail "AppStream metadata"

# A home of its own: nothing here may touch the user's files or a running Forkwise.
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

out=$("$prefix/bin/forkwise" --version) || fail "forkwise --version exits $?"
[[ $out =~ ^forkwise\ [0-9]+\.[0-9]+\.[0-9]+\+[0-9]+$ ]] || fail "forkwise --version says '$out'"
"$prefix/bin/forkwise" --help | grep -q '^Usage: forkwise' || fail "forkwise --help"
"$prefix/bin/forkwisectl" --version | grep -Eq '^forkwisectl [0-9.]+\+[0-9]+$' ||
  fail "forkwisectl --version"
"$prefix/bin/forkwisectl" --help | grep -q '^usage: forkwisectl COMMAND' || fail "forkwisectl --help"
for command in "links" "links list" "links add" "links show" "links open" "links dismiss" \
    "links restore" "links snooze" "links label" "stats" "browsers" "browsers open" "register" \
    "unregister" "rules" "rules check" "rules fmt" "rules import" "rules export" "rules list" \
    "rules remove" "rules enable" "rules disable" "rules move" "rules simulate" "help" \
    "completion"; do
  # shellcheck disable=SC2086 # the command's words are separate arguments
  out=$("$prefix/bin/forkwisectl" $command --help) || fail "forkwisectl $command --help exits $?"
  grep -q "usage: forkwisectl $command" <<<"$out" || fail "forkwisectl $command --help says: $out"
done
# The installed completion is the one the installed program prints, and bash reads it.
cmp -s <("$prefix/bin/forkwisectl" completion bash) "$prefix/share/bash-completion/completions/forkwisectl" ||
  fail "the installed bash completion is not the program's"
bash -c "source '$prefix/share/bash-completion/completions/forkwisectl' && complete -p forkwisectl" \
  >/dev/null || fail "bash cannot load the installed completion"
[ ! -e "$HOME/.local/share/forkwise" ] || fail "asking for help opened the store"
[ ! -e "$XDG_RUNTIME_DIR/forkwise" ] || fail "asking for help started Forkwise"

mkdir -p "$XDG_CONFIG_HOME/chromium"  # a browser that has run here
"$prefix/bin/forkwisectl" register >/dev/null || fail "forkwisectl register"
host=$XDG_CONFIG_HOME/chromium/NativeMessagingHosts/org.forkwise.forkwise.json
grep -qF "\"path\": \"$prefix/bin/forkwise-native-host\"" "$host" ||
  fail "the extension's host manifest names: $(grep path "$host")"
entry=$XDG_DATA_HOME/applications/forkwise.desktop
grep -qxF "Exec=$prefix/bin/forkwise %u" "$entry" || fail "registration runs: $(grep ^Exec "$entry")"
grep -qxF "Icon=forkwise" "$entry" || fail "registration icon: $(grep ^Icon "$entry")"
desktop-file-validate "$entry" || fail "the registered entry"
# The manual pages say what the programs' help says.
for program in forkwise forkwisectl; do
  first=$("$prefix/bin/$program" --help | head -n 1)
  zcat "$prefix/share/man/man1/$program.1.gz" | grep -qxF "$first" ||
    fail "the manual page of $program lacks: $first"
done
echo "installed copy under $prefix checked"
