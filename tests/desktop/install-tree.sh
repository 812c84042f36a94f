#!/usr/bin/env bash
# Installs the build under /usr into a fresh DESTDIR, as the package does, for
# the checks that read the installed tree. Every installed file must land in
# the DESTDIR under the prefix, and the desktop's caches are not touched there.
set -euo pipefail
build=$1
check=$2
root=$check/root
here=$(dirname "$0")

rm -rf "$check"
mkdir -p "$check"
DESTDIR=$root cmake --install "$build" --prefix /usr >"$check/install.log"

fail=0
# The manifest names each file as the prefix sees it: all of them must lie
# under the prefix (an absolute destination would not follow it) and have
# landed under the DESTDIR.
while IFS= read -r file; do
    case $file in
    /usr/*) [ -f "$root$file" ] || { echo "not in the DESTDIR: $file"; fail=1; } ;;
    *) echo "installed outside the prefix: $file"; fail=1 ;;
    esac
done <"$build/install_manifest.txt"

while IFS= read -r want; do
    case $want in '#'* | '') continue ;; esac
    if [[ $want == */ ]]; then
        [ -d "$root/usr/$want" ] || { echo "missing folder: /usr/$want"; fail=1; }
    else
        [ -f "$root/usr/$want" ] || { echo "missing file: /usr/$want"; fail=1; }
    fi
done <"$here/expected-files.txt"

# The caches belong to the system the tree is unpacked on.
for cache in share/mime/mime.cache share/applications/mimeinfo.cache share/icons/hicolor/icon-theme.cache; do
    [ ! -e "$root/usr/$cache" ] || { echo "a cache was made in the DESTDIR: /usr/$cache"; fail=1; }
done
exit $fail
