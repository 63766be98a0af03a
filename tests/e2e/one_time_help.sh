#!/usr/bin/env bash
# One-time help end to end: the real kolibrant.exe as two pcs under Wine, driven with xdotool
# and checked from screenshots.
#   tests/e2e/one_time_help.sh [build/windows]
# The two pcs are set up by two_pcs.sh. The first shares with control (on loopback, or on the
# address its box offers when run inside scripts/with-test-addresses); its code travels to the
# second through the clipboards; the second connects, the first allows; the second shows the
# first's screen (the green window of input_recorder.exe) and the first shows the presence frame
# with the helper on its bar; a probe changes the first's screen and reads the second's, for how
# soon and how often changes and the first's pointer show there; a click in the second's picture
# gives it the keyboard (a red ring), and the click and text typed there arrive in that
# recorder on the first; "Sessie stoppen" brings both home.
# Then a second start on the first pc's data folder must fail with the start-up dialog and exit
# code 1, and a start with --autostart must come up minimised. Screenshots of every screen stay
# in <build>/e2e/one-time-help.
# KOLIBRANT_E2E_SCREEN (WIDTHxHEIGHT, 1920x1080 unless set) sizes the first pc's screen, for the
# live view's figures on another screen. At 3840x2160 the helper's picture is drawn at under a
# quarter of the size, and the pointer's arrow often falls between the pixels drawn: the probe
# then reports it as not shown every time, and the run fails there. KOLIBRANT_E2E_RATE (a tc rate
# such as 2mbit; only inside scripts/with-test-addresses) slows the link for the live view.
set -euo pipefail

first_xvfb=("${KOLIBRANT_E2E_SCREEN:-1920x1080}")
source "$(dirname "${BASH_SOURCE[0]}")/two_pcs.sh" one-time-help "${1:-}"

recorded() { cat "$work/recorded.txt"; }

step "first pc: the recorder stands in for a program there"
start_recorder "$work/recorded.txt" 0 0 640 1080

step "both pcs start at home"
start_both

# Inside scripts/with-test-addresses the pcs have private addresses of their own, and the address
# box offers the first of them, as on a real network; elsewhere the test types loopback.
if [ -n "${KOLIBRANT_EXPECTED_ADDRESSES:-}" ]; then
  address=${KOLIBRANT_EXPECTED_ADDRESSES%%,*}
  step "first pc shares its offered address $address with control"
  region_reads_address() { region_reads 01-address-offered $((700 + 60)) $((160 + 340)) 300 24 "$address"; }
  on_first region_reads_address || fail "the address box offers $(cat "$out/01-address-offered.txt"), not $address"
else
  address=127.0.0.1
  step "first pc shares 127.0.0.1 with control"
  on_first click "$first" 150 352                # the address box
  on_first xdotool key --clearmodifiers ctrl+a
  on_first xdotool type --delay 20 "$address"
fi
on_first click "$first" 150 430                # the mode box
on_first xdotool key Down Return               # "Meekijken en bedienen"
on_first shot 02-share-chosen
first_shares 03-share-code
on_first region_reads 03-share-warning $((fx + 56)) $((fy + 241)) $((fw - 112)) 21 "alleen aan iemand die je kent" ||
  fail "no warning under the code: $(cat "$out/03-share-warning.txt")"

step "the code goes through the clipboards (Code kopiëren, then paste)"
code_to_second "$address" 04-code-pasted

step "second pc connects with Enter; the first is asked and allows"
second_joins 05-question 06-waiting 07-viewing
on_first shot 08-shared-connected
timeout=10 on_first wait_until first_framed 08-frame || fail "no presence frame on the first pc"
timeout=10 on_first wait_until bar_reads 08-bar "$address bedient deze pc" ||
  fail "the presence bar reads: $(cat "$out/08-bar.txt")"
# The live view as the helper sees it. Run after the still screen is measured (its last pictures
# would count there) and before Notepad comes and goes: after that, under Wine, the first pc's
# pointer no longer showed in the helper's window (its cursor is read from the foreground
# window's thread).
live_view() {
  step "the live view as the helper sees it: a probe changes the first pc's screen and reads the second's"
  cc -O2 -o "$work/view_probe" tests/e2e/view_probe.c -lX11 || fail "the probe does not build"
  "$work/view_probe" "$first_display" "$second_display" "$(program_of pc1)" >"$out/live-view.txt" || {
    sed 's/^/e2e: /' "$out/live-view.txt"
    fail "the helper's window does not show the first pc's screen, its changes or its pointer"
  }
  echo "e2e: the live view, read from the second pc's display:"
  sed 's/^/e2e: /' "$out/live-view.txt"
}
if [ "${KOLIBRANT_E2E_CPU_SECONDS:-0}" -gt 0 ]; then
  seconds=$KOLIBRANT_E2E_CPU_SECONDS
  # The share of one core each program takes while the frames stream, from /proc.
  ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  # What the two pcs send each other: the bytes received on the interface the route to the shared
  # address takes. Inside scripts/with-test-addresses that is the namespace's own loopback, which
  # only the two pcs use; elsewhere it is the machine's, shared with everything else, so no figure.
  route=$(ip route get "$address")
  interface=${route#* dev } interface=${interface%% *}
  received() {
    awk -F: -v dev="$interface" '{ gsub(/ /, "", $1) } $1 == dev { split($2, f, " "); printf "%d", f[1] }' /proc/net/dev
  }
  now() { date +%s.%N; }
  per_minute() {  # bytes, since
    if [ -z "${KOLIBRANT_EXPECTED_ADDRESSES:-}" ]; then
      echo "not measured: $interface here carries the whole machine's traffic (run in scripts/with-test-addresses)"
      return
    fi
    awk -v b="$1" -v t0="$2" -v t1="$(now)" -v dev="$interface" \
      'BEGIN { printf "%.0f KB a minute on %s", b * 60 / (t1 - t0) / 1000, dev }'
  }
  programs=("$(program_of pc1)" "$(program_of pc2)")
  # The first pc's X server does the pixel copying of every capture, so it is counted too.
  programs+=("${xvfb_pids[0]}")
  before=()
  for p in "${programs[@]}"; do before+=("$(ticks "$p")"); done
  bytes=$(received) since=$(now)
  sleep "$seconds"
  echo "e2e: network while a still screen is shared: $(per_minute $(($(received) - bytes)) "$since")"
  for i in "${!programs[@]}"; do
    used=$(( $(ticks "${programs[$i]}") - before[i] ))
    name="the first pc's Xvfb"
    if [ "$i" -lt $((${#programs[@]} - 1)) ]; then
      name="kolibrant.exe of $(tr '\0' '\n' <"/proc/${programs[$i]}/environ" | grep '^KOLIBRANT_DATA_DIR=' | grep -o 'pc[0-9]')"
    fi
    echo "e2e: cpu while streaming, $name:" \
      "$(awk -v t="$used" -v s="$seconds" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.0f%%", 100 * t / hz / s }') of one core"
  done

  if [ -n "${KOLIBRANT_E2E_RATE:-}" ]; then
    # A slow link between the two pcs for the live view alone, as on a VPN over a home upload: a
    # token bucket on the namespace's own loopback, whose 64 KiB packets would never fit through.
    [ -n "${KOLIBRANT_EXPECTED_ADDRESSES:-}" ] || fail "KOLIBRANT_E2E_RATE needs scripts/with-test-addresses"
    ip link set lo mtu 1500
    tc qdisc add dev lo root tbf rate "$KOLIBRANT_E2E_RATE" burst 32kbit latency 400ms
    echo "e2e: the live view through a token bucket of $KOLIBRANT_E2E_RATE"
  fi
  live_view
  if [ -n "${KOLIBRANT_E2E_RATE:-}" ]; then
    tc qdisc del dev lo root
    ip link set lo mtu 65536
  fi
  step "text typed in Notepad on the first pc while the frames stream"
  on_first scripts/wine-run notepad &
  notepad_run=$!
  notepad=$(on_first wait_for_new_window ".*Notepad" 60) || fail "Notepad did not open"
  on_first click "$notepad" 200 100
  bytes=$(received) since=$(now)
  typing_until=$((SECONDS + seconds))
  while [ $SECONDS -lt $typing_until ]; do on_first xdotool type --delay 150 "nog een woord "; done
  typing=$(per_minute $(($(received) - bytes)) "$since")
  # The figure counts only if the text went into Notepad: a click that missed it measures a still
  # screen. Notepad's window, black on white, is read back.
  eval "$(on_first xdotool getwindowgeometry --shell "$notepad")"
  notepad_reads() {
    read_region 08-typing-in-notepad "$X" "$Y" "$WIDTH" "$HEIGHT" &&
      grep -qF "nog een woord" "$out/08-typing-in-notepad.txt"
  }
  on_first notepad_reads || fail "Notepad does not show the typed text: $(cat "$out/08-typing-in-notepad.txt")"
  echo "e2e: network while text is typed on the shared pc: $typing"
  # Notepad outlives its wine-run; ending its X client ends it, unasked about saving.
  on_first xdotool windowkill "$notepad"
  wait "$notepad_run" 2>/dev/null || true
else
  live_view
fi

step "a click in the frame lands in the recorder on the first pc and gives the picture the keyboard"
on_second click_in_frame 320 540 control
timeout=20 wait_until grep -q '^click' "$work/recorded.txt" || fail "no click arrived: $(recorded)"
frame_place control
# The red ring around the picture says where the keys go.
timeout=10 on_second wait_until region_has 09-keyboard-cue "#DC0030" $((sx + left - 3)) $((sy + top + 20)) 2 40 0.5 ||
  fail "no ring around the picture that has the keyboard"

step "text typed into the picture arrives as its characters, in order"
on_second xdotool type --delay 50 "Hallo"
timeout=20 wait_until grep -q 'U+006F' "$work/recorded.txt" || fail "the text did not arrive: $(recorded)"
[ "$(grep '^char' "$work/recorded.txt" | tr -d '\r' | tr '\n' ' ')" = "$(printf 'char U+%04X ' 72 97 108 108 111)" ] ||
  fail "the text arrived changed: $(recorded)"
on_second shot 09-text-typed

step "Sessie stoppen on the second pc brings both home"
on_second click "$second" $((sw - 205 + 87)) 37  # Sessie stoppen, in the header band
# The red top stripes of the two home cards.
timeout=20 on_second wait_until region_has 10-second-home "#DC0030" $((sx + 40)) $((sy + 226)) 500 10 0.2 ||
  fail "the second pc is not home"
timeout=20 on_first wait_until region_has 11-first-home "#DC0030" 740 386 500 10 0.2 || fail "the first pc is not home"
timeout=10 on_first wait_until first_unframed 11-first-unframed || fail "the presence frame outlived the session"

step "a second start on the first pc's data folder is refused"
status=0
KOLIBRANT_DATA_DIR=$(wine_path "$work/pc1") on_first scripts/wine-run "$exe" >"$work/again.log" 2>&1 &
again=$!
dialog=$(on_first wait_for_new_window "Kolibrant – opstartfout" 60) || fail "no start-up dialog"
on_first shot 12-already-running
on_first xdotool key --window "$dialog" Return 2>/dev/null  # no window manager: xdotool warns
wait "$again" || status=$?
[ "$status" = 1 ] || fail "the second start ended with $status, not 1"

step "a start with --autostart is minimised"
on_second start_pc pc3 --autostart
# Without a window manager a minimised window stays on the X screen, so Windows is asked.
states() { on_second main_windows | sort | tr '\n' ' '; }
two_windows() { [ "$(states)" = "minimised shown " ]; }
timeout=60 wait_until two_windows || fail "the autostarted window is not there minimised: $(states)"
on_second shot 13-autostart

step "all end-to-end checks passed in $((SECONDS - started)) s; screenshots in $out"
