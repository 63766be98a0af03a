#!/usr/bin/env bash
# One-time help end to end: the real kolibrant.exe twice under Wine on one virtual display,
# each with its own data folder, driven with xdotool and checked from screenshots.
#   tests/e2e/one_time_help.sh <build/windows>
# The first pc shares on 127.0.0.1 with control; its code travels to the second through the
# clipboard; the second connects, the first allows; the second shows the first's screen (the
# green window of input_recorder.exe); a click and typed text made in the second's window
# arrive in that recorder on the first; "Sessie stoppen" brings both home. Then a second start
# on the same data folder must fail with the start-up dialog and exit code 1, and a start with
# --autostart must come up minimised. Screenshots of every screen stay in <build>/e2e.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
exe=$build/src/kolibrant.exe
recorder_exe=$build/tests/input_recorder.exe
out=$build/e2e
work=$(mktemp -d)
cd "$root"
source scripts/x-helpers

rm -rf "$out"
mkdir -p "$out"
started=$SECONDS
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  scripts/wine-run --stop
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "e2e: FAILED: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  echo "e2e: screen at the failure: $out/failure.png" >&2
  exit 1
}
step() { echo "e2e: $* ($((SECONDS - started)) s)"; }
shot() { import -window root "$out/$1.png"; }

# Client coordinates: with no window manager on the display, Wine's X window of a top-level
# window is its client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# The share of pixels within a colour's reach in a rectangle of a screenshot (0..1).
colour_share() {  # file colour x y w h
  convert "$1" -crop "$5x$6+$3+$4" +repage -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -colorspace gray -format '%[fx:mean]' info:
}
# True when a screenshot of a window region has at least a share of a colour.
region_has() {  # name colour x y w h share
  shot "$1"
  awk -v got="$(colour_share "$out/$1.png" "$2" "$3" "$4" "$5" "$6")" -v want="$7" 'BEGIN { exit !(got >= want) }'
}
geometry() {  # window -> "x y w h" of its client area on the screen
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}
start_pc() {  # data folder name; prints nothing, sets $window
  mkdir -p "$work/$1"
  KOLIBRANT_DATA_DIR=$(wine_path "$work/$1") scripts/wine-run "$exe" "${@:2}" >"$work/$1.log" 2>&1 &
  pids+=($!)
}

start_xvfb
export KOLIBRANT_USE_DISPLAY=1

step "the recorder stands in for a program on the shared pc"
KOLIBRANT_USE_DISPLAY=1 scripts/wine-run "$recorder_exe" "$(wine_path "$work/recorded.txt")" 0 0 640 1080 &
pids+=($!)
recorder=$(wait_for_new_window "Input recorder" 90) || fail "the recorder did not open"

step "first pc: home"
start_pc pc1
first=$(wait_for_new_window Kolibrant 60) || fail "the first window did not open"
xdotool windowmove --sync "$first" 660 0
timeout=20 wait_until region_has 01-home "#DC0030" 660 0 900 80 0.002 || fail "the home screen shows no red accent"

step "first pc shares 127.0.0.1 with control"
click "$first" 150 352                       # the address box
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "127.0.0.1"
click "$first" 150 430                       # the mode box
xdotool key Down Return                      # "Meekijken en bedienen"
click "$first" 150 510                       # Scherm delen
timeout=20 wait_until region_has 02-share-code "#24252B" 716 202 200 30 0.5 || fail "no session code shown"

read -r fx fy fw fh < <(geometry "$first")
step "the code goes to the clipboard (Code kopiëren)"
click "$first" $((fw - 252 + 98)) 220

step "second pc pastes the code and connects"
start_pc pc2
second=$(wait_for_new_window Kolibrant 60) || fail "the second window did not open"
xdotool windowmove --sync "$second" 960 300
read -r sx sy sw sh < <(geometry "$second")
col=$(((sw - 84) / 2))
click "$second" $((col + 76 + 60)) 352       # the code field
xdotool key --clearmodifiers ctrl+v
sleep 0.3
shot 03-code-pasted
click "$second" $((col + 76 + 60)) 510       # Verbinden
timeout=20 wait_until region_has 04-waiting "#DC0030" "$sx" "$sy" "$sw" 80 0.002 || fail "the second pc shows nothing"

step "first pc is asked and allows"
timeout=20 wait_until region_has 05-question "#DC0030" 716 343 153 40 0.5 || fail "the first pc shows no Toestaan"
click "$first" 130 363                       # Toestaan
timeout=30 wait_until region_has 06-viewing "#00C853" "$sx" "$sy" "$sw" "$sh" 0.01 ||
  fail "the second pc does not show the first's screen"
shot 07-shared-connected

step "a click in the frame lands in the recorder on the first pc"
# Where the second pc draws the frame (letter-boxed into the area below the header).
area_w=$((sw - 40)) area_h=$((sh - 166))
dw=$area_w dh=$((1080 * area_w / 1920))
if [ "$area_h" -lt "$dh" ]; then dw=$((1920 * area_h / 1080)); dh=$area_h; fi
left=$((20 + (area_w - dw) / 2)) top=$((92 + (area_h - dh) / 2))
click "$second" $((left + 320 * (dw - 1) / 1919)) $((top + 540 * (dh - 1) / 1079))
timeout=20 wait_until grep -q '^click' "$work/recorded.txt" || fail "no click arrived: $(cat "$work/recorded.txt")"

step "typed text is sent with Tekst sturen"
click "$second" 200 $((sh - 39))             # the text field
xdotool type --delay 20 "Hallo"
shot 08-text-typed
click "$second" $((sw - 390 + 67)) $((sh - 39))   # Tekst sturen
timeout=20 wait_until grep -q 'U+006F' "$work/recorded.txt" || fail "the text did not arrive: $(cat "$work/recorded.txt")"
grep -q 'U+0048' "$work/recorded.txt" || fail "the text arrived incomplete: $(cat "$work/recorded.txt")"

step "Sessie stoppen on the second pc brings both home"
click "$second" $((sw - 205 + 87)) 37        # Sessie stoppen in the header band
timeout=20 wait_until region_has 09-both-home "#DC0030" "$sx" $((sy + 90)) "$sw" 40 0.05 ||
  fail "the second pc is not home"
timeout=20 wait_until region_has 09-both-home "#DC0030" 660 90 300 40 0.05 || fail "the first pc is not home"

step "a second start on the first pc's data folder is refused"
status=0
KOLIBRANT_DATA_DIR=$(wine_path "$work/pc1") scripts/wine-run "$exe" >"$work/again.log" 2>&1 &
again=$!
dialog=$(wait_for_new_window "Kolibrant – opstartfout" 60) || fail "no start-up dialog"
shot 10-already-running
xdotool key --window "$dialog" Return
wait "$again" || status=$?
[ "$status" = 1 ] || fail "the second start ended with $status, not 1"

step "a start with --autostart is minimised"
start_pc pc3 --autostart
timeout=30 wait_until xdotool search --name '^Kolibrant$' >/dev/null || true
sleep 1
visible=$(xdotool search --onlyvisible --name '^Kolibrant$' | wc -l)
[ "$visible" = 2 ] || fail "the autostarted window is visible ($visible windows shown)"
shot 11-autostart

step "all end-to-end checks passed in $((SECONDS - started)) s; screenshots in $out"
