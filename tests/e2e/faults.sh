#!/usr/bin/env bash
# The faults a user meets most, end to end: the real kolibrant.exe as two pcs under Wine (set up
# by two_pcs.sh), the first sharing its screen on 127.0.0.1 with the second, which views it.
#   tests/e2e/faults.sh [build/windows]
# 1. The sharing pc's program is killed: the helper is home within seconds (3 here) with "Verbinding
#    beëindigd. " and the text for a pc that cannot be reached. The first pc starts again.
# 2. The helper's program is killed: the sharing pc is home with "De gedeelde sessie is
#    beëindigd." once its idle limit has passed; the product's 25 s are waited out here, as the
#    program has no setting to shorten them. The helper starts again meanwhile.
# 3. The sharing pc's program freezes (SIGSTOP to its Wine process): the helper is home within
#    the frame request's 9 s limit with "Verbinding beëindigd. " and the time-out text; thawed
#    (SIGCONT), the sharing pc ends the session by itself and shares again.
# The helper's times home (1 and 3) are held to those promises: a look at its screen that began
# after the promised time and still found it away fails the run, whatever a look costs.
# Every session after a restart is a new one-time session between the restarted programs.
# Screenshots and what was read from them stay in <build>/e2e/faults.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/two_pcs.sh" faults "${1:-}"

ended="Verbinding beëindigd. "
unreachable="De andere pc is niet bereikbaar."
no_answer="Geen antwoord."
host_ended="De gedeelde sessie is beëindigd."

# A one-time session from the first pc to the second on 127.0.0.1; $1 prefixes its screenshots.
session() {
  on_first click "$first" 150 352                # the address box
  on_first xdotool key --clearmodifiers ctrl+a
  on_first xdotool type --delay 20 127.0.0.1
  first_shares "$1-share-code"
  code_to_second 127.0.0.1 "$1-code-pasted"
  second_joins "$1-question" "$1-waiting" "$1-viewing"
}
# The red top stripes of the two home cards: a cheap look, so the time to get home is measured
# finely; the status line is read after.
first_is_home() { region_has "$1" "$red" $((fx + 40)) $((fy + 226)) 500 10 0.2; }
second_is_home() { region_has "$1" "$red" $((sx + 40)) $((sy + 226)) 500 10 0.2; }
first_reads() { home_status_reads "$1" "$fx" "$fy" "$fw" "$2"; }
second_reads() { home_status_reads "$1" "$sx" "$sy" "$sw" "$2"; }
signal_program() {  # signal, data folder name
  local pid
  pid=$(program_of "$2")
  [ -n "$pid" ] || fail "no kolibrant.exe runs on $2"
  kill "-$1" "$pid"
}
ended_with() {  # pid of a wine-run: it must end, as its program was killed
  timeout 20 tail --pid="$1" -f /dev/null || fail "a killed program's wine-run did not end"
  wait "$1" || true
}
# The time a fault takes to show is measured by looking at screenshots, a second or two a look
# under Wine on a busy machine. Each look notes when it began, in milliseconds since the fault:
# the pc came home after the last look that found it away began and before the first that found
# it home ended. A promise is broken only when a look that began after the promised time still
# found the pc away, so what a look costs never counts against the program.
fault_seen() { fault_us=${EPOCHREALTIME/[.,]/}; }
since_fault() { echo $(((${EPOCHREALTIME/[.,]/} - fault_us) / 1000)); }
in_seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }
# Waits until a pc is home and its status line reads a text, tells when it came home, and fails
# when it was still away past the promise (seconds, or - for none).
comes_home() {  # first|second, screenshot, seconds to wait, promised seconds, expected text, who
  local pc=$1 shot=$2 deadline=$((SECONDS + $3)) promise=$4 text=$5 who=$6 began away=0 home
  while :; do
    began=$(since_fault)
    "on_$pc" "${pc}_is_home" "$shot" && break
    away=$began
    [ $SECONDS -lt "$deadline" ] || fail "$who is not home"
    sleep 0.2
  done
  home=$(since_fault)
  timeout=10 "on_$pc" wait_until "${pc}_reads" "$shot" "$text" ||
    fail "$who's status reads: $(cat "$out/$shot.txt")"
  step "$who came home $(in_seconds "$away") to $(in_seconds "$home") s after the fault: $(cat "$out/$shot.txt")"
  if [ "$promise" != - ] && [ "$away" -gt $((promise * 1000)) ]; then
    fail "$who was still away $(in_seconds "$away") s after the fault, promised home within $promise s"
  fi
}

step "first pc: the recorder stands in for a program there"
start_recorder "$work/recorded.txt" 0 0 640 1080

step "both pcs start at home"
start_both

step "session 1: the first pc shares, the second views"
session 1

step "fault 1: the sharing pc's program is killed"
signal_program KILL pc1
fault_seen
# "Within seconds": the next frame request meets a closed port, well before the 9 s limit.
comes_home second 1-helper-home 20 3 "$ended$unreachable" "the helper"
ended_with "$first_pid"

step "the first pc starts again; session 2 between the restarted program and the helper"
launch_first
first_opens 2-first-again
session 2

step "fault 2: the helper's program is killed; it starts again while the sharing pc waits"
signal_program KILL pc2
fault_seen
ended_with "$second_pid"
launch_second
comes_home first 2-first-home 60 - "$host_ended" "the sharing pc"
second_opens
timeout=20 on_second wait_until second_is_home 2-second-again || fail "the restarted helper is not home"

step "session 3 between the restarted helper and the first pc"
session 3

step "fault 3: the sharing pc's program freezes"
signal_program STOP pc1
fault_seen
# The frame request that meets the freeze may begin a frame's pause after it, and home is then
# drawn: 10 s.
comes_home second 3-helper-home 30 10 "$ended$no_answer" "the helper"

step "the sharing pc thaws and ends the session by itself"
signal_program CONT pc1
fault_seen
comes_home first 3-first-home 60 - "$host_ended" "the thawed sharing pc"

step "both programs still run; the thawed one shares again"
first_shares 3-first-shares-again
for pc in pc1 pc2; do [ -n "$(program_of $pc)" ] || fail "the program on $pc is gone"; done

step "all fault checks passed in $((SECONDS - started)) s; screenshots in $out"
