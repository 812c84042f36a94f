#!/usr/bin/env bash
# Builds the Debian package once and reads it back: it holds the program,
# its Media, the desktop files and the icons under /usr; its dependencies come
# from the program's libraries, with potrace recommended; its scripts update
# the desktop's caches; and the packaged program carries no path of the build.
set -euo pipefail
build=$1
out=$2
id=$3
here=$(dirname "$0")
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/quandorexis_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "no package in $out"; ls "$out"; exit 1; }
deb=${debs[0]}
fail=0

dpkg-deb --contents "$deb" | awk '{print $NF}' >"$out/contents.txt"
while IFS= read -r want; do
    case $want in '#'* | '') continue ;; esac
    grep -qxF "./usr/$want" "$out/contents.txt" || { echo "the package lacks /usr/$want"; fail=1; }
done <"$here/expected-files.txt"
if grep -v '^\./usr/' "$out/contents.txt" | grep -vqx '\./'; then
    echo "the package installs outside /usr:"
    grep -v '^\./usr/' "$out/contents.txt" | grep -vx '\./'
    fail=1
fi

dpkg -I "$deb" >"$out/info.txt"
field() { sed -n "s/^ $1: //p" "$out/info.txt"; }
[ "$(field Package)" = quandorexis ] || { echo "package name: $(field Package)"; fail=1; }
depends=$(field Depends)
names=$(echo "$depends" | tr ',' '\n' | awk '{print $1}')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libgif7 libheif1 libsquish0; do
    grep -qxF "$library" <<<"$names" || { echo "Depends lacks $library: $depends"; fail=1; }
done
[ "$(field Recommends)" = potrace ] || { echo "Recommends: $(field Recommends)"; fail=1; }
for script in postinst postrm; do
    grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script " "$out/info.txt" || { echo "no executable $script"; fail=1; }
done

dpkg-deb -x "$deb" "$out/tree"
program=$out/tree/usr/bin/quandorexis
if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then
    echo "the packaged program has a library path built in"
    fail=1
fi
if grep -qaF "$(cd "$build" && pwd)" "$program"; then
    echo "the packaged program holds the build folder's path"
    fail=1
fi
exit $fail
