# The stage of the end-to-end runs, sourced by them: two pcs under Wine, each a virtual display
# with a Wine of its own (its own prefix, so its own windows, focus and input queue), kolibrant.exe
# started on them with data folders of their own, and the means to drive and look at them.
#   source tests/e2e/two_pcs.sh <name of the run> [build/windows]
# Screenshots stay in <build>/e2e/<name of the run>.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${2:-$root/build/windows}" && pwd)
exe=$build/src/kolibrant.exe
out=$build/e2e/$1
work=$(mktemp -d)
cd "$root"
source scripts/x-helpers

# The second pc's Wine prefix lives beside the first's and is made once.
second_cache=${KOLIBRANT_DEPS_CACHE:-$HOME/.cache/kolibrant}/second-pc
rm -rf "$out"
mkdir -p "$out"
started=$SECONDS
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  scripts/wine-run --stop
  KOLIBRANT_DEPS_CACHE=$second_cache scripts/wine-run --stop
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# A run may give the first pc's display another size and options (first_xvfb, an array); first_w
# and first_h are the size of its primary monitor, the whole display unless the run says otherwise.
first_xvfb=("${first_xvfb[@]:-1920x1080}")
first_w=${first_xvfb[0]%x*} first_h=${first_xvfb[0]#*x}
start_xvfb "${first_xvfb[@]}"
first_display=$DISPLAY
start_xvfb
second_display=$DISPLAY
export KOLIBRANT_USE_DISPLAY=1

# Commands on one pc: its display and its Wine.
on_first() { DISPLAY=$first_display "$@"; }
on_second() { DISPLAY=$second_display KOLIBRANT_DEPS_CACHE=$second_cache "$@"; }

fail() {
  echo "e2e: FAILED: $*" >&2
  on_first import -window root "$out/failure-first.png" 2>/dev/null || true
  on_second import -window root "$out/failure-second.png" 2>/dev/null || true
  echo "e2e: screens at the failure: $out/failure-*.png" >&2
  exit 1
}
step() { echo "e2e: $* ($((SECONDS - started)) s)"; }
shot() { import -window root "$out/$1.png"; }   # run through on_first / on_second

# Client coordinates: with no window manager on the display, Wine's X window of a top-level
# window is its client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# True when a screenshot of a screen region has at least a share of pixels near a colour.
region_has() {  # name colour x y w h share
  shot "$1"
  local got
  got=$(convert "$out/$1.png" -crop "$5x$6+$3+$4" +repage -fuzz 12% -fill black +opaque "$2" \
    -fill white -opaque "$2" -colorspace gray -format '%[fx:mean]' info:)
  awk -v got="$got" -v want="$7" 'BEGIN { exit !(got >= want) }'
}
# What a screenshot of a screen region reads as, into <name>.txt; the region is enlarged for the
# reader, and with -negate turned from light on dark to dark on light first.
read_region() {  # name x y w h [-negate]
  shot "$1"
  convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray ${6:-} -resize 300% "$work/read.png"
  tesseract "$work/read.png" - -l nld --psm 6 2>/dev/null | tr '\n' ' ' >"$out/$1.txt"
}
# True when a screenshot of a screen region, light text on the dark theme, reads as a text
# containing $6.
region_reads() {  # name x y w h text
  read_region "$1" "$2" "$3" "$4" "$5" -negate
  grep -qF "$6" "$out/$1.txt"
}
start_pc() {  # data folder name, arguments...
  mkdir -p "$work/$1"
  KOLIBRANT_DATA_DIR=$(wine_path "$work/$1") scripts/wine-run "$exe" "${@:2}" >"$work/$1.log" 2>&1 &
  pids+=($!)
}
# The green stand-in for a program on the first pc; its window records the input it gets.
start_recorder() {  # record file, left, top, width, height
  on_first scripts/wine-run "$build/tests/input_recorder.exe" "$(wine_path "$1")" "${@:2}" &
  pids+=($!)
  on_first wait_for_new_window "Input recorder" 90 >/dev/null || fail "the recorder did not open"
}
# Windows' view of the program's main windows on a pc ("minimised"/"shown", one per line);
# with "close" it then asks each to close as its close box would, with "minimise" minimises it.
main_windows() { scripts/wine-run "$build/tests/window_state.exe" "$@" | tr -d '\r'; }
# The Wine process of a pc's kolibrant.exe (found by its data folder), for signals from outside.
program_of() {  # data folder name
  local p
  for p in $(pgrep -x kolibrant.exe); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "KOLIBRANT_DATA_DIR=$(wine_path "$work/$1")" && echo "$p"
  done
  return 0
}

red="#DC0030" green="#00C853"

# The programs of the two pcs on their data folders pc1 and pc2: launch_* starts one (first_pid,
# second_pid: their wine-run), *_opens waits for its window and sets first / second and their client
# geometry (fx fy fw fh, sx sy sw sh). Starting both before waiting lets their start-ups overlap.
# A restarted program's window may get its predecessor's X id, so an earlier program of the pc
# must be gone before launch_*.
launch_first() { on_first start_pc pc1; first_pid=${pids[-1]}; }
launch_second() { on_second start_pc pc2; second_pid=${pids[-1]}; }
first_opens() {  # name of the screenshot of its home screen
  first=$(on_first wait_for_new_window Kolibrant 60) || fail "the first window did not open"
  on_first xdotool windowmove --sync "$first" 700 160   # beside the recorder
  eval "$(on_first xdotool getwindowgeometry --shell "$first")"
  fx=$X fy=$Y fw=$WIDTH fh=$HEIGHT
  timeout=20 on_first wait_until region_has "$1" "$red" "$fx" "$fy" "$fw" 80 0.002 || fail "no red accent at home"
}
second_opens() {
  second=$(on_second wait_for_new_window Kolibrant 120) || fail "the second window did not open"
  eval "$(on_second xdotool getwindowgeometry --shell "$second")"
  sx=$X sy=$Y sw=$WIDTH sh=$HEIGHT
}
start_both() { launch_first; launch_second; first_opens 01-home; second_opens; }

# One-time help, step by step as the users give it. The first pc shares with what its address and
# mode boxes hold, until its code shows.
first_shares() {  # screenshot name
  on_first click "$first" 150 510                # Scherm delen
  timeout=20 on_first wait_until region_has "$1" "#24252B" $((fx + 56)) $((fy + 202)) 200 30 0.5 ||
    fail "no session code"
}
# Code kopiëren on the first pc; the code goes through the clipboards into the second's code field.
code_to_second() {  # the address the code names, screenshot name
  on_first click "$first" $((fw - 252 + 98)) 220  # Code kopiëren
  timeout=10 wait_until on_first sh -c "xclip -o -selection clipboard 2>/dev/null | grep -q '^KL2/$1:'" ||
    fail "no code for $1 on the first pc's clipboard"
  on_first xclip -o -selection clipboard | on_second xclip -i -selection clipboard 2>/dev/null  # it serves until its display ends
  on_second click "$second" $(((sw - 84) / 2 + 76 + 60)) 352  # the code field
  on_second xdotool key --clearmodifiers ctrl+v
  on_second shot "$2"
}
# The second connects with Enter (Verbinden in the code field), the first is asked while the second
# waits for it, the first allows, and the second shows the first's screen (the green recorder, or
# the colour given).
second_joins() {  # screenshot names: the question, the second waiting, the second viewing; [colour]
  on_second xdotool key Return
  timeout=20 on_first wait_until region_has "$1" "$red" $((fx + 56)) $((fy + 343)) 153 40 0.5 ||
    fail "no Toestaan on the first"
  timeout=10 on_second wait_until region_reads "$2" $((sx + 56)) $((sy + 138)) $((sw - 112)) 140 \
    "Wachten tot de andere persoon" || fail "the second pc does not wait to be let in: $(cat "$out/$2.txt")"
  on_first click "$first" 130 363                # Toestaan
  timeout=30 on_second wait_until region_has "$3" "${4:-$green}" "$sx" "$sy" "$sw" "$sh" 0.01 ||
    fail "the second pc does not show the first's screen"
}
# The presence frame on the first pc: red along the right and bottom edges of the screen (the bar
# sits on the top one), and the bar at the top centre, 480 wide, its text from 40.
first_framed() {
  region_has "$1" "$red" $((first_w - 4)) 0 4 "$first_h" 0.9 && region_has "$1" "$red" 0 $((first_h - 4)) "$first_w" 4 0.9
}
first_unframed() { ! region_has "$1" "$red" $((first_w - 4)) 0 4 "$first_h" 0.3; }
bar_reads() { region_reads "$1" $((first_w / 2 - 200)) 2 330 32 "$2"; }  # name, text
bar_stop() { xdotool mousemove $((first_w / 2 + 186)) 18 click 1; }      # "Stoppen" on the bar
# Where the second pc draws a picture of the first's screen (default: the whole screen), letter-boxed
# into the area below the header, which leaves room for the text row while the helper controls:
# sets left, top, dw, dh in client pixels.
frame_place() {  # "control" or "watch", [picture width, height]
  # The view buttons' row is under the picture in every session.
  local pw=${2:-$first_w} ph=${3:-$first_h} area_w=$((sw - 40)) area_h=$((sh - 166))
  dw=$area_w dh=$((ph * area_w / pw))
  if [ "$area_h" -lt "$dh" ]; then dw=$((pw * area_h / ph)) dh=$area_h; fi
  left=$((20 + (area_w - dw) / 2)) top=$((92 + (area_h - dh) / 2))
}
# A click in that picture at one of its pixels.
click_in_frame() {  # x, y, "control" or "watch", [picture width, height]
  local pw=${4:-$first_w} ph=${5:-$first_h}
  frame_place "$3" "$pw" "$ph"
  click "$second" $((left + $1 * (dw - 1) / (pw - 1))) $((top + $2 * (dh - 1) / (ph - 1)))
}
# The status line of a home screen, read.
home_status_reads() {  # name, client left, client top, client width, text
  region_reads "$1" $(($2 + 34)) $(($3 + 642)) $(($4 - 68)) 48 "$5"
}
