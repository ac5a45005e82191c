#!/usr/bin/env bash
# The demo: a Zirok register emulated on a pseudo-terminal as COM7, driven
# through the service object by the command-line OPOS host for one whole
# shift. Prints the paper tape and the trace log's path; exits non-zero when
# any OPOS call failed.
#
#   scripts/demo.sh                      install what is missing, build, run
#   scripts/demo.sh --bin-dir DIR        use the programs already built in DIR
#   scripts/demo.sh --temp-home          a throw-away ZIROK_HOME (for tests)
#   scripts/demo.sh --gui                the PosProbe tester on the same register
#                                        instead of the call scripts; the register
#                                        runs until the tester's window closes
#
# ZIROK_HOME (registry store, COM port links, the emulator's memory and tape,
# the trace logs) defaults to build/demo/home; the register's memory there
# carries over from run to run, as a real register's would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/scripts/demo"

bin_dir=""
temp_home=0
gui=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bin-dir) bin_dir=$(cd "$2" && pwd); shift 2 ;;
    --temp-home) temp_home=1; shift ;;
    --gui) gui=1; shift ;;
    *) echo "usage: $0 [--bin-dir DIR] [--temp-home] [--gui]" >&2; exit 2 ;;
  esac
done

if [ -z "$bin_dir" ]; then
  "$root/scripts/install-deps.sh"
  echo "== building (Release, build/demo)"
  cmake -S "$root" -B "$root/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  targets=(zirokctl zirok-emulator zirok)
  if [ "$gui" = 1 ]; then targets+=(opos-controls posprobe); fi
  cmake --build "$root/build/demo" -j "$(nproc 2>/dev/null || echo 2)" \
        --target "${targets[@]}"
  bin_dir="$root/build/demo/bin"
fi

if [ "$temp_home" = 1 ]; then
  ZIROK_HOME=$(mktemp -d "${TMPDIR:-/tmp}/zirok-demo.XXXXXX")
else
  ZIROK_HOME=${ZIROK_HOME:-$root/build/demo/home}
fi
# The service object writes its trace logs under XDG_STATE_HOME.
XDG_STATE_HOME="$ZIROK_HOME/traces"
export ZIROK_HOME XDG_STATE_HOME
mkdir -p "$ZIROK_HOME/ports" "$ZIROK_HOME/emulator"
tape="$ZIROK_HOME/emulator/tape.txt"

emulator_pid=""
stop_emulator() {
  if [ -n "$emulator_pid" ]; then
    kill -TERM "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=""
  fi
  if [ "$temp_home" = 1 ]; then rm -rf "$ZIROK_HOME"; fi
}
trap stop_emulator EXIT
trap 'exit 130' INT TERM HUP

echo "== register emulator on COM7 (ZIROK_HOME=$ZIROK_HOME)"
: >"$ZIROK_HOME/emulator/stdout"
"$bin_dir/zirok-emulator" --link "$ZIROK_HOME/ports/com7" \
    --state "$ZIROK_HOME/emulator/state" --tape "$tape" \
    --log "$ZIROK_HOME/emulator/exchanges.log" \
    >"$ZIROK_HOME/emulator/stdout" 2>"$ZIROK_HOME/emulator/stderr" &
emulator_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$ZIROK_HOME/emulator/stdout" && break
  if ! kill -0 "$emulator_pid" 2>/dev/null; then
    emulator_pid=""
    echo "the emulator did not start:" >&2
    cat "$ZIROK_HOME/emulator/stderr" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^ready' "$ZIROK_HOME/emulator/stdout" || { echo "the emulator is not ready" >&2; exit 1; }
tape_start=$(stat -c %s "$tape" 2>/dev/null || echo 0)

echo "== registering the service object and the device"
"$bin_dir/zirokctl" register "$bin_dir/libzirok.so"
"$bin_dir/zirokctl" reg import "$demo/zirok.reg"

if [ "$gui" = 1 ]; then
  # The tester reaches the register only through the OPOS control objects.
  "$bin_dir/zirokctl" register "$bin_dir/libopos-controls.so"
  echo "== PosProbe: check FiscalPrinter > Zirok in the device tree to connect"
  status=0
  "$bin_dir/posprobe" || status=$?
  echo "== paper tape"
  if [ -f "$tape" ]; then tail -c "+$((tape_start + 1))" "$tape"; fi
  exit "$status"
fi

# Runs one call script; prints each call's outcome. Fails on a failed call.
run_calls() {
  local calls="$1" output="$ZIROK_HOME/$(basename "$1").out"
  local status=0
  echo "== $(basename "$calls")"
  "$bin_dir/zirokctl" run --script "$calls" >"$output" || status=$?
  # 3: every call ran and some failed; the scripts expect a few failures, and
  # check_calls.py tells those from the rest.
  if [ "$status" = 3 ]; then status=0; fi
  python3 "$demo/check_calls.py" "$calls" "$output" || status=1
  return "$status"
}

failed=0
run_calls "$demo/recover.calls" || failed=1
run_calls "$demo/shift.calls" || failed=1
run_calls "$demo/directio.calls" || failed=1

# The sale of directio.calls as the fiscal storage keeps it: DirectIO 224
# reads a stored document as text, each attribute with its tag number.
echo "== the fiscal storage's record of the last sale (DirectIO 224)"
number=$(python3 "$demo/document_text.py" number "$ZIROK_HOME/directio.calls.out" || true)
if [ -n "$number" ]; then
  read_out="$ZIROK_HOME/document.out"
  "$bin_dir/zirokctl" run 'OpenService "FiscalPrinter" "Zirok"' "ClaimDevice 3000" \
      "DirectIO 224 $number \"\"" "ReleaseDevice" "CloseService" >"$read_out" || failed=1
  python3 "$demo/document_text.py" text "$read_out" || failed=1
else
  echo "  FAIL no document number"
  failed=1
fi

# The picture files are made here and named in the calls by their full path.
pictures="$ZIROK_HOME/pictures"
mkdir -p "$pictures"
python3 "$demo/make_pictures.py" "$pictures"
sed "s|@PICTURES@|$pictures|g" "$demo/pictures.calls" >"$ZIROK_HOME/pictures.calls"
run_calls "$ZIROK_HOME/pictures.calls" || failed=1

echo "== paper tape"
if [ -f "$tape" ]; then tail -c "+$((tape_start + 1))" "$tape"; fi
# What the register drew: pictures, the logo, barcodes and QR codes.
echo "== drawings (PNG) in $ZIROK_HOME/emulator/tape/"
if [ -f "$tape" ]; then
  tail -c "+$((tape_start + 1))" "$tape" | grep -o '\[[^]]* → tape/[0-9]*\.png\]' |
    sed "s|→ tape/|→ $ZIROK_HOME/emulator/tape/|" || true
fi
logs="$XDG_STATE_HOME/Brightfold/ZIROK OPOS Driver/Logs"
latest=$(ls -t "$logs" 2>/dev/null | head -n 1 || true)
echo "== trace log: ${latest:+$logs/$latest}"
[ -n "$latest" ] || echo "(none written)"

if [ "$failed" != 0 ]; then
  echo "demo FAILED: see the calls marked FAIL above" >&2
  exit 1
fi
echo "demo passed"
