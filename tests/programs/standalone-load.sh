#!/usr/bin/env bash
# Starts the real standalone program on a virtual screen of its own with a fresh home folder and an
# instrument file as its one argument. Within 30 s the window must show the loaded instrument: the
# groups panel's first row selected (its accent gradient) and the instrument's name in the header's
# project-name box, neither of which an empty editor shows. The screenshot is loaded.png in
# ui-snapshots/Standalone/ under VELMORA_SNAPSHOT_DIR (a temporary folder when unset). Then the space
# bar is pressed and released (the program keeps running), the File menu opens (loaded-file-menu.png)
# and SIGTERM ends the program.
#
# Usage: standalone-load.sh <standalone program> <instrument file>
set -euo pipefail

VELMORA_SOURCE_ONLY=1 source "$(dirname "${BASH_SOURCE[0]}")/standalone-window.sh"

fail() {
    echo "StandaloneLoad: $*" >&2
    return 1
}

# At 100 %, in editor coordinates: two points of the groups panel's first row (near its top and its
# bottom, left of its name) and the text area of the header's project-name box.
group_row_top=(1287 207)
group_row_bottom=(1287 237)
name_box=(530 25 180 25) # x y w h

# The row's accent gradient: a violet (red and blue above green) that darkens downwards; the name box
# holds bright text.
check_loaded_png() {
    local png=$1 ox oy origin
    origin=$(editor_origin "$png") || return 1
    read -r ox oy <<< "$origin"
    local values top bottom
    read_pixels values "$png" $((ox + group_row_top[0])) $((oy + group_row_top[1])) \
        $((ox + group_row_bottom[0])) $((oy + group_row_bottom[1])) || return 1
    local r g b r2 g2 b2
    read -r r g b < <(channels "${values[0]}")
    read -r r2 g2 b2 < <(channels "${values[1]}")
    [ "$r" -gt "$g" ] && [ "$b" -gt "$g" ] && [ "$b" -ge 80 ] ||
        { fail "groups panel: the first row's top is ${values[0]}, not the selected row's violet"; return 1; }
    [ $((r2 + g2 + b2)) -lt $((r + g + b)) ] ||
        { fail "groups panel: the first row does not darken downwards (${values[0]} to ${values[1]})"; return 1; }

    local brightest
    brightest=$(convert "$png" -crop "${name_box[2]}x${name_box[3]}+$((ox + name_box[0]))+$((oy + name_box[1]))" +repage \
        -colorspace gray -format '%[fx:int(255 * maxima)]' info:)
    [ "$brightest" -ge 100 ] || { fail "project name: no text in the header's name box (brightest $brightest)"; return 1; }
}

shot_loaded() {
    screenshot "$dir/loaded.png" "$wx" "$wy" "$ww" "$wh" && check_loaded_png "$dir/loaded.png"
}

inside_load() {
    local app=$1 instrument=$2 log=$3
    "$app" "$instrument" > "$log" 2>&1 &
    program=$!
    trap 'kill -KILL "$program" 2> /dev/null || true' EXIT

    local started=$SECONDS
    wait_for_window
    retry $((30 - (SECONDS - started))) shot_loaded
    echo "the loaded instrument is shown: its group selected and its name in the header"

    xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
    xdotool keydown space
    sleep 0.3
    xdotool keyup space
    sleep 0.3
    kill -0 "$program" 2> /dev/null || { fail "the program ended after the space bar"; return 1; }

    open_file_menu "$dir/loaded-file-menu.png" "$dir/loaded.png"
    echo "the File menu opens over the loaded instrument; screenshots in $dir"
    terminate_program
}

if [ "${1:-}" = "--inside" ]; then
    shift
    dir=$1
    shift
    inside_load "$@"
    exit
fi

app=${1:?usage: standalone-load.sh <standalone program> <instrument file>}
instrument=${2:?usage: standalone-load.sh <standalone program> <instrument file>}
[ -x "$app" ] || { echo "no standalone program at $app" >&2; exit 1; }
[ -f "$instrument" ] || { echo "no instrument at $instrument" >&2; exit 1; }
for tool in Xvfb xauth xwininfo import convert identify xdotool; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

dir=$(snapshot_dir)
rm -f "$dir/loaded.png" "$dir/loaded-file-menu.png"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
on_virtual_screen "${BASH_SOURCE[0]}" "$log" "$dir" "$app" "$(realpath "$instrument")" "$log"
