#!/usr/bin/env bash
# Permanent access end to end: the real kolibrant.exe as two pcs under Wine (set up by
# two_pcs.sh), driven with xdotool and checked from screenshots, the clipboard and the window
# titles.
#   tests/e2e/permanent_access.sh [build/windows]
# The first pc (the owner) keeps itself available on 127.0.0.1 and issues a pairing code on
# "Vaste toegang"; the code travels to the second pc (the helper) through the clipboards and is
# pasted on "Mijn apparaten"; the owner's minimised window comes forward with the question and
# the owner allows; the helper sees the owner's screen (the green recorder window) while the
# owner's title names the helper. Both programs are closed and started again on the same data
# folders: the saved pc checks as available and the helper connects to it without a question,
# so the pairing lived through the restart in the sealed device files. Then the owner revokes
# the helper: the running session ends, and the helper's status check and next try are
# refused with the revoked texts. While a session runs the owner's screen shows the presence
# frame, minimised window or not; the watching helper's click shows a ring there and clicks
# nothing; "Stoppen" on its bar ends a session; the owner's history
# lists the three sessions afterwards.
# Screenshots stay in <build>/e2e/permanent-access; the three screens are 02-access-code,
# 03-devices-code and 04-question.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/two_pcs.sh" permanent-access "${1:-}"

# The home screen's two buttons for permanent access, half a column wide each.
home_devices() { click "$1" $((32 + (sw - 84) / 4)) 597; }
home_access() { click "$1" $((fw - 32 - (fw - 84) / 4)) 597; }
# The red top stripes of the two home cards, on the second pc.
second_is_home() { region_has "$1" "$red" $((sx + 40)) $((sy + 226)) 500 10 0.2; }
second_views_first() { region_has "$1" "$green" "$sx" "$sy" "$sw" "$sh" 0.01; }
first_title() { xdotool getwindowname "$first"; }
# The status line of the helper's Mijn apparaten.
status_reads() { region_reads "$1" $((sx + 296)) $((sy + 412)) $((sw - 352)) 52 "$2"; }
first_window_is() { [ "$(on_first main_windows)" = "$1" ]; }
first_title_is() { [ "$(on_first first_title)" = "$1" ]; }
first_title_names_helper() { on_first first_title | grep -q '^Kolibrant · Verbonden met .'; }

step "first pc: the recorder stands in for a program there"
start_recorder "$work/recorded.txt" 0 0 640 1080

step "both pcs start at home"
start_both

step "the owner keeps the first pc available on 127.0.0.1"
on_first home_access "$first"
on_first click "$first" 66 222                 # Deze pc beschikbaar houden…
on_first click "$first" 150 334                # the address box
on_first xdotool key --clearmodifiers ctrl+a
on_first xdotool type --delay 20 "127.0.0.1"
on_first click "$first" 166 386                # Instellingen opslaan
timeout=20 on_first wait_until region_reads 02-access-on $((fx + 56)) $((fy + fh - 57)) $((fw - 290)) 36 \
  "Bereikbaar voor gekoppelde helpers" || fail "the service is not running: $(cat "$out/02-access-on.txt")"

step "a pairing code, copied to the helper's clipboard"
on_first click "$first" 402 386                # Nieuwe koppelcode
on_first click "$first" $((fw - 154)) 462      # Code kopiëren
timeout=10 wait_until on_first sh -c 'xclip -o -selection clipboard 2>/dev/null | grep -q "^KLP1/"' ||
  fail "no pairing code on the owner's clipboard"
on_first shot 02-access-code
on_first xclip -o -selection clipboard | on_second xclip -i -selection clipboard 2>/dev/null

step "the owner minimises the window, as the status line suggests"
on_first main_windows minimise >/dev/null
timeout=10 wait_until first_window_is minimised || fail "the owner's window is $(on_first main_windows)"

step "the helper goes to Mijn apparaten by keyboard, pastes the code and connects"
# Tab leaves the home screen's code field for the next control made after it that shows,
# "Mijn apparaten"; Space presses the button that has the focus.
on_second click "$second" $(((sw - 84) / 2 + 76 + 60)) 352  # the home screen's code field
on_second xdotool key Tab space
timeout=10 on_second wait_until region_reads 03-devices $((sx + 56)) $((sy + 119)) 400 42 "Mijn apparaten" ||
  fail "Tab and Space did not open Mijn apparaten: $(cat "$out/03-devices.txt")"
on_second click "$second" 200 535              # the code field
on_second xdotool key --clearmodifiers ctrl+v
on_second shot 03-devices-code
on_second xdotool key Return                   # Enter in the code field is Verbinden

step "the owner's window comes forward with the question; the owner allows"
timeout=20 wait_until first_window_is shown || fail "the owner's window stayed $(on_first main_windows)"
timeout=20 on_first wait_until region_has 04-question "$red" $((fx + 56)) $((fy + 378)) 190 44 0.5 ||
  fail "no Toestaan on the owner's pc"
on_first region_reads 04-question $((fx + 56)) $((fy + 130)) $((fw - 112)) 40 "toegang toestaan" ||
  fail "the question reads: $(cat "$out/04-question.txt")"
on_first click "$first" 151 400                # Toestaan
timeout=30 on_second wait_until second_views_first 05-viewing || fail "the helper does not see the owner's screen"
timeout=10 wait_until first_title_names_helper || fail "the owner's title is $(on_first first_title)"

step "the owner's screen shows the presence frame, also with the window minimised"
on_first main_windows minimise >/dev/null
timeout=10 wait_until first_window_is minimised || fail "the owner's window is $(on_first main_windows)"
timeout=10 on_first wait_until first_framed 05-frame || fail "no presence frame on the owner's screen"
timeout=10 on_first wait_until bar_reads 05-bar "kijkt mee" || fail "the presence bar reads: $(cat "$out/05-bar.txt")"

step "the watching helper points: a ring on the owner's screen, and nothing is clicked"
on_second click_in_frame 320 540 watch
timeout=5 on_first wait_until region_has 05-ring "$red" 296 516 48 48 0.08 || fail "no ring where the helper pointed"
! grep -q '^click' "$work/recorded.txt" 2>/dev/null || fail "the pointing clicked: $(cat "$work/recorded.txt")"

step "the helper stops; the pairing is kept and the frame goes"
on_second click "$second" $((sw - 205 + 87)) 37  # Sessie stoppen, in the header band
timeout=20 on_second wait_until second_is_home 06-helper-home || fail "the helper is not home"
timeout=20 wait_until first_title_is Kolibrant || fail "the owner's title still is $(on_first first_title)"
timeout=10 on_first wait_until first_unframed 06-unframed || fail "the presence frame outlived the session"

step "both programs close and start again on the same data folders"
on_first main_windows close >/dev/null
on_second main_windows close >/dev/null
for pid in "$first_pid" "$second_pid"; do
  status=0
  timeout 30 tail --pid="$pid" -f /dev/null || fail "a program did not end when its window closed"
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "a program ended with $status after its window closed"
done
start_both

step "the helper finds the saved pc and connects without a question"
on_second home_devices "$second"
d=$(((sw - 132) / 2))
timeout=10 on_second wait_until region_reads 07-devices-saved $((sx + d + 76)) $((sy + 294)) "$d" 36 "127.0.0.1:44993" ||
  fail "no saved pc at 127.0.0.1:44993: $(cat "$out/07-devices-saved.txt")"
on_second click "$second" 166 433              # Status controleren
timeout=20 on_second wait_until status_reads 07-status-online "beschikbaar" || fail "the status check reads: $(cat "$out/07-status-online.txt")"
on_second click "$second" 143 375              # Verbinden, for the saved pc
timeout=30 on_second wait_until second_views_first 08-viewing-again || fail "the helper did not get back in"
timeout=10 wait_until first_title_names_helper || fail "the owner's title is $(on_first first_title)"

step "Stoppen on the owner's bar ends the session as Verbinding stoppen does"
timeout=10 on_first wait_until first_framed 08-frame-again || fail "no presence frame on the owner's screen"
on_first bar_stop
timeout=20 on_second wait_until second_is_home 08-bar-stopped || fail "the helper's session did not end"
timeout=10 on_second wait_until home_status_reads 08-helper-status "$sx" "$sy" "$sw" "Verbinding beëindigd" ||
  fail "the helper's status reads: $(cat "$out/08-helper-status.txt")"
timeout=10 wait_until first_title_is Kolibrant || fail "the owner's title still is $(on_first first_title)"
timeout=10 on_first wait_until first_unframed 08-unframed || fail "the presence frame outlived the session"
on_second home_devices "$second"
on_second click "$second" 143 375              # Verbinden, for the saved pc
timeout=30 on_second wait_until second_views_first 08-viewing-third || fail "the helper did not get back in"
timeout=10 wait_until first_title_names_helper || fail "the owner's title is $(on_first first_title)"

step "the owner revokes the helper; the session ends"
on_first home_access "$first"
# The list's first row, read inside the box's border (the reader takes a frame for text).
timeout=10 on_first wait_until region_reads 09-access-helper $((fx + 60)) $((fy + 539)) $((fw - 390)) 28 "meekijken" ||
  fail "the helper is not listed as viewing: $(cat "$out/09-access-helper.txt")"
on_first click "$first" $((fw - 268 + 106)) 553  # Toegang intrekken, for the helper selected in the list
timeout=20 on_first wait_until region_reads 10-access-revoked $((fx + 314)) $((fy + 590)) $((fw - 370)) 52 \
  "Toegang ingetrokken" || fail "the owner's status reads: $(cat "$out/10-access-revoked.txt")"
timeout=20 wait_until first_title_is Kolibrant || fail "the owner's title still is $(on_first first_title)"
timeout=30 on_second wait_until second_is_home 11-helper-ended || fail "the helper's session did not end"

step "the owner's history lists the sessions, newest first, the one before the restart too"
on_first click "$first" $((fw - 136)) 386  # Geschiedenis
timeout=10 on_first wait_until region_reads 14-history $((fx + 60)) $((fy + 182)) $((fw - 120)) 84 "gestopt door helper" ||
  fail "the history reads: $(cat "$out/14-history.txt")"
[ "$(grep -o "gestopt door jou" "$out/14-history.txt" | wc -l)" = 2 ] || fail "the history reads: $(cat "$out/14-history.txt")"

step "the helper's status check and next try are refused with the revoked texts"
on_second home_devices "$second"
on_second click "$second" 166 433              # Status controleren
timeout=20 on_second wait_until status_reads 12-status-revoked "toegang ingetrokken" ||
  fail "the status check reads: $(cat "$out/12-status-revoked.txt")"
on_second click "$second" 143 375              # Verbinden, for the saved pc
timeout=30 on_second wait_until region_reads 13-helper-refused $((sx + 34)) $((sy + 642)) $((sw - 68)) 48 \
  "ingetrokken" || fail "the helper's status reads: $(cat "$out/13-helper-refused.txt")"

step "all permanent-access checks passed in $((SECONDS - started)) s; screenshots in $out"
