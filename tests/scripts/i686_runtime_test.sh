#!/usr/bin/env bash
# The 32-bit Windows test scripts leave the machine as they found them. scripts/test-windows-i686
# runs from a copy of the repository's layout with stand-ins for dpkg, Wine, wineserver and the
# Windows build, so no Wine is needed:
#   - its total time is the wall time, across the shell it re-executes;
#   - a process of another program with the same WINEPREFIX outlives the run and its clean-up;
#   - SIGINT at the terminal ends the script, the running step and the processes it started;
#   - where the emulator goes into the machine's table (a binfmt_misc of a private user
#     namespace stands for it), the entry has the project's own name and is gone when the run
#     ends by failure or by SIGINT, binfmt_misc is unmounted only where the run mounted it, and
#     the owner's entries stay as they were; two runs share one entry, the last removes it; a
#     leftover entry of the project is neither a request to emulate nor kept;
#   - the emulator is fetched through a private apt configuration: nothing under /etc/apt changes
#     (a copy bind-mounted over it in a private namespace shows any write), and the sources file
#     earlier versions left there is removed.
# Cases that need a private binfmt_misc (Linux 6.7 and later) or user namespaces are skipped
# where the kernel has none, with a note.
# Usage: i686_runtime_test.sh
set -euo pipefail

real=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }

# Every process the test starts carries this tag, so that whatever a failing case leaves behind
# is ended at the end.
export I686_TEST_TAG=${I686_TEST_TAG:-$$-$RANDOM}
end_tagged() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ ${proc#/proc/} == "$$" || ${proc#/proc/} == "$BASHPID" ]] && continue
    { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "I686_TEST_TAG=$I686_TEST_TAG" &&
      kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  return 0
}

if [[ ${1:-} != in-namespace ]]; then
  tmp=$(mktemp -d)
  trap 'end_tagged; rm -rf "$tmp"' EXIT
else
  tmp=$2
fi

# --- A copy of the repository's layout: the real script, the runtime with its state and table
# moved into the test's folder, and stand-ins for everything else.
make_fake_repo() {
  local repo=$tmp/repo bin=$tmp/bin
  mkdir -p "$repo/scripts" "$repo/build/windows-i686/tests/batch" \
    "$repo/build/windows-i686/tests/windows" "$bin" "$tmp/lib/wine" "$tmp/lib/wine64"
  ln -sf "$real/scripts/test-windows-i686" "$repo/scripts/test-windows-i686"
  ln -sf "$real/scripts/windows-run" "$repo/scripts/windows-run"
  cat >"$repo/scripts/i686-runtime" <<EOF
source "$real/scripts/i686-runtime"
i686_state=$tmp/state
i686_binfmt=\${FAKE_BINFMT:-$tmp/no-binfmt}
if [[ -n \${FAKE_MACHINE_TABLE:-} ]]; then
  i686_private_binfmt() { return 1; }  # as on a kernel without private tables
  i686_qemu() { echo "$bin/qemu-i386"; }
else
  i686_kernel_runs_32bit() { return 0; }
fi
EOF
  printf '#!/bin/sh\nexec "$@"\n' >"$repo/scripts/with-display"
  # The time before the script re-executes itself, which the total must include.
  printf '#!/bin/sh\nsleep "${FAKE_INSTALL_S:-0}"\n' >"$repo/scripts/install-deps"
  touch "$repo/build/windows-i686/CTestTestfile.cmake"
  local exe
  for exe in batch/unit_tests batch/screen_tests windows/link_end_to_end_test windows/clock_program_test; do
    touch "$repo/build/windows-i686/tests/$exe.exe"
  done
  cat >"$bin/dpkg" <<EOF
#!/bin/sh
case "\$1 \${2:-}" in
  "--print-foreign-architectures "*) echo i386 ;;
  "-L wine32") echo $tmp/lib/wine/wine ;;
  "-L wine64") echo $tmp/lib/wine64/wineserver64 ;;
  *) exit 1 ;;
esac
EOF
  # Wine: a program named in FAKE_WINE_FAIL fails; one named in FAKE_WINE_HANG starts a process
  # of its own session (as Wine's services are) and hangs; others pass.
  cat >"$tmp/lib/wine/wine" <<EOF
#!/bin/bash
case \${1:-} in
  --version) echo wine-8.0; exit 0 ;;
  cmd) exit 0 ;;
esac
name=\$(basename "\$1")
[[ -z \${FAKE_WINE_LOG:-} ]] || echo "\$name \${*:2}" >>"\$FAKE_WINE_LOG"
# The last program of a run: the script prints its total right after.
[[ \$name != clock_program_test.exe ]] || date +%s >"$tmp/last-step"
if [[ \$name == "\${FAKE_WINE_FAIL:-}" ]]; then exit 1; fi
if [[ \$name == "\${FAKE_WINE_HANG:-}" ]]; then
  setsid sleep 300 &
  echo "\$! \$\$" >"$tmp/hanging"
  sleep 300
fi
echo "[  PASSED  ] 2 tests."
EOF
  printf '#!/bin/sh\nexit 0\n' >"$tmp/lib/wine64/wineserver64"
  printf '#!/bin/sh\necho "qemu-i386 version 10.0.2 (Debian 1:10.0.2+ds-1~bpo12+1)"\n' >"$bin/qemu-i386"
  chmod +x "$repo/scripts/"* "$bin/"* "$tmp/lib/wine/wine" "$tmp/lib/wine64/wineserver64"
}

# run_script OUT ENV...: the fake repository's script in a session of its own (as from a
# terminal), SIGINT at its default; its process id in $script_pid.
run_script() {
  local out=$1
  shift
  env -u VESTRANO_I686_EMULATE -u VESTRANO_I686_RUNTIME -u VESTRANO_I686_MACHINE_ENTRY \
    -u VESTRANO_TEST_WINDOWS_DISPLAY PATH="$tmp/bin:$PATH" "$@" setsid env --default-signal=INT \
    "$tmp/repo/scripts/test-windows-i686" >"$out" 2>&1 &
  script_pid=$!
}

running() { [[ -e /proc/$1 ]] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }

# wait_gone PID LIMIT_S: waits for PID to end; its status in $script_status, or 1 if it did not.
wait_gone() {
  local deadline=$((SECONDS + $2))
  while running "$1"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
  script_status=0
  wait "$1" || script_status=$?
}

# interrupt_when_hanging: SIGINT to the script's whole session once its step hangs, as Ctrl-C
# at a terminal sends it. Checks that the script, the step and what it started end at once.
interrupt_when_hanging() {
  local out=$1 deadline=$((SECONDS + 20))
  until [[ -s $tmp/hanging ]]; do
    ((SECONDS < deadline)) || { fail "the step never started: $(cat "$out")"; return 1; }
    sleep 0.1
  done
  local pids
  read -ra pids <"$tmp/hanging"
  [[ -z ${on_hanging:-} ]] || "$on_hanging"
  kill -INT -- "-$script_pid"
  if ! wait_gone "$script_pid" 10; then
    fail "the script still runs 10 s after SIGINT: $(cat "$out")"
    kill -KILL -- "-$script_pid" 2>/dev/null
    return 1
  fi
  ((script_status != 0)) || fail "the interrupted script exited with 0"
  grep -q 'passed  unit_tests\|screen_tests' "$out" && fail "the script went on after SIGINT: $(cat "$out")"
  local pid deadline=$((SECONDS + 5))  # for the killed to be reaped
  for pid in "${pids[@]}"; do
    while running "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
    running "$pid" && fail "process $pid of the interrupted step still runs: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  done
  rm -f "$tmp/hanging"
  return 0
}

# --- Native (the kernel's own 32-bit support stands in).
native_cases() {
  make_fake_repo
  local prefix=$tmp/repo/build/windows-i686/wine
  # A developer's shell that exported the same prefix.
  env WINEPREFIX="$prefix" sleep 300 &
  local bystander=$!

  local out=$tmp/native.out began
  began=$(date +%s)
  run_script "$out" FAKE_INSTALL_S=3 FAKE_WINE_LOG="$tmp/native.calls"
  wait_gone "$script_pid" 60 || fail "the native run did not end: $(cat "$out")"
  ((script_status == 0)) || fail "the native run failed ($script_status): $(cat "$out")"
  # Natively, every screen test of the 32-bit build.
  grep -qx 'screen_tests.exe --gtest_brief=1' "$tmp/native.calls" ||
    fail "the native run did not run the whole screen batch: $(cat "$tmp/native.calls")"
  local wall total
  wall=$(($(cat "$tmp/last-step") - began))
  total=$(sed -n 's/^test-windows-i686: \(-\?[0-9]*\) s, native$/\1/p' "$out")
  if [[ -z $total ]] || ((total < wall - 1 || total > wall + 2)); then
    fail "the run printed a total of '${total}' s, $wall s by the wall clock: $(cat "$out")"
  fi
  kill -0 "$bystander" 2>/dev/null ||
    fail "the clean-up ended a process of another program that has the same WINEPREFIX"

  out=$tmp/native-interrupted.out
  run_script "$out" FAKE_WINE_HANG=unit_tests.exe
  interrupt_when_hanging "$out" || true
  kill -0 "$bystander" 2>/dev/null ||
    fail "the interrupted run ended a process of another program that has the same WINEPREFIX"
  kill "$bystander" 2>/dev/null || true
}

# --- The machine's table, stood for by the binfmt_misc of a private user namespace (run in it).
# shellcheck source=/dev/null
entry_cases() {
  make_fake_repo
  source "$real/scripts/i686-runtime"
  local table=$tmp/binfmt
  i686_binfmt=$table i686_state=$tmp/state
  i686_private_binfmt() { return 1; }
  mkdir -p "$table"

  # Under the emulator, of the screen tests only the smoke test; the rest are named as left out
  # (the x86_64 build runs them), and the 32-bit program's own tests all run.
  local calls=$tmp/emulated.calls
  run_script "$tmp/emulated.out" FAKE_MACHINE_TABLE=1 FAKE_BINFMT="$table" VESTRANO_I686_EMULATE=1 \
    FAKE_WINE_LOG="$calls"
  wait_gone "$script_pid" 60 || fail "the emulated run did not end: $(cat "$tmp/emulated.out")"
  ((script_status == 0)) || fail "the emulated run failed ($script_status): $(cat "$tmp/emulated.out")"
  ! grep '^screen_tests.exe' "$calls" | grep -qv -- '--gtest_filter=SpriteLayerScreen' ||
    fail "the emulated run ran more than the screen smoke test: $(cat "$calls")"
  grep -q '^screen_tests.exe' "$calls" || fail "the emulated run had no screen smoke test"
  grep -q 'LEFT OUT under the emulator: the other screen tests' "$tmp/emulated.out" ||
    fail "the emulated run did not name the screen tests it left out: $(cat "$tmp/emulated.out")"
  grep -qx 'clock_program_test.exe --gtest_brief=1' "$calls" ||
    fail "the emulated run did not run the program tests: $(cat "$calls")"
  ! mountpoint -q "$table" || umount "$table"

  # A namespace's table ends when it is unmounted, so the owner's entries are checked where the
  # run finds it mounted, and the unmount where it does not.
  local ending mounted out owners
  for ending in failed interrupted; do
    for mounted in yes no; do
      out=$tmp/machine-$ending-$mounted.out
      if [[ $mounted == yes ]]; then
        mount -t binfmt_misc binfmt_misc "$table"
        owner_entries
        owners=$(cat "$table/qemu-i386" "$table/owner-other")
      fi
      if [[ $ending == failed ]]; then
        run_script "$out" FAKE_MACHINE_TABLE=1 FAKE_BINFMT="$table" VESTRANO_I686_EMULATE=1 \
          FAKE_WINE_FAIL=unit_tests.exe
        wait_gone "$script_pid" 60 || fail "the failing emulated run did not end: $(cat "$out")"
        ((script_status == 1)) || fail "the failing emulated run exited with $script_status: $(cat "$out")"
      else
        on_hanging=entry_is_in_place
        run_script "$out" FAKE_MACHINE_TABLE=1 FAKE_BINFMT="$table" VESTRANO_I686_EMULATE=1 \
          FAKE_WINE_HANG=unit_tests.exe
        interrupt_when_hanging "$out" || true
        on_hanging=
      fi
      grep -q 'run emulated by qemu-i386 version 10' "$out" || fail "the run was not emulated: $(cat "$out")"
      if [[ $mounted == yes ]]; then
        mountpoint -q "$table" || { fail "the $ending run unmounted a binfmt_misc it found mounted"; continue; }
        [[ -e $table/$i686_entry ]] && fail "the $ending run left its entry $i686_entry"
        [[ $(cat "$table/qemu-i386" "$table/owner-other") == "$owners" ]] ||
          fail "the $ending run changed the owner's entries: $(cat "$table/qemu-i386")"
        umount "$table"
      elif mountpoint -q "$table"; then
        fail "binfmt_misc, which the $ending run mounted, is still mounted"
        umount "$table"
      fi
    done
  done

  # scripts/windows-run lets go of the entry too, and passes the program's status on.
  mount -t binfmt_misc binfmt_misc "$table"
  owner_entries
  owners=$(cat "$table/qemu-i386" "$table/owner-other")
  local status=0
  env PATH="$tmp/bin:$PATH" FAKE_MACHINE_TABLE=1 FAKE_BINFMT="$table" VESTRANO_I686_EMULATE=1 \
    FAKE_WINE_FAIL=unit_tests.exe "$tmp/repo/scripts/windows-run" \
    "$tmp/repo/build/windows-i686/tests/batch/unit_tests.exe" >"$tmp/windows-run.out" 2>&1 || status=$?
  ((status == 1)) || fail "windows-run exited with $status for a program that failed: $(cat "$tmp/windows-run.out")"
  [[ -e $table/$i686_entry ]] && fail "windows-run left the entry $i686_entry"
  [[ $(cat "$table/qemu-i386" "$table/owner-other") == "$owners" ]] ||
    fail "windows-run changed the owner's entries"
  umount "$table"

  # Two runs share the entry; the first to end leaves it for the other, the last removes it; a
  # table mounted before them stays mounted.
  mount -t binfmt_misc binfmt_misc "$table"
  local run
  for run in 1 2; do
    (
      i686_with_entry_lock i686_machine_register "$tmp/bin/qemu-i386"
      touch "$tmp/joined-$run"
      until [[ -e $tmp/leave-$run ]]; do sleep 0.05; done
      i686_leave
      touch "$tmp/left-$run"
    ) &
  done
  until [[ -e $tmp/joined-1 && -e $tmp/joined-2 ]]; do sleep 0.05; done
  touch "$tmp/leave-1"
  until [[ -e $tmp/left-1 ]]; do sleep 0.05; done
  i686_entry_enabled "$i686_entry" || fail "the first run to end removed the entry the other uses"
  touch "$tmp/leave-2"
  wait
  [[ -e $table/$i686_entry ]] && fail "the last run to end left the entry"
  mountpoint -q "$table" || fail "the runs unmounted a binfmt_misc they found mounted"

  # A leftover entry of the project (its run was killed) is no request to emulate, and the
  # kernel check removes it before it runs the loader natively.
  owner_entries
  echo 0 >"$table/qemu-i386"
  echo ":$i686_entry:M::$i686_magic:$i686_mask:$tmp/bin/qemu-i386:F" >"$table/register"
  i686_emulation_requested && fail "the project's leftover entry was read as a request to emulate"
  i686_kernel_runs_32bit /bin/true || fail "with a leftover entry the kernel check said no"
  [[ -e $table/$i686_entry ]] && fail "the kernel check kept the leftover entry"
  echo 1 >"$table/qemu-i386"
  i686_emulation_requested || fail "the owner's enabled qemu-i386 was not read as a request"
  umount "$table"
}

# The owner's own entries, one of them for i386 files, enabled.
owner_entries() {
  echo ":qemu-i386:M::$i686_magic:$i686_mask:/bin/true:P" >"$i686_binfmt/register"
  echo ':owner-other:E::xyz::/bin/true:' >"$i686_binfmt/register"
}

# Checks the entry while the interrupted run hangs in its step.
entry_is_in_place() {
  mountpoint -q "$tmp/binfmt" || fail "binfmt_misc is not mounted during the run"
  grep -qx enabled "$tmp/binfmt/vestrano-i386" 2>/dev/null ||
    fail "no enabled vestrano-i386 entry during the run: $(ls "$tmp/binfmt")"
  grep -qx "interpreter $tmp/bin/qemu-i386" "$tmp/binfmt/vestrano-i386" ||
    fail "the entry does not name the emulator"
  grep -qx 'flags: F' "$tmp/binfmt/vestrano-i386" || fail "the entry does not open the emulator at once"
}

# --- The emulator from bookworm-backports, through a private apt configuration. apt-get and
# apt-cache stand-ins answer only what the private sources list and lists folder give them.
# shellcheck source=/dev/null
apt_cases() {
  local etc=$tmp/etc-apt bin=$tmp/apt-bin
  cp -a /etc/apt "$etc"
  mount --bind "$etc" /etc/apt
  local old=/etc/apt/sources.list.d/vestrano-bookworm-backports.sources
  echo "Suites: bookworm-backports" >"$old"
  # What is there, and each file's bytes.
  local before
  before=$(find /etc/apt ! -path "$old" -printf '%p %y\n' | sort; find /etc/apt -type f ! -path "$old" -exec md5sum {} + | sort)

  mkdir -p "$bin" "$tmp/deb/usr/bin" "$tmp/deb/DEBIAN"
  printf '#!/bin/sh\necho "qemu-i386 version 10.0.2"\n' >"$tmp/deb/usr/bin/qemu-i386"
  chmod +x "$tmp/deb/usr/bin/qemu-i386"
  printf 'Package: qemu-user\nVersion: 1:10.0.2+ds-1~bpo12+1\nArchitecture: amd64\nMaintainer: t <t@t>\nDescription: t\n' \
    >"$tmp/deb/DEBIAN/control"
  dpkg-deb -b "$tmp/deb" "$tmp/qemu-user.deb" >/dev/null
  local apt
  for apt in apt-get apt-cache; do
    cat >"$bin/$apt" <<EOF
#!/bin/bash
echo "$apt \$*" >>"$tmp/apt.log"
lists= sources=
while ((\$#)); do
  case \$1 in
    -o) case \$2 in Dir::State::Lists=*) lists=\${2#*=} ;; Dir::Etc::sourcelist=*) sources=\${2#*=} ;; esac; shift 2 ;;
    update) grep -q bookworm-backports "\$sources" && touch "\$lists/backports"; exit ;;
    show) [[ -e \$lists/backports ]] && echo "Version: 1:10.0.2+ds-1~bpo12+1"; exit ;;
    download) cp "$tmp/qemu-user.deb" "qemu-user_10.0.2+ds-1~bpo12+1_amd64.deb"; exit ;;
    *) shift ;;
  esac
done
exit 1
EOF
    chmod +x "$bin/$apt"
  done

  source "$real/scripts/i686-runtime"
  i686_cache=$tmp/cache/qemu
  i686_system_qemus=()
  local qemu
  qemu=$(PATH="$bin:$PATH" i686_qemu) || fail "no emulator fetched: $(cat "$tmp/apt.log" 2>/dev/null)"
  [[ $qemu == "$i686_cache/1_10.0.2+ds-1~bpo12+1/qemu-i386" && -x $qemu ]] ||
    fail "the emulator is not in the cache: '$qemu'"
  [[ -e $old ]] && fail "the sources file of earlier runs is still in /etc/apt"
  local after
  after=$(find /etc/apt -printf '%p %y\n' | sort; find /etc/apt -type f -exec md5sum {} + | sort)
  [[ $after == "$before" ]] || fail "/etc/apt changed: $(diff <(echo "$before") <(echo "$after"))"
  local call
  while read -r call; do
    [[ $call == *"Dir::Etc::sourcelist=$i686_cache/"* && $call == *"Dir::Etc::sourceparts=-"* &&
      $call == *"Dir::State::Lists=$i686_cache/"* ]] || fail "apt called without the private configuration: $call"
  done <"$tmp/apt.log"
  grep -qiE 'allow-unauthenticated|AllowInsecure|AllowUnauthenticated|trusted=yes' \
    "$tmp/apt.log" "$i686_cache/apt/sources.list" && fail "apt's checks are switched off"
  grep -q 'signed-by=/usr/share/keyrings/debian-archive-keyring.gpg.* bookworm-backports main' \
    "$i686_cache/apt/sources.list" || fail "the private sources list: $(cat "$i686_cache/apt/sources.list")"
  umount /etc/apt
}

if [[ ${1:-} == in-namespace ]]; then
  "$3"
  exit $((failures > 0))
fi

in_namespace() {
  unshare --user --map-root-user --mount "$0" in-namespace "$tmp" "$1" || failures=$((failures + 1))
}

native_cases
if unshare --user --map-root-user --mount true 2>/dev/null; then
  in_namespace apt_cases
  if unshare --user --map-root-user --mount \
    sh -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null; then
    in_namespace entry_cases
  else
    skip "the machine's-table cases need a binfmt_misc of a private namespace (Linux 6.7 and later)"
  fi
else
  skip "the apt and machine's-table cases need user namespaces"
fi
((failures == 0)) || exit 1
echo "PASS"
