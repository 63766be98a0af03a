#!/usr/bin/env bash
# The window fits the screen it runs on: kolibrant.exe under Wine on screens with a taskbar,
# at 100 %, 125 % and 150 % scaling, with Wine's window frame and with the taller one of
# Windows 10 and 11 (the prefix's WindowMetrics set to Windows' values).
#   tests/e2e/screen_fit.sh [build/windows]
# Each case gets its own virtual display of the screen's size, whose root window carries the
# work area that a desktop's taskbar would set (_NET_WORKAREA, read by Wine when it starts),
# and a Wine of its own per dpi (LogPixels in that prefix's registry). The program is started
# on a fresh data folder and walked through home, access, devices, share and waiting; on each
# screen window_state.exe reads the real rectangles, and the run checks that the window lies
# inside the work area, every visible control inside the client area and the work area, and
# that no two visible controls overlap. Without a taskbar at 96 dpi the window must be exactly
# as designed. The texts painted between the controls are checked at these client sizes by
# tests/app/screen_fit_test.cpp; the warning under the session code is read on each. Screenshots stay in <build>/e2e/screen-fit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
exe=$build/src/kolibrant.exe
out=$build/e2e/screen-fit
work=$(mktemp -d)
cd "$root"
source scripts/x-helpers

cache=${KOLIBRANT_DEPS_CACHE:-$HOME/.cache/kolibrant}
rm -rf "$out"
mkdir -p "$out"
started=$SECONDS
listener=
cleanup() {
  [ -z "$listener" ] || kill "$listener" 2>/dev/null || true
  for prefix in "$cache"/screen-fit-*; do [ -d "$prefix" ] && KOLIBRANT_DEPS_CACHE=$prefix scripts/wine-run --stop; done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
export KOLIBRANT_USE_DISPLAY=1

fail() {
  echo "screen-fit: FAILED: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}
step() { echo "screen-fit: $* ($((SECONDS - started)) s)"; }

# A loopback port that takes connections and never answers: a code naming it keeps the
# program on the waiting screen.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/port" &
listener=$!
timeout=10 wait_until test -s "$work/port" || fail "no silent listener"
silent_code="KL2/127.0.0.1:$(cat "$work/port")/$(printf 'A%.0s' {1..43})/$(printf 'A%.0s' {1..32})"

# The rectangles of the program's window as Windows reports them (window_state.exe rects).
rects() { scripts/wine-run "$build/tests/window_state.exe" rects | tr -d '\r'; }
# The centre of a visible control, in client pixels.
centre() { awk -v id="$2" '$1 == "control" && $2 == id { print int(($3 + $5) / 2), int(($4 + $6) / 2) }' "$out/$1.txt"; }
click_control() {  # rects file, control id
  local at
  at=$(centre "$1" "$2")
  [ -n "$at" ] || fail "control $2 is not shown on $1"
  # shellcheck disable=SC2086  # x and y
  xdotool mousemove --window "$window" $at click 1
}
# Everything the issue asks of one screen, from its rectangles.
check() {  # name
  awk -v name="$1" '
    function inside(l, t, r, b, L, T, R, B) { return l >= L && t >= T && r <= R && b <= B }
    $1 == "work" { wl = $2; wt = $3; wr = $4; wb = $5 }
    $1 == "window" { xl = $2; xt = $3; xr = $4; xb = $5 }
    $1 == "client" { cw = $2; ch = $3 }
    $1 == "control" { n++; id[n] = $2; l[n] = $3; t[n] = $4; r[n] = $5; b[n] = $6 }
    END {
      bad = 0
      if (!inside(xl, xt, xr, xb, wl, wt, wr, wb)) { print name ": the window " xl "," xt "," xr "," xb " leaves the work area " wl "," wt "," wr "," wb; bad = 1 }
      # Client coordinates on the screen: the frame is as wide on the left, right and bottom.
      edge = ((xr - xl) - cw) / 2; ox = xl + edge; oy = xb - edge - ch
      for (i = 1; i <= n; i++) {
        if (!inside(l[i], t[i], r[i], b[i], 0, 0, cw, ch)) { print name ": control " id[i] " leaves the client area"; bad = 1 }
        if (!inside(l[i] + ox, t[i] + oy, r[i] + ox, b[i] + oy, wl, wt, wr, wb)) { print name ": control " id[i] " leaves the work area"; bad = 1 }
        for (j = i + 1; j <= n; j++)
          if (l[i] < r[j] && l[j] < r[i] && t[i] < b[j] && t[j] < b[i]) { print name ": controls " id[i] " and " id[j] " overlap"; bad = 1 }
      }
      if (n == 0) { print name ": no control shown"; bad = 1 }
      exit bad
    }' "$out/$1.txt" || fail "see $out/$1.txt and $out/$1.png"
}
# Waits until the screen shows a control, keeping its rectangles in <name>.txt.
shows() {  # name, control id
  timeout=30 wait_until showing "$@" || fail "$1: control $2 never showed"
}
showing() { rects >"$out/$1.txt" && grep -q "^control $2 " "$out/$1.txt"; }
# A screen: waits for it, keeps a screenshot and checks its rectangles.
screen() {  # name, a control the screen shows
  shows "$@"
  import -window root "$out/$1.png"
  check "$1"
}

units() { echo $((($1 * $2 + 48) / 96)); }  # units, dpi: pixels
# The warning under the session code, read from the screenshot where the share screen paints
# it (56, 241, W - 112 x 21 units), in client coordinates placed on the screen as in `check`.
warning_reads() {  # name, dpi
  local xl xt xr xb cw ch
  read -r xl xt xr xb < <(awk '$1 == "window" { print $2, $3, $4, $5 }' "$out/$1.txt")
  read -r cw ch < <(awk '$1 == "client" { print $2, $3 }' "$out/$1.txt")
  local edge=$(((xr - xl - cw) / 2))
  local x=$((xl + edge + $(units 56 "$2"))) y=$((xb - edge - ch + $(units 241 "$2")))
  convert "$out/$1.png" -crop "$((cw - 2 * $(units 56 "$2")))x$(units 21 "$2")+$x+$y" +repage -colorspace gray -negate \
    -resize 300% "$work/read.png"
  tesseract "$work/read.png" - -l nld --psm 6 2>/dev/null | tr '\n' ' ' >"$out/$1-warning.txt"
  grep -qF "iemand die je kent" "$out/$1-warning.txt"
}

# Windows 10 and 11's caption and sizing borders, in the registry's units (twips, negative):
# Wine then draws the window frame as Windows does.
windows_frame() {
  local key='HKCU\Control Panel\Desktop\WindowMetrics'
  scripts/wine-run reg add "$key" /v CaptionHeight /t REG_SZ /d -330 /f >/dev/null 2>&1
  scripts/wine-run reg add "$key" /v PaddedBorderWidth /t REG_SZ /d -60 /f >/dev/null 2>&1
  scripts/wine-run reg add "$key" /v BorderWidth /t REG_SZ /d -15 /f >/dev/null 2>&1
  scripts/wine-run --stop
}

run_case() {  # name, screen size, dpi, taskbar height in pixels, frame (wine or windows), [window], [client height]
  local name=$1 size=$2 dpi=$3 bar=$4 frame=$5
  step "$name: ${size} at $dpi dpi, taskbar $bar pixels, $frame frame"
  export KOLIBRANT_DEPS_CACHE=$cache/screen-fit-$dpi-$frame
  scripts/wine-run --stop
  if [ "$frame" = windows ] && ! grep -qs '"CaptionHeight"="-330"' "$KOLIBRANT_DEPS_CACHE/wineprefix/user.reg"; then
    windows_frame
  fi
  start_xvfb "$size" -noreset
  local width=${size%x*} height=${size#*x}
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $((height - bar))"
  # Wine reads the density and the work area when it starts, so it starts afresh for each case;
  # the density is written once into the prefix of its own.
  if ! grep -qsx "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" "$KOLIBRANT_DEPS_CACHE/wineprefix/user.reg"; then
    scripts/wine-run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    scripts/wine-run --stop
  fi
  mkdir -p "$work/$name"
  KOLIBRANT_DATA_DIR=$(wine_path "$work/$name") scripts/wine-run "$exe" >"$work/$name.log" 2>&1 &
  window=$(wait_for_new_window Kolibrant 90) || fail "$name: the window did not open"
  screen "$name-1-home" 202
  step "$name: the window opened"
  grep -qx "dpi $dpi" "$out/$name-1-home.txt" || fail "$name: Wine runs at $(grep '^dpi' "$out/$name-1-home.txt")"
  grep -qx "work 0 0 $width $((height - bar))" "$out/$name-1-home.txt" ||
    fail "$name: Wine's work area is $(grep '^work' "$out/$name-1-home.txt")"
  [ -z "${6:-}" ] || grep -qx "window $6" "$out/$name-1-home.txt" ||
    fail "$name: the window is $(grep '^window' "$out/$name-1-home.txt"), not $6"
  [ -z "${7:-}" ] || grep -qE "^client [0-9]+ $7\$" "$out/$name-1-home.txt" ||
    fail "$name: the client area is $(grep '^client' "$out/$name-1-home.txt"), not $7 high"
  step "$name: $(grep '^window' "$out/$name-1-home.txt"), $(grep '^client' "$out/$name-1-home.txt")"

  local home=$name-1-home
  click_control "$home" 202                # Vaste toegang
  screen "$name-2-access" 213
  click_control "$name-2-access" 203       # Terug
  shows "$name-home" 201
  click_control "$home" 201                # Mijn apparaten
  screen "$name-3-devices" 207
  click_control "$name-3-devices" 203      # Terug
  shows "$name-home" 102

  click_control "$home" 101                # the address box
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 127.0.0.1
  click_control "$home" 102                # Scherm delen
  screen "$name-4-share" 107
  warning_reads "$name-4-share" "$dpi" || fail "$name: the code warning reads: $(cat "$out/$name-4-share-warning.txt")"
  click_control "$name-4-share" 108        # Sessie stoppen
  shows "$name-home" 103

  click_control "$home" 103                # the code field
  xdotool type --delay 5 "$silent_code"
  click_control "$home" 104                # Verbinden
  screen "$name-5-waiting" 108
  click_control "$name-5-waiting" 108      # Sessie stoppen
  rm -f "$out/$name-home.txt"

  scripts/wine-run "$build/tests/window_state.exe" close >/dev/null
  scripts/wine-run --stop
  stop_xvfb
}

# As designed where the screen has room: 960 x 760 centred on 1920 x 1080.
run_case no-taskbar-96 1920x1080 96 0 wine "480 160 1440 920"
run_case taskbar-96 1920x1080 96 48 wine
run_case taskbar-120 1920x1080 120 60 wine
run_case taskbar-144 1920x1080 144 72 wine
run_case small-96 1366x768 96 40 wine
# Windows' frame: 56 pixels at 144 dpi leave 952 of the 1008-pixel window; on 1366 x 768
# at 125 % the client area is 673 pixels (538 units) high.
run_case windows-144 1920x1080 144 72 windows "" 952
run_case windows-small-120 1366x768 120 48 windows

step "all screen-fit checks passed in $((SECONDS - started)) s; screenshots in $out"
