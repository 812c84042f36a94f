# Helpers for scripts that drive Quandorexis in an X server of their own
# (started with xvfb-run): a window manager, waiting for a window by its
# title, closing a window the way a user does. Sourced, not run.

# Starts openbox with its own home folder, so that it writes nothing into
# the program's.
qx_start_wm()
{
    mkdir -p "$1"
    env HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache" XDG_DATA_HOME="$1/.local/share" \
        openbox >"$1/openbox.log" 2>&1 &
    QX_WM_PID=$!
    sleep 0.5
}

# Prints the id of the first window whose title matches the regular
# expression $1, waiting up to $2 tenths of a second (default 100).
qx_wait_window()
{
    local tries=${2:-100} id i
    for ((i = 0; i < tries; i++)); do
        id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Asks the window $1 to close, through the window manager (Alt+F4) once it
# has the focus; false when it would not take the focus.
qx_close_window()
{
    xdotool windowactivate --sync "$1" 2>/dev/null || return 1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || return 1
    xdotool key --clearmodifiers alt+F4
}

# Closes the window $1 of process $2 as a user does and waits for the process
# to end; tries again while another window took the focus or the key. False
# if the process is still running after that.
qx_close_program()
{
    local attempt
    for ((attempt = 0; attempt < 5; attempt++)); do
        qx_close_window "$1" || true
        qx_wait_exit "$2" 30 && return 0
    done
    return 1
}

# Waits up to $2 tenths of a second for process $1 to end; false if it is
# still running then.
qx_wait_exit()
{
    local i
    for ((i = 0; i < $2; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
