#!/usr/bin/env bash
# The installed desktop files: the menu entry and the AppStream data pass
# their validators, the element-file type is recognised by name and by its
# first line while EPS files keep their own type, the icons have their sizes,
# and the user guide is HTML to the desktop although its name has no
# extension.
set -euo pipefail
check=$1
id=$2
share=$check/root/usr/share
work=$check/files
rm -rf "$work"
mkdir -p "$work"
fail=0

desktop-file-validate "$share/applications/$id.desktop" || fail=1
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail=1

# The entry offers the program for its own files and for EPS files; nothing
# installed claims the desktop's default for a type.
mimes=$(sed -n 's/^MimeType=//p' "$share/applications/$id.desktop")
for type in application/x-quandorexis-elements application/postscript image/x-eps; do
    [[ ";$mimes" == *";$type;"* ]] || { echo "the entry does not list $type"; fail=1; }
done
if find "$check/root" -name '*mimeapps.list' | grep -q .; then
    echo "the install sets default applications"
    fail=1
fi

# File types as the desktop sees them once the package's database is built.
cp -r "$share/mime" "$work/mime"
update-mime-database "$work/mime" 2>/dev/null
type_of()
{
    XDG_DATA_DIRS=$work:/usr/share gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
printf 'Quandorexis 1\r\nMove 0 0 0 0\r\nElement "Lift hill" 200 100\r\n' >"$work/plain.qs"
printf '\xef\xbb\xbfQuandorexis\r\n' >"$work/utf8.qs"
printf '\xff\xfeQ\0u\0a\0n\0d\0o\0r\0e\0x\0i\0s\0\r\0\n\0' >"$work/utf16.qs"
printf 'Quandorexis\r\n' >"$work/NO-EXTENSION"
printf 'PREFIX ex: <http://example.org/>\nSELECT * WHERE { ?s ?p ?o }\n' >"$work/query.qs"
printf '%s\r\n' '%!PS-Adobe-3.0 EPSF-3.0' '%%BoundingBox: 0 0 10 10' '0 0 moveto' '10 10 lineto' 'stroke' >"$work/track.eps"
while read -r file want; do
    got=$(type_of "$work/$file")
    [ "$got" = "$want" ] || { echo "$file: $got, not $want"; fail=1; }
done <<'TABLE'
plain.qs application/x-quandorexis-elements
utf8.qs application/x-quandorexis-elements
utf16.qs application/x-quandorexis-elements
NO-EXTENSION application/x-quandorexis-elements
query.qs application/sparql-query
track.eps image/x-eps
TABLE

for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/$id.png
    file -b "$icon" | grep -q "PNG image data, $size x $size," || { echo "$icon: $(file -b "$icon")"; fail=1; }
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || { echo "the scalable icon is no SVG"; fail=1; }

guide=$share/quandorexis/Guide/UserGuide
got=$(xdg-mime query filetype "$guide")
[ "$got" = text/html ] || { echo "the user guide is $got to the desktop, not text/html"; fail=1; }
# Every picture the guide shows ships beside it.
for picture in $(grep -o 'src="[^"]*"' "$guide" | sed 's/^src="//; s/"$//'); do
    [ -f "$share/quandorexis/Guide/$picture" ] || { echo "the guide's picture $picture is missing"; fail=1; }
done
exit $fail
