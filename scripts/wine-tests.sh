#!/usr/bin/env bash
# Runs the test programs of the Windows builds under Wine, each build in a
# fresh prefix of its own word size inside its build folder: registration
# through regsvr32, the type libraries, the system dialogs, and a control
# object driving the native emulator over COM7. In the 64-bit prefix both
# builds' registrations also live side by side: removing either leaves the
# other working.
# usage: scripts/wine-tests.sh WIN64_BUILD_FOLDER NATIVE_BUILD_FOLDER [WIN32_BUILD_FOLDER]
# Prints "wine-tests (ARCH): N passed, N failed" per build, or one line saying
# why the 32-bit build could not run; exits non-zero on any failure.
set -euo pipefail
# The dialog test needs a display: a virtual one when there is none, for
# the whole run, so the prefix's desktop process has it too.
if [ -z "${DISPLAY:-}" ] && [ -z "${ZIROK_WINE_XVFB:-}" ]; then
  export ZIROK_WINE_XVFB=1
  exec xvfb-run -a "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
win64=$(cd "${1:?the win64 build folder}" && pwd)
native=$(cd "${2:?the native build folder}" && pwd)
win32=
[ -n "${3:-}" ] && win32=$(cd "$3" && pwd)
emulator=$native/bin/zirok-emulator

# Named explicitly: once the 32-bit Wine is installed, "wine" starts the
# 32-bit loader even in a 64-bit prefix, where 64-bit programs and the
# 64-bit registry view are then out of reach.
wine64_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine
export WINEDEBUG=-all
# No Mono or Gecko installer: nothing here needs them, and they would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="

thirty_two=
if [ -n "$win32" ]; then
  if ! "$root/scripts/runs-32bit.sh"; then
    echo "wine-tests (i686): skipped, this machine's kernel does not run 32-bit programs"
  elif [ ! -x "$wine32_loader" ]; then
    echo "wine-tests (i686): skipped, the 32-bit Wine (wine32:i386) is not installed"
  else
    thirty_two=1
  fi
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }

emulator_pid=
stop_prefix() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  emulator_pid=
  wineserver -k 2>/dev/null || true
}
trap stop_prefix EXIT

# A fresh prefix of the given architecture, with one wineserver for its
# set-up and every program after it.
new_prefix() {
  export WINEPREFIX=$1/wineprefix WINEARCH=$2
  work=$1/wine-run
  rm -rf "$WINEPREFIX" "$work"
  mkdir -p "$WINEPREFIX" "$work"
  wineserver -p >/dev/null 2>&1
  timeout 300 "$loader" wineboot -i >/dev/null 2>&1
}

# The register on COM7: the prefix's dosdevices link leads to the
# emulator's pseudo-terminal, as Wine maps serial ports.
start_emulator() {
  "$emulator" --link "$work/register" --tape "$work/tape.txt" >"$work/emulator.out" 2>&1 &
  emulator_pid=$!
  for _ in $(seq 100); do
    grep -q '^ready' "$work/emulator.out" 2>/dev/null && break
    sleep 0.1
  done
  if ! grep -q '^ready' "$work/emulator.out"; then
    echo "wine-tests: the emulator did not start"
    cat "$work/emulator.out"
    failed=$((failed + 1))
    return 1
  fi
  ln -sfn "$work/register" "$WINEPREFIX/dosdevices/com7"
}

# A test program must print its "N passed, N failed" line and exit 0; a
# program that stops early prints no such line and fails the run.
run() {
  local name=$1
  shift
  local output status=0
  output=$(timeout 120 "$loader" "$bin/$name.exe" "$@" 2>&1) || status=$?
  printf '%s\n' "$output" | grep -v '^[0-9a-f]*:fixme:' || true
  if [ "$status" -eq 0 ] && grep -q "^$name: [0-9]* passed, 0 failed" <<<"$output"; then
    passed=$((passed + 1))
  else
    echo "wine-tests: $name $* failed (exit status $status)"
    failed=$((failed + 1))
  fi
}

# regsvr32 (with $flag) of each DLL of $bin.
regsvr() {
  local dll
  for dll in "$@"; do
    if timeout 60 "$loader" regsvr32 /s $flag "$(winpath "$bin")\\$dll" >/dev/null 2>&1; then
      passed=$((passed + 1))
    else
      echo "wine-tests: regsvr32 $flag $dll of $bin failed"
      failed=$((failed + 1))
    fi
  done
}

# One of the zip's scripts, run by Wine's cmd as a technician runs it: it
# must end with status 0 and say so.
package_script() {
  local output status=0
  output=$(timeout 180 "$loader" cmd /c "$(winpath "$package")\\$1" 2>&1) || status=$?
  if [ "$status" -eq 0 ] && grep -q "$2" <<<"$output"; then
    passed=$((passed + 1))
  else
    printf '%s\n' "$output"
    echo "wine-tests: $1 failed (exit status $status)"
    failed=$((failed + 1))
  fi
}

# Run from a folder of its own, as an application is: the service object
# must find its transport and trace libraries beside itself.
run_application() {
  local from=$1
  mkdir -p "$work/application-$2"
  cp "$from/control_object_test.exe" "$work/application-$2/"
  bin=$work/application-$2 run control_object_test "$(winpath "$work/tape.txt")"
}

# What one build's own prefix shows; SvcFiscal registers first: Zirok's
# type library imports it.
test_build() {
  local folder=$1
  bin=$folder/bin
  flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll
  run registration_test registered "$(winpath "$bin")"
  run typelib_test "$(winpath "$bin")"
  flag=/u regsvr Zirok.dll SvcCommon.dll SvcFiscal.dll
  run registration_test unregistered
  run dialogs_test
  run platform_test
  # The zip's folder: the five DLLs and the two scripts.
  package=$work/package
  mkdir -p "$package"
  cp "$bin"/{Zirok.dll,SvcFiscal.dll,SvcCommon.dll,Quillog.dll,COMDLL.DLL} \
     "$root"/scripts/windows/{install,uninstall}.cmd "$package/"
  package_script install.cmd "driver is registered"
  run registration_test registered "$(winpath "$package")"
  package_script uninstall.cmd "driver is unregistered"
  run registration_test unregistered
  flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll
  start_emulator || return 0
  run_application "$bin" own
}

# Both builds registered in the 64-bit prefix, each in its own view. The
# 32-bit registration is written by the 64-bit test program through the
# 32-bit view, with the same code the 32-bit Zirok.dll runs: removing it
# leaves this build opening the device, and removing this build leaves it
# whole.
test_coexisting() {
  local other=${win32:-$win64/not-built}/bin
  bin=$win64/bin
  run registration_test register-32 "$(winpath "$other")"
  run registration_test unregister-32
  run_application "$bin" kept
  run registration_test register-32 "$(winpath "$other")"
  flag=/u regsvr Zirok.dll
  run registration_test kept-32 "$(winpath "$other")"
  flag=/u regsvr SvcCommon.dll SvcFiscal.dll
  run registration_test unregistered
}

# The same with the real 32-bit build: its regsvr32 and its control object
# in the 64-bit prefix, after the 64-bit build is removed.
test_coexisting_32() {
  bin=$win32/bin loader=$wine32_loader flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll
  bin=$win64/bin flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll
  bin=$win64/bin flag=/u regsvr Zirok.dll SvcCommon.dll SvcFiscal.dll
  loader=$wine32_loader run_application "$win32/bin" thirty-two
  bin=$win32/bin loader=$wine32_loader flag=/u regsvr Zirok.dll SvcCommon.dll SvcFiscal.dll
  bin=$win64/bin run registration_test unregistered
}

# The setup program as a shop PC gets it, from the same script, installed
# silently into a fresh 64-bit prefix: the test clients open the device
# through what it registered, and its uninstaller leaves no key of ours. Where
# 32-bit code cannot run, a 64-bit setup of the 64-bit build takes the same
# steps.
test_setup() {
  local setup=$win64/setup-test/zirok-opos-setup.exe
  local defines=(-DVERSION=0.0.0.0 -DX64="$win64/bin" -DOUTFILE="$setup")
  if [ -n "$thirty_two" ]; then
    defines+=(-DX86="$win32/bin")
  else
    defines+=(-DONLY64)
  fi
  mkdir -p "$(dirname "$setup")"
  if ! makensis -V1 "${defines[@]}" "$root/scripts/windows/setup.nsi"; then
    echo "wine-tests: makensis failed"
    failed=$((failed + 1))
    return 0
  fi
  loader=$wine64_loader
  new_prefix "$win64/setup-test" win64
  local uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZirokOPOS'
  local folders=("$WINEPREFIX/drive_c/Program Files/Zirok OPOS"
                 "$WINEPREFIX/drive_c/Program Files (x86)/Zirok OPOS")
  if timeout 300 "$loader" "$(winpath "$setup")" /S; then
    passed=$((passed + 1))
  else
    echo "wine-tests: the setup program failed"
    failed=$((failed + 1))
  fi
  start_emulator || return 0
  run_application "$win64/bin" setup-64
  [ -n "$thirty_two" ] && loader=$wine32_loader run_application "$win32/bin" setup-32
  # The uninstaller copies itself away and returns at once; it is done when
  # its folders and then its entry are gone (the wineserver of the prefix
  # stays up, so waiting for it would wait out the time-out).
  "$loader" 'C:\Program Files\Zirok OPOS\uninstall.exe' /S >/dev/null 2>&1 || true
  local gone=
  for _ in $(seq 120); do
    if [ ! -e "${folders[0]}" ] && [ ! -e "${folders[1]}" ] &&
       ! "$loader" reg query "$uninstall_key" >/dev/null 2>&1; then
      gone=1
      break
    fi
    sleep 1
  done
  if [ -n "$gone" ]; then
    passed=$((passed + 1))
  else
    echo "wine-tests: the uninstaller left its entry or files:"
    find "${folders[@]}" 2>/dev/null || true
    failed=$((failed + 1))
  fi
  bin=$win64/bin run registration_test unregistered
  stop_prefix
}

report() {
  echo "wine-tests ($1): $passed passed, $failed failed"
  total_failed=$((total_failed + failed))
  passed=0 failed=0
}

passed=0 failed=0 total_failed=0
loader=$wine64_loader
new_prefix "$win64" win64
test_build "$win64"
test_coexisting
[ -n "$thirty_two" ] && test_coexisting_32
stop_prefix
test_setup
report x86_64

if [ -n "$thirty_two" ]; then
  loader=$wine32_loader
  new_prefix "$win32" win32
  test_build "$win32"
  stop_prefix
  report i686
fi

[ "$total_failed" -eq 0 ]
