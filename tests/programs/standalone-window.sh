#!/usr/bin/env bash
# Starts the real standalone program on a virtual screen of its own (1920 x 1200) with a fresh home
# folder, waits (at most 30 s) for its window "Velmora", screenshots the window into
# ui-snapshots/Standalone/window.png under VELMORA_SNAPSHOT_DIR (a temporary folder when unset), checks
# the editor's pixels at the 100 % layout, clicks the header's File button and checks the open menu in
# file-menu.png, then ends the program with SIGTERM, which must end it within 5 s.
#
# Usage: standalone-window.sh <standalone program> [--window-only]
#        standalone-window.sh --check-images <window.png> <file-menu.png>
# --window-only starts the program, waits for the window, screenshots it and ends it, without the
# editor's pixel and menu checks. --check-images runs those checks again on two saved screenshots.
set -euo pipefail

# The editor's design size and, at 100 %, its places in editor coordinates.
design_w=1500
design_h=1006
header=(8 8 738 149)      # x y w h of the header panel
content=(8 165 1253 833)  # x y w h of the content area
file_button=(507 66 75 28)
file_menu=(507 94)        # the File menu opens below its button, left-aligned with it
menu_w=305                # the dropdown's width at 100 %
menu_main_h=219           # the main panel: 7 rows of 28, 3 gaps of 7, a border of 1 above and below
submenu_x=152             # the New submenu, in menu coordinates: beside the main panel (152 - 1 + a least length of 1)
submenu_w=153
submenu_h=58

fail() {
    echo "StandaloneWindow: $*" >&2
    return 1
}

# pixels <png> <x> <y> [<x> <y> ...]: the RRGGBB hex value of each pixel, one per line.
pixels() {
    local png=$1
    shift
    local format=
    while [ $# -gt 0 ]; do
        format+="%[hex:u.p{$1,$2}]\n"
        shift 2
    done
    convert "$png" -depth 8 -format "$format" info:
}

# read_pixels <array name> <png> <x> <y> ...: the pixels into the array, failing when any is missing.
read_pixels() {
    local -n into=$1
    local png=$2
    shift 2
    mapfile -t into < <(pixels "$png" "$@")
    [ "${#into[@]}" -eq $(($# / 2)) ] || { fail "could not read the pixels of $png"; return 1; }
}

# The channels of a hex value as three decimal numbers.
channels() {
    printf '%d %d %d\n' "0x${1:0:2}" "0x${1:2:2}" "0x${1:4:2}"
}

# grey_between <hex> <low> <high>: true when the pixel is grey (R = G = B) with its level in [low, high].
grey_between() {
    local r g b
    read -r r g b < <(channels "$1")
    [ "$r" -eq "$g" ] && [ "$g" -eq "$b" ] && [ "$r" -ge $(($2)) ] && [ "$r" -le $(($3)) ]
}

# darker_than <hex> <level>: true when no channel exceeds the level.
darker_than() {
    local r g b
    read -r r g b < <(channels "$1")
    [ "$r" -le $(($2)) ] && [ "$g" -le $(($2)) ] && [ "$b" -le $(($2)) ]
}

# The editor's origin in a screenshot of the window: JUCE's window draws its own title bar and a
# border b around the editor, so the editor sits b from the left, right and bottom edges.
editor_origin() {
    local png=$1 size w h
    size=$(identify -format '%w %h' "$png")
    read -r w h <<< "$size"
    if [ "$w" -lt "$design_w" ] || [ "$h" -lt "$design_h" ]; then
        fail "the window in $png is ${w} x ${h}: too small for the editor at 100 % (${design_w} x ${design_h})"
        return 1
    fi
    local border=$(( (w - design_w) / 2 ))
    echo "$border $(( h - design_h - border ))"
}

# The header's vertical gradient (0xFF191919 at the top, flat 0xFF171717 from 40 % of its height) in
# the margins left and right of its widgets, and the content area's frame outline 0xFF050505 (within one
# step per channel) on all four sides, with the canvas 0xFF141414 just outside it.
check_window_png() {
    local png=$1 ox oy origin
    origin=$(editor_origin "$png") || return 1
    read -r ox oy <<< "$origin"

    local hx=$((ox + header[0])) hy=$((oy + header[1])) hw=${header[2]}
    local left=$((hx + 4)) right=$((hx + hw - 5)) top=$((hy + 10)) bottom=$((hy + 120))
    local values
    read_pixels values "$png" "$left" "$top" "$right" "$top" "$left" "$bottom" "$right" "$bottom" || return 1
    local i
    for i in 0 1; do
        grey_between "${values[$i]}" 0x18 0x19 ||
            { fail "header gradient: pixel $i near the top is ${values[$i]}, not 181818..191919"; return 1; }
    done
    for i in 2 3; do
        [ "${values[$i]}" = "171717" ] ||
            { fail "header gradient: pixel $((i - 2)) near the bottom is ${values[$i]}, not 171717"; return 1; }
    done

    local cx=$((ox + content[0])) cy=$((oy + content[1])) cw=${content[2]} ch=${content[3]}
    local midx=$((cx + cw / 2)) midy=$((cy + ch / 2)) cr=$((cx + cw - 1)) cb=$((cy + ch - 1))
    read_pixels values "$png" "$midx" "$cy" "$midx" "$cb" "$cx" "$midy" "$cr" "$midy" \
        "$midx" $((cy - 1)) "$midx" $((cb + 1)) $((cx - 1)) "$midy" $((cr + 1)) "$midy" || return 1
    local sides=(top bottom left right)
    for i in 0 1 2 3; do
        # The outline is blended at a fractional edge: its last bit may differ, as in the in-process checks.
        grey_between "${values[$i]}" 0x04 0x06 ||
            { fail "content frame: the ${sides[$i]} outline is ${values[$i]}, not 050505 (+-1)"; return 1; }
        [ "${values[$((i + 4))]}" = "141414" ] ||
            { fail "content frame: the canvas outside its ${sides[$i]} side is ${values[$((i + 4))]}, not 141414"; return 1; }
    done
}

# The File menu open below its button with the pointer on its first row ("New"), whose submenu then
# spans the dropdown's width: the outlines of the main panel and of the submenu at their places, and
# the window unchanged from the dropdown's right edge on and below the submenu.
check_menu_png() {
    local png=$1 before=$2 ox oy origin
    origin=$(editor_origin "$png") || return 1
    read -r ox oy <<< "$origin"
    local mx=$((ox + file_menu[0])) my=$((oy + file_menu[1]))

    local probes=(
        "$mx" $((my + 150))                                   # main panel, left outline
        $((mx + 75)) "$my"                                    # main panel, top outline
        $((mx + 75)) $((my + menu_main_h - 1))                # main panel, bottom outline
        $((mx + submenu_x + submenu_w - 1)) $((my + 29))      # submenu, right outline
        $((mx + submenu_x + 76)) "$my"                        # submenu, top outline
        $((mx + menu_w)) $((my + 29))                         # right of the dropdown
        $((mx + menu_w + 8)) $((my + 100))
        $((mx + submenu_x + 76)) $((my + submenu_h + 40))     # below the submenu
    )
    local values old
    read_pixels values "$png" "${probes[@]}" || return 1
    read_pixels old "$before" "${probes[@]}" || return 1
    local names=("main panel's left outline" "main panel's top outline" "main panel's bottom outline"
        "submenu's right outline" "submenu's top outline")
    local i
    for i in 0 1 2 3 4; do
        darker_than "${values[$i]}" 4 ||
            { fail "file menu: the ${names[$i]} at (${probes[$((2 * i))]}, ${probes[$((2 * i + 1))]}) is ${values[$i]}, not dark"; return 1; }
    done
    [ "${values[0]}" != "${old[0]}" ] || { fail "file menu: the window did not change where the menu opens"; return 1; }
    for i in 5 6 7; do
        [ "${values[$i]}" = "${old[$i]}" ] ||
            { fail "file menu: (${probes[$((2 * i))]}, ${probes[$((2 * i + 1))]}) outside the menu changed from ${old[$i]} to ${values[$i]}"; return 1; }
    done
}

# retry <seconds> <command ...>: runs the command until it succeeds or the time is up (a window paints
# a moment after it appears); the last failure is reported.
retry() {
    local deadline=$((SECONDS + $1)) errors
    shift
    errors=$(mktemp)
    until "$@" 2> "$errors"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$errors" >&2
            rm -f "$errors"
            return 1
        fi
        sleep 0.5
    done
    rm -f "$errors"
}

# screenshot <png> <x> <y> <w> <h>: the screen cut to the window.
screenshot() {
    import -window root -crop "${4}x${5}+${2}+${3}" +repage "$1"
}

shot_window() {
    screenshot "$dir/window.png" "$wx" "$wy" "$ww" "$wh" && check_window_png "$dir/window.png"
}

shot_menu() {
    # The pointer rests on "New"; moved by a pixel each time, so a menu that appeared after the first
    # move still hears the pointer over its row.
    hover_x=$((hover_x == new_x ? new_x + 1 : new_x))
    xdotool mousemove "$hover_x" "$new_y"
    sleep 0.2
    screenshot "$menu_png" "$wx" "$wy" "$ww" "$wh" && check_menu_png "$menu_png" "$menu_before"
}

# viewable_window: the id of the first window named "Velmora" (or "Velmora - <file>") that is shown, if any.
viewable_window() {
    local candidate
    for candidate in $(xwininfo -root -tree | awk '/^ *0x[0-9a-f]+ "Velmora( - [^"]*)?":/ { print $1 }'); do
        if xwininfo -id "$candidate" 2> /dev/null | grep -q "Map State: IsViewable"; then
            echo "$candidate"
            return
        fi
    done
}

# wait_for_window: waits (30 s at most: the sanitizer build starts slowly on a busy two-core machine)
# for the program's window "Velmora" (or "Velmora - <file>") to be mapped and keep its place and size
# for a moment (JUCE sizes it after creating it); sets wx wy ww wh.
wait_for_window() {
    local id='' info='' previous='' deadline=$((SECONDS + 30))
    while :; do
        kill -0 "$program" 2> /dev/null ||
            { wait "$program" && code=0 || code=$?; fail "the program ended before its window opened (status $code)"; return 1; }
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "the screen's windows:" >&2
            xwininfo -root -tree | grep -E '^ *0x' | head -n 20 >&2 || true
            fail "no window named Velmora shown within 30 s" || return 1
        fi
        # The title names the instrument once one is open ("Velmora - tone.sfz"), which a slow start can
        # reach before the window is first seen. Of the windows so named the one shown counts: one seen
        # while the toolkit still sets it up may be replaced by another before it is shown.
        id=$(viewable_window)
        if [ -n "$id" ] && info=$(xwininfo -id "$id" 2> /dev/null); then
            info=$(grep -E "Absolute upper-left|Width:|Height:" <<< "$info")
            [ "$info" = "$previous" ] && break
            previous=$info
        fi
        sleep 0.2
    done

    wx=$(awk '/Absolute upper-left X:/ { print $4 }' <<< "$info")
    wy=$(awk '/Absolute upper-left Y:/ { print $4 }' <<< "$info")
    ww=$(awk '/Width:/ { print $2 }' <<< "$info")
    wh=$(awk '/Height:/ { print $2 }' <<< "$info")
}

# terminate_program: SIGTERM, which must end the program with status 0 within 5 s.
terminate_program() {
    kill -0 "$program" 2> /dev/null || { fail "the program ended before it was asked to"; return 1; }
    kill -TERM "$program"
    local i
    for i in $(seq 1 50); do
        if ! kill -0 "$program" 2> /dev/null; then
            wait "$program" && code=0 || code=$?
            trap - EXIT
            [ "$code" -eq 0 ] || { fail "the program ended with status $code after SIGTERM"; return 1; }
            echo "SIGTERM ended the program within $(( (i + 9) / 10 )) s"
            return 0
        fi
        sleep 0.1
    done
    fail "the program still runs 5 s after SIGTERM"
}

# open_file_menu <png> <before png>: clicks the header's File button and screenshots the open menu into
# png, checked against the window shot before it.
open_file_menu() {
    local origin ox oy
    origin=$(editor_origin "$2")
    read -r ox oy <<< "$origin"
    xdotool mousemove $((wx + ox + file_button[0] + file_button[2] / 2)) $((wy + oy + file_button[1] + file_button[3] / 2)) click 1
    sleep 0.3
    new_x=$((wx + ox + file_menu[0] + 70)) new_y=$((wy + oy + file_menu[1] + 15)) hover_x=0
    menu_png=$1 menu_before=$2
    retry 5 shot_menu
}

# Runs on the virtual screen: the program, its window, the screenshots and checks, SIGTERM.
inside() {
    local app=$1 log=$2 window_only=$3
    "$app" > "$log" 2>&1 &
    program=$!
    trap 'kill -KILL "$program" 2> /dev/null || true' EXIT

    wait_for_window
    echo "the window Velmora is ${ww} x ${wh} at (${wx}, ${wy})"

    if [ "$window_only" = 1 ]; then
        sleep 1 # let it paint before the screenshot
        screenshot "$dir/window.png" "$wx" "$wy" "$ww" "$wh"
    else
        retry 10 shot_window
        open_file_menu "$dir/file-menu.png" "$dir/window.png"
        echo "the editor's header, content frame and File menu are drawn at their places"
    fi
    echo "screenshots in $dir"

    terminate_program
}

# snapshot_dir: ui-snapshots/Standalone under VELMORA_SNAPSHOT_DIR (a temporary folder when unset), made.
snapshot_dir() {
    local snapshots=${VELMORA_SNAPSHOT_DIR:-}
    [ -n "$snapshots" ] || snapshots=$(mktemp -d)
    mkdir -p "$snapshots/ui-snapshots/Standalone"
    echo "$snapshots/ui-snapshots/Standalone"
}

# on_virtual_screen <script> <log> <args ...>: runs "script --inside args" on a virtual screen of its own
# (1920 x 1200, tests/support/virtual-screen.sh) with a fresh home folder; when it fails, the program's
# output (log) is shown.
on_virtual_screen() {
    local script=$1 log=$2 home status=0
    shift 2
    home=$(mktemp -d)
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        bash "$(dirname "${BASH_SOURCE[0]}")/../support/virtual-screen.sh" bash "$script" --inside "$@" || status=$?
    rm -rf "$home"
    if [ "$status" -ne 0 ]; then
        echo "the program's output:"
        tail -n 40 "$log"
        return 1
    fi
}

# Sourced by the other program tests for the functions above.
[ "${VELMORA_SOURCE_ONLY:-}" = 1 ] && return 0

if [ "${1:-}" = "--check-images" ]; then
    [ $# -eq 3 ] || { echo "usage: $0 --check-images <window.png> <file-menu.png>" >&2; exit 2; }
    check_window_png "$2"
    check_menu_png "$3" "$2"
    echo "the editor's header, content frame and File menu are drawn at their places"
    exit 0
fi

if [ "${1:-}" = "--inside" ]; then
    shift
    dir=$1
    shift
    inside "$@"
    exit
fi

app=${1:?usage: standalone-window.sh <standalone program> [--window-only]}
window_only=0
[ "${2:-}" = "--window-only" ] && window_only=1
[ -x "$app" ] || { echo "no standalone program at $app" >&2; exit 1; }
tools=(Xvfb xauth xwininfo import convert identify)
[ "$window_only" = 1 ] || tools+=(xdotool)
for tool in "${tools[@]}"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

dir=$(snapshot_dir)
rm -f "$dir/window.png" "$dir/file-menu.png"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
on_virtual_screen "${BASH_SOURCE[0]}" "$log" "$dir" "$app" "$log" "$window_only"
