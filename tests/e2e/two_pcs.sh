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

start_xvfb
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
# True when a screenshot of a screen region reads as a text containing $6 (light text on the
# dark theme, so the region is turned dark on light and enlarged for the reader).
region_reads() {  # name x y w h text
  shot "$1"
  convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -negate -resize 300% "$work/read.png"
  tesseract "$work/read.png" - -l nld --psm 6 2>/dev/null | tr '\n' ' ' >"$out/$1.txt"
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
