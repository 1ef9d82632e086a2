#!/usr/bin/env bash
# The whole program, started in an empty directory with a hand-written Korbelin.ini and closed by
# a close request (Alt+F4 through the window manager), rewrites the file in the fixed five-line
# layout with the values it read, followed by the cockpit's keys that it had. Started again on
# that file, it leaves the same bytes: the window reopens where it was left and nothing drifts
# between runs. An edit made while it runs is what the close keeps. A save that cannot go through
# says so in one line on standard error, and the program still ends normally at the close
# request.
# Usage: settings_process_test.sh PROGRAM   (needs an X display with a window manager)
set -euo pipefail

program=$(realpath "$1")
[[ -x "$program" ]] || { echo "FAIL: no program at $1" >&2; exit 1; }
limit_s=60
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts the program here, waits for its window, runs the command given (if any) while the
# program runs, asks it to close, and waits for it to end.
run_and_close() {
  "$program" 2>stderr &
  pid=$!
  local window= deadline=$((SECONDS + limit_s))
  until [[ -n "$window" ]]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
    ((SECONDS < deadline)) || fail "no window within ${limit_s} s"
    sleep 0.1
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vestrano 1\.01$' \
      2>/dev/null | head -n 1) || true
  done
  (($#)) && "$@"
  deadline=$((SECONDS + limit_s))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "still running ${limit_s} s after the close request"
    timeout 10 xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
    for _ in $(seq 20); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  local status=0
  wait "$pid" || status=$?
  pid=
  ((status == 0)) || fail "exit status $status"
}

printf '\xEF\xBB\xBF; placed by hand\n[display]\nlight = 1\n[SYSTEM]\nLIGHT = 256\n' >Korbelin.ini
printf 'PosWindowX = 40\nPosWindowY = 30 ; below the panel\nOffsetPush = $00ff\n' >>Korbelin.ini
printf 'utc = +1\nFRAME = 1\nsize = 0438\n' >>Korbelin.ini
printf '[system]\nPosWindowX = 999\n' >>Korbelin.ini
printf '[system]\r\nlight = 0\r\nPosWindowX = 40\r\nPosWindowY = 30\r\nOffsetPush = $FF\r\n' >expected
printf 'Size = 438\r\nFrame = 1\r\nUtc = 1\r\n' >>expected

# The lines the program wrote about the settings file.
settings_lines() { grep 'Korbelin\.ini' stderr || true; }

run_and_close
cmp Korbelin.ini expected || fail "first rewrite: $(od -c Korbelin.ini)"
[[ -z $(settings_lines) ]] || fail "a save that went through reported: $(settings_lines)"

run_and_close
cmp Korbelin.ini expected || fail "second rewrite: $(od -c Korbelin.ini)"

# Edited while the program runs, as the readme invites: the close keeps the edits.
printf '[system]\r\nlight = 0\r\nPosWindowX = 40\r\nPosWindowY = 30\r\nOffsetPush = $66C0\r\n' \
  >edited
printf 'Size = 300\r\nFrame = 1\r\nUtc = 0\r\n' >>edited
run_and_close cp edited Korbelin.ini
cmp Korbelin.ini edited || fail "edits made while running were lost: $(od -c Korbelin.ini)"

# Read-only: the file stays, and the one line says why.
cp expected Korbelin.ini
chmod a-w Korbelin.ini
run_and_close
cmp Korbelin.ini expected || fail "a read-only file was changed: $(od -c Korbelin.ini)"
[[ $(settings_lines) == "Korbelin.ini: settings not saved: the file or its folder may not be written" ]] ||
  fail "read-only file: standard error said: $(cat stderr)"
echo "PASS"
