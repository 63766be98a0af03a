#!/usr/bin/env bash
# A helper chooses which monitor of the shared pc to see and control, end to end: the real
# kolibrant.exe as two pcs under Wine, the first with two monitors side by side.
#   tests/e2e/two_monitors.sh [build/windows]
# The first pc's display is one 3200 x 1080 X screen that holds two RandR monitors, a 1920 x 1080
# primary and a 1280 x 1024 one right of it, and its Wine prefix (one of this run's own, so that
# no other run's Wine changes with it) reads monitors from them instead of from RandR's outputs.
# Each monitor has its own colour; the green recorder and a Notepad stand on the second. The
# helper sees the primary first, chooses "Scherm 2", sees the second monitor, clicks in the
# recorder there (the pointer of the first pc lands on the mapped pixel), types into the Notepad
# there, and goes back to "Scherm 1". Inside scripts/with-test-addresses it also reports the bytes
# a minute of either monitor while text is typed on it. Screenshots stay in
# <build>/e2e/two-monitors.
set -euo pipefail

base=${KOLIBRANT_DEPS_CACHE:-$HOME/.cache/kolibrant}
export KOLIBRANT_DEPS_CACHE=$base/two-monitors
# -noreset keeps the monitors when the last client leaves.
first_xvfb=(3200x1080 -noreset)
source "$(dirname "${BASH_SOURCE[0]}")/two_pcs.sh" two-monitors "${1:-}"
first_w=1920 first_h=1080  # the primary, which the presence frame lies around at first

blue="#1E50C8" orange="#E08A1E"
recorded() { cat "$work/recorded.txt"; }

step "first pc: two monitors, the primary blue and the second orange"
on_first xrandr --setmonitor M0 1920/508x1080/286+0+0 screen
on_first xrandr --setmonitor M1 1280/339x1024/271+1920+0 none
on_first xrandr --listmonitors
# The program must find the setting when it starts, so Wine starts anew after it.
on_first scripts/wine-run reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f >/dev/null
on_first scripts/wine-run --stop
convert -size 3200x1080 "xc:$blue" -fill "$orange" -draw "rectangle 1920,0 3199,1079" "$work/desk.png"
# display sets the root background and exits with 1 for the window it never opened.
on_first display -window root "$work/desk.png" || true
start_recorder "$work/recorded.txt" 1920 0 640 1024

step "both pcs start at home; the first shares 127.0.0.1 with control"
start_both
on_first click "$first" 150 352                # the address box
on_first xdotool key --clearmodifiers ctrl+a
on_first xdotool type --delay 20 127.0.0.1
on_first click "$first" 150 430                # the mode box
on_first xdotool key Down Return               # "Meekijken en bedienen"
first_shares 02-share-code
code_to_second 127.0.0.1 03-code-pasted

step "the second pc joins and sees the primary monitor, and the monitor list"
second_joins 04-question 05-waiting 06-viewing-primary "$blue"
frame_place control 1920 1080
frame_has() {  # name colour share, in the picture of the first's screen
  region_has "$1" "$2" $((sx + left)) $((sy + top)) "$dw" "$dh" "$3"
}
timeout=20 on_second wait_until frame_has 06-viewing-primary "$blue" 0.3 || fail "the primary is not what the helper sees"
on_second frame_has 06-viewing-primary "$orange" 0.01 && fail "the second monitor shows while the primary is chosen"
list_x=$((sw - 437)) # the monitor list in the header band, left of "Sessie stoppen"
timeout=20 on_second wait_until region_reads 07-list $((sx + list_x)) $((sy + 22)) 220 30 "Scherm 1" ||
  fail "no monitor list: $(cat "$out/07-list.txt")"

step "the helper chooses Scherm 2 and sees the second monitor"
on_second click "$second" $((list_x + 110)) 37
on_second shot 08-list-open
on_second xdotool key Down Return
frame_place control 1280 1024
timeout=20 on_second wait_until frame_has 09-viewing-second "$orange" 0.2 || fail "the helper does not see the second monitor"
on_second frame_has 09-viewing-second "$green" 0.2 || fail "the recorder on the second monitor is not in the picture"
on_second frame_has 09-viewing-second "$blue" 0.01 && fail "the primary still shows"
on_second region_reads 09-list $((sx + list_x)) $((sy + 22)) 220 30 "Scherm 2" ||
  fail "the list does not read Scherm 2: $(cat "$out/09-list.txt")"
# The presence frame on the first pc moved with the helper: along the second monitor's bottom edge,
# no longer along the primary's.
second_framed() { region_has "$1" "$red" 1920 1020 1280 4 0.9 && ! region_has "$1" "$red" 0 1076 1920 4 0.3; }
timeout=10 on_first wait_until second_framed 09-first-framed || fail "the presence frame is not around the second monitor"

step "a click in the recorder lands on the mapped pixel of the second monitor"
on_second click_in_frame 320 512 control 1280 1024
# The pixel the first pc must reach: the click's place in the picture, as a fraction, on 1280 x 1024.
frame_place control 1280 1024
cx=$((320 * (dw - 1) / 1279)) cy=$((512 * (dh - 1) / 1023))
want_x=$(awk -v c="$cx" -v d="$dw" 'BEGIN { printf "%d", int(c / (d - 1) * 1279) }')
want_y=$(awk -v c="$cy" -v d="$dh" 'BEGIN { printf "%d", int(c / (d - 1) * 1023) }')
timeout=20 wait_until grep -q '^click' "$work/recorded.txt" || fail "no click arrived: $(recorded)"
landed=$(grep '^click' "$work/recorded.txt" | head -1 | tr -d '\r')  # written in text mode on Windows
[ "$landed" = "click $want_x $want_y" ] || fail "the click landed at $landed, not at $want_x $want_y of the recorder"
pointer=$(on_first xdotool getmouselocation | grep -o 'x:[0-9-]* y:[0-9-]*')
[ "$pointer" = "x:$((1920 + want_x)) y:$want_y" ] ||
  fail "the first pc's pointer is at $pointer, not at x:$((1920 + want_x)) y:$want_y"
echo "e2e: the pointer of the first pc is at $pointer"

step "typed text reaches a Notepad on the second monitor"
on_first scripts/wine-run notepad &
pids+=($!)
notepad=$(on_first wait_for_new_window ".*Notepad" 60) || fail "Notepad did not open"
on_first xdotool windowmove --sync "$notepad" 2620 200
on_first xdotool windowsize --sync "$notepad" 520 400
eval "$(on_first xdotool getwindowgeometry --shell "$notepad")"
nx=$X ny=$Y nw=$WIDTH nh=$HEIGHT
[ "$nx" -ge 1920 ] || fail "Notepad is not on the second monitor but at $nx,$ny"
on_second click_in_frame $((nx - 1920 + nw / 2)) $((ny + nh / 2)) control 1280 1024
# The click gave the picture the keyboard: what is typed now goes straight to the Notepad.
on_second xdotool type --delay 20 "Hallo scherm twee"
notepad_reads() {
  read_region 10-notepad "$nx" "$ny" "$nw" "$nh" && grep -qF "Hallo scherm twee" "$out/10-notepad.txt"
}
timeout=20 on_first wait_until notepad_reads || fail "Notepad does not show the typed text: $(cat "$out/10-notepad.txt")"
timeout=20 on_second wait_until frame_has 11-viewing-notepad "#FFFFFF" 0.05 || fail "the helper does not see Notepad"

if [ -n "${KOLIBRANT_EXPECTED_ADDRESSES:-}" ]; then
  # The bytes the two pcs send each other, on the namespace's own loopback, which only they use.
  seconds=${KOLIBRANT_E2E_SECONDS:-20}
  received() { awk -F: '{ gsub(/ /, "", $1) } $1 == "lo" { split($2, f, " "); printf "%d", f[1] }' /proc/net/dev; }
  now() { date +%s.%N; }
  # The updates the helper sees: the second pc's window, grabbed as often as xwd can, counted
  # when it differs from the grab before; a lower bound where updates come faster than grabs.
  watch_picture() {  # seconds
    local until=$((SECONDS + $1)) last="" grab changes=0 grabs=0
    while [ $SECONDS -lt $until ]; do
      grab=$(on_second xwd -silent -id "$second" | md5sum)
      grabs=$((grabs + 1))
      [ -z "$last" ] || [ "$grab" = "$last" ] || changes=$((changes + 1))
      last=$grab
    done
    echo "$changes $grabs"
  }
  measure() {  # what is measured
    local bytes since seen
    bytes=$(received) since=$(now)
    local until=$((SECONDS + seconds))
    on_first click "$notepad" 100 100
    watch_picture "$seconds" >"$work/seen" &
    while [ $SECONDS -lt $until ]; do on_first xdotool type --delay 150 "nog een woord "; done
    wait $!
    read -r changes grabs <"$work/seen"
    echo "e2e: $1: $(awk -v b="$(($(received) - bytes))" -v t0="$since" -v t1="$(now)" -v c="$changes" -v g="$grabs" \
      'BEGIN { s = t1 - t0; printf "%.0f KB a minute, %.1f updates a second seen (%.1f grabs a second)", b * 60 / s / 1000, c / s, g / s }')"
  }
  frame_place control 1280 1024
  measure "typing in Notepad on the second monitor (1280 x 1024), the helper watching it"
  on_first xdotool windowmove --sync "$notepad" 100 600
  on_second click "$second" $((list_x + 110)) 37
  on_second xdotool key Up Return
  frame_place control 1920 1080
  timeout=20 on_second wait_until frame_has 12-measure-primary "$blue" 0.3 || fail "back on the primary to measure"
  measure "typing in Notepad on the primary monitor (1920 x 1080), the helper watching it"
  on_first xdotool windowmove --sync "$notepad" 2620 200
else
  on_second click "$second" $((list_x + 110)) 37
  on_second xdotool key Up Return
fi

step "back to Scherm 1: the primary again"
frame_place control 1920 1080
timeout=20 on_second wait_until frame_has 13-viewing-primary-again "$blue" 0.3 || fail "the primary does not come back"
on_second frame_has 13-viewing-primary-again "$orange" 0.01 && fail "the second monitor still shows"
timeout=10 on_first wait_until first_framed 13-first-framed || fail "the presence frame is not back around the primary"
on_first xdotool windowkill "$notepad"

step "Sessie stoppen on the second pc brings both home"
on_second click "$second" $((sw - 205 + 87)) 37
timeout=20 on_second wait_until region_has 14-second-home "$red" $((sx + 40)) $((sy + 226)) 500 10 0.2 ||
  fail "the second pc is not home"

step "all two-monitor checks passed in $((SECONDS - started)) s; screenshots in $out"
