#!/usr/bin/env bash
# The installed program, started from its DESTDIR with its sample sketch on its
# command line (run inside xvfb-run): it finds its Media in share/quandorexis (the
# Mode window's skin, the default folders), opens the sketch, hands the
# shipped user guide to the desktop on F12, closes when the user closes it,
# and writes nothing but its settings file in the user's data folder.
set -euo pipefail
check=$1
root=$check/root
run=$check/run
source "$(dirname "$0")/../../desktop/xsession.sh"

rm -rf "$run"
mkdir -p "$run/home" "$run/tmp" "$run/runtime"
chmod 700 "$run/runtime"
# One of the sample sketches that come with the program.
sketch=$root/usr/share/quandorexis/Media/Sketches/Coaster.eps

# The desktop's HTML handler, for this run only: it notes what it was given.
mkdir -p "$run/desktop/applications"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\n' "$run" >"$run/desktop/note-page"
chmod +x "$run/desktop/note-page"
printf '[Desktop Entry]\nType=Application\nName=Note page\nExec=%s %%u\nMimeType=text/html;\n' \
    "$run/desktop/note-page" >"$run/desktop/applications/note-page.desktop"
printf '[Default Applications]\ntext/html=note-page.desktop\n' >"$run/desktop/applications/mimeapps.list"
export XDG_DATA_DIRS=$run/desktop:/usr/share

qx_start_wm "$run/wm"
trap 'kill $QX_WM_PID 2>/dev/null || true' EXIT
touch "$run/started"
sleep 1

export HOME=$run/home TMPDIR=$run/tmp XDG_RUNTIME_DIR=$run/runtime
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export QT_QPA_PLATFORM=xcb
"$root/usr/bin/quandorexis" "$sketch" &
program=$!

# The title names the sketch only once start-up is through: a message box on
# the way (a skin not found) would hold it up, and a sketch that could not be
# read leaves the title at "Untitled".
fail=0
title='^Quandorexis - Coaster\.eps \([1-9][0-9]* points\) \[[A-Z ]*\]$'
if ! window=$(qx_wait_window "$title" 150); then
    echo "no main window with the sketch's title; windows:"
    xdotool search --name . getwindowname %@ 2>/dev/null || true
    kill $program
    exit 1
fi
guide=$root/usr/share/quandorexis/Guide/UserGuide
xdotool windowactivate --sync "$window" key F12
for ((i = 0; i < 100; i++)); do
    [ -s "$run/opened" ] && break
    sleep 0.1
done
opened=$(cat "$run/opened" 2>/dev/null || true)
if [ "$opened" != "$guide" ] && [ "$opened" != "file://$guide" ]; then
    echo "F12 opened \"$opened\", not the shipped guide $guide"
    fail=1
fi

if ! qx_close_program "$window" $program; then
    echo "the program did not close"
    kill $program
    exit 1
fi
wait $program

settings="$XDG_DATA_HOME/Tamberlind Software/Quandorexis/Quandorexis.txt"
if [ ! -f "$settings" ]; then
    echo "no settings file at $settings"
    exit 1
fi
# The default folders sit in the program folder the program found.
iconv -f UTF-16LE -t UTF-8 "$settings" | tr -d '\r' >"$run/settings.txt"
media=$root/usr/share/quandorexis/Media
for line in "FolderOpenSketch	$media/Sketches" "FolderSelectPicture	$media/Pictures"; do
    grep -qxF "$line" "$run/settings.txt" || { echo "settings lack: $line"; fail=1; }
done

written=$(find "$root" "$run/tmp" -newer "$run/started" -print)
if [ -n "$written" ]; then
    echo "written outside the user's folders:"
    echo "$written"
    fail=1
fi
unexpected=$(find "$HOME" -type f ! -path "$XDG_DATA_HOME/Tamberlind Software/*" -print)
if [ -n "$unexpected" ]; then
    echo "files outside the user's data folder:"
    echo "$unexpected"
    fail=1
fi
exit $fail
