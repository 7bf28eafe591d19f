#!/usr/bin/env bash
# virtual-screen.sh <command> [<argument> ...]: runs the command on a virtual screen of its own (Xvfb,
# 1920 x 1200 at 24 bits, a desktop's, so that the editor's window fits at its design size and its pixels
# can be read back) and stops the screen when the command ends, with the command's status.
# The server picks a free display number itself (-displayfd) and takes it atomically, so that any
# number of these start side by side (the display tests run in parallel, each on its own screen). As
# xvfb-run does, the screen listens on no TCP port and lets in only clients holding its cookie, kept
# in a file of its own.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 <command> [<argument> ...]" >&2; exit 2; }
for tool in Xvfb xauth mcookie; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
server=
stop_screen() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap stop_screen EXIT
# A test that is stopped (its time-out) stops its screen too.
trap 'exit 143' TERM INT

# The server loads every cookie of its file, whatever display the entry names; the entry for the display
# it picks is added once it has picked one, for the clients to find.
auth=$work/Xauthority
cookie=$(mcookie)
xauth -q -f "$auth" add :0 . "$cookie" 2> /dev/null

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -auth "$auth" \
    3> "$work/display" > "$work/server.log" 2>&1 < /dev/null &
server=$!
# The number comes once the server accepts clients; an end of file means it stopped before that.
number=
read -r -t 60 number < "$work/display" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "the virtual screen did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie" 2> /dev/null

status=0
DISPLAY=:$number XAUTHORITY=$auth "$@" || status=$?
exit "$status"
