# An X server of our own and the program's windows on it. Needs Xvfb, xdpyinfo and xdotool.
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

XVFB_PID=""

# start_xvfb SCREEN LOG: starts Xvfb with one screen of SCREEN (such as 1024x768x24) on a display
# number that the server itself finds free, and waits until it answers there. Sets XVFB_PID and
# exports DISPLAY. Fails, with the server's log on standard error, when the server did not start
# within 10 s; a display number is taken only from the server we started, never guessed, so
# another server's screen is never drawn on.
start_xvfb() {
    local screen=$1 log=$2 number_file number=""
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" 2>"$log" &
    XVFB_PID=$!
    # Xvfb writes the number once it accepts clients.
    if wait_until --alive "$XVFB_PID" 10 grep -qx '[0-9]\+' "$number_file"; then
        number=$(cat "$number_file")
    fi
    rm -f "$number_file"
    if [ -z "$number" ] || ! kill -0 "$XVFB_PID" 2>/dev/null ||
        ! xdpyinfo -display ":$number" >/dev/null 2>&1; then
        echo "Xvfb did not start:" >&2
        tail -n 20 "$log" >&2
        kill "$XVFB_PID" 2>/dev/null
        XVFB_PID=""
        return 1
    fi
    export DISPLAY=":$number"
}

# first_window PID PATTERN [EXCEPT]: prints the first visible top-level window of process PID
# whose name matches PATTERN, other than window EXCEPT; fails when there is none.
first_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null); do
        [ "$id" != "${3:-}" ] && echo "$id" && return 0
    done
    return 1
}

# wait_for_window SECONDS PID PATTERN [EXCEPT]: first_window, waited for while PID runs.
wait_for_window() {
    local seconds=$1
    shift
    wait_until --alive "$1" "$seconds" first_window "$@"
}

# save_window WINDOW FILE: a PNG of WINDOW (or "root", the whole screen).
save_window() {
    import -window "$1" "$2" && echo "   saved $2"
}

# close_window PID WINDOW: asks WINDOW to close as a window manager's close box does and waits up
# to 10 s for process PID to end. Fails, saying why on standard error, unless it ended with 0.
close_window() {
    local pid=$1 status=0
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../tools/demo-data/close-window.py" "$2"
    wait_until 10 eval '! kill -0 "$pid" 2>/dev/null' || {
        echo "the program did not end when its window was closed" >&2
        return 1
    }
    wait "$pid" || status=$?
    [ "$status" = 0 ] || echo "the program ended with status $status" >&2
    return "$status"
}
