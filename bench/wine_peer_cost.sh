#!/usr/bin/env bash
# The simulator's side of a linked clock under Wine: simpeer.exe serving vestrano.exe at rest,
# against simpeer.exe serving nobody (the peer alone) and, when a second clock program is given,
# against that program (the old cadence, for example a build from before the change), taken in
# turn. For each: the exchanges a second (simpeer's "stats") and the CPU time, from
# /proc/PID/task/*/schedstat, of simpeer.exe's process and of the wineserver that carries every
# message between the two (Wine's own share of the simulator's cost).
# The x86_64 build under wine64 (the 32-bit build needs wine32, and where the kernel runs no
# 32-bit code, qemu's emulator, whose cost would swamp the figure). Run under an X display, after
# scripts/build-windows x86_64:
#   scripts/with-display bench/wine_peer_cost.sh SIMPEER_EXE VESTRANO_EXE SECONDS [OLD_VESTRANO_EXE]
# With --simtime in place of OLD_VESTRANO_EXE, the same clock twice with SimTime = 0 and twice
# with SimTime = 1 in its settings file, in turn (0, 1, 0, 1), and the peer's CPU per exchange of
# each against the other.
set -euo pipefail
simpeer=$1 clock=$2 seconds=$3 old=${4:-}
export WINEPREFIX=${WINEPREFIX:-/tmp/vestrano-wine-bench-$$} WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winedbg.exe=d'
wine=$(dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dpkg -L wine64 | grep -m1 '/wineserver64$')
work=$(mktemp -d)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
  [[ $WINEPREFIX != /tmp/vestrano-wine-bench-* ]] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
"$wineserver" -p
"$wine" cmd /c exit 0 >/dev/null 2>&1

run_ns() { # CPU nanoseconds of all of a process's present threads
  local sum=0 task value
  for task in /proc/"$1"/task/*/schedstat; do
    read -r value _ <"$task" && sum=$((sum + value))
  done
  echo "$sum"
}
pid_of() { # the Wine process running the program $1 (its command line names the .exe first)
  local p
  for p in $(pgrep -f -- "$1"); do
    tr '\0' ' ' </proc/"$p"/cmdline 2>/dev/null | grep -qiE "^[^ ]*$1( |$)" && { echo "$p"; return 0; }
  done
  return 1
}

mkfifo "$work/in"
"$wine" "$simpeer" --script <"$work/in" >"$work/out" 2>/dev/null &
exec 3>"$work/in"
for _ in $(seq 100); do grep -q ready "$work/out" 2>/dev/null && break; sleep 0.2; done
grep -q ready "$work/out" || { echo "simpeer.exe did not start" >&2; exit 1; }
peer=$(pid_of simpeer.exe)
# This prefix's server: other Wine runs on the machine have their own.
server=
for p in $(pgrep wineserver); do
  grep -qzxF "WINEPREFIX=$WINEPREFIX" /proc/"$p"/environ 2>/dev/null && server=$p
done
[[ -n $server ]] || { echo "no wineserver of this prefix" >&2; exit 1; }
messages() { # simpeer's message count so far
  local before
  before=$(wc -l <"$work/out")
  echo stats >&3
  for _ in $(seq 50); do (($(wc -l <"$work/out") > before)) && break; sleep 0.05; done
  tail -1 "$work/out" | awk '{print $2}'
}

measure() { # WHAT: prints exchanges/s and both processes' CPU over $seconds
  local m0 p0 s0 t0 m1 p1 s1 t1
  m0=$(messages) p0=$(run_ns "$peer") s0=$(run_ns "$server") t0=$(date +%s%N)
  sleep "$seconds"
  m1=$(messages) p1=$(run_ns "$peer") s1=$(run_ns "$server") t1=$(date +%s%N)
  awk -v w="$1" -v m=$((m1 - m0)) -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN {
    printf "  %-34s %7.1f exchanges/s  simpeer.exe %6.3f %% of a core  wineserver %6.3f %%\n",
      w, m / (t / 1e9), 100 * p / t, 100 * s / t }'
}

with_clock() { # WHAT EXE [SETTINGS]
  local dir="$work/clock-$RANDOM"
  mkdir -p "$dir"
  [[ -z ${3:-} ]] || printf '%s' "$3" >"$dir/Korbelin.ini"
  (cd "$dir" && exec "$wine" "$2" >/dev/null 2>&1) &
  local launcher=$!
  sleep 8  # start-up and the first open
  measure "$1"
  kill "$(pid_of "$(basename "$2")")" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  sleep 2
}

echo "simpeer.exe under $("$wine" --version), $seconds s each, in turn:"
measure "serving nobody" | tee -a "$work/figures"
if [[ $old == --simtime ]]; then
  for round in 1 2; do
    for sim_time in 0 1; do
      with_clock "serving the clock, SimTime $sim_time" "$clock" \
        $'[system]\r\nSimTime = '"$sim_time"$'\r\n' | tee -a "$work/figures"
    done
  done
else
  with_clock "serving the clock" "$clock"
  [[ -z $old ]] || with_clock "serving the old cadence" "$old"
fi
measure "serving nobody again"
echo quit >&3
if [[ $old == --simtime ]]; then
  # CPU per exchange above the peer alone, summed over both rounds of each.
  awk '/serving nobody/ { floor = $(NF-7); server_floor = $(NF-1) }
       /SimTime/ { sim = $5; rate[sim] += $6; peer[sim] += $(NF-7) - floor
                   server[sim] += $(NF-1) - server_floor }
       END {
         for (s = 0; s <= 1; ++s) { per[s] = 1e4 * peer[s] / rate[s]; wine[s] = 1e4 * server[s] / rate[s] }
         printf "  CPU per exchange above serving nobody: simpeer.exe SimTime 0 %.1f us, SimTime 1 %.1f us: %.3f x (goal at most 1.2); wineserver %.1f us, %.1f us: %.3f x\n",
           per[0], per[1], per[1] / per[0], wine[0], wine[1], wine[1] / wine[0] }' "$work/figures"
fi
