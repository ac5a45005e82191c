#!/usr/bin/env bash
# Runs the tests of the 64-bit Windows build under Wine, in a fresh prefix
# inside the build folder: registration through regsvr32, the type
# libraries, the system dialogs, and a control object driving the native
# emulator over COM7.
# usage: scripts/wine-tests.sh WIN64_BUILD_FOLDER NATIVE_BUILD_FOLDER
set -euo pipefail
# The dialog test needs a display: a virtual one when there is none, for
# the whole run, so the prefix's desktop process has it too.
if [ -z "${DISPLAY:-}" ] && [ -z "${ZIROK_WINE_XVFB:-}" ]; then
  export ZIROK_WINE_XVFB=1
  exec xvfb-run -a "$0" "$@"
fi
win=$(cd "${1:?the win64 build folder}" && pwd)
native=$(cd "${2:?the native build folder}" && pwd)
bin=$win/bin
emulator=$native/bin/zirok-emulator
work=$win/wine-run

export WINEPREFIX=$win/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer: nothing here needs them, and they would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="
rm -rf "$WINEPREFIX" "$work"
mkdir -p "$work" "$WINEPREFIX"

emulator_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

# One wineserver for the prefix's set-up and every program below.
wineserver -p >/dev/null 2>&1
timeout 300 wineboot -i >/dev/null 2>&1

winpath() { printf 'Z:%s' "${1//\//\\}"; }
windir=$(winpath "$bin")

failures=0
# A test program must print its "N passed, N failed" line and exit 0; a
# program that stops early prints no such line and fails the run.
run() {
  local name=$1
  shift
  local output status=0
  output=$(timeout 120 wine "$bin/$name.exe" "$@" 2>&1) || status=$?
  printf '%s\n' "$output" | grep -v '^[0-9a-f]*:fixme:' || true
  if [ "$status" -ne 0 ] || ! grep -q "^$name: [0-9]* passed, 0 failed" <<<"$output"; then
    echo "wine-tests: $name failed (exit status $status)"
    failures=$((failures + 1))
  fi
}

regsvr() {
  local dll
  for dll in "$@"; do
    if ! timeout 60 wine regsvr32 /s $flag "$windir\\$dll" >/dev/null 2>&1; then
      echo "wine-tests: regsvr32 $flag $dll failed"
      failures=$((failures + 1))
    fi
  done
}

# SvcFiscal first: Zirok's type library imports it.
flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll
run registration_test registered "$windir"
run typelib_test "$windir"
flag=/u regsvr Zirok.dll SvcCommon.dll SvcFiscal.dll
run registration_test unregistered
run dialogs_test
run platform_test
flag= regsvr SvcFiscal.dll SvcCommon.dll Zirok.dll

# The register on COM7: the prefix's dosdevices link leads to the
# emulator's pseudo-terminal, as Wine maps serial ports.
"$emulator" --link "$work/register" --tape "$work/tape.txt" >"$work/emulator.out" 2>&1 &
emulator_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$work/emulator.out" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '^ready' "$work/emulator.out"; then
  echo "wine-tests: the emulator did not start"
  cat "$work/emulator.out"
  exit 1
fi
ln -sfn "$work/register" "$WINEPREFIX/dosdevices/com7"
# Run from a folder of its own, as an application is: the service object
# must find its transport and trace libraries beside itself.
mkdir -p "$work/application"
cp "$bin/control_object_test.exe" "$work/application/"
bin=$work/application run control_object_test "$(winpath "$work/tape.txt")"

if [ "$failures" -ne 0 ]; then
  echo "wine-tests: $failures failed"
  exit 1
fi
echo "wine-tests: all passed"
