#!/usr/bin/env bash
# The demo: a Zirok register emulated on a pseudo-terminal as COM7, driven
# through the service object by the command-line OPOS host for one whole
# shift. Prints each call's outcome, the paper tape and where the trace log
# is; exits non-zero when any OPOS call failed.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/demo.sh [--bin-dir DIR] [--temp-home] [--gui | --service]

  (no option)      install what is missing, build (Release, build/demo), run
  --bin-dir DIR    use the programs already built in DIR (zirokctl,
                   zirok-emulator, libzirok.so; posprobe for --gui)
  --temp-home      a throw-away ZIROK_HOME, removed at the end (for tests)
  --receipt-data extended|defined
                   the register's answer to the open receipt's data: this
                   emulator's own (extended, the default) or only the fields
                   the protocol defines (defined), as another register would
  --gui            the PosProbe tester on the same register instead of the
                   call scripts; the register runs until the tester's window
                   closes
  --service        zirok-service in front of the register and a short shift
                   through curl (scripts/demo/service.sh) instead of the call
                   scripts
  --help           this text

ZIROK_HOME (registry store, COM port links, the emulator's memory and tape,
the trace logs) defaults to build/demo/home; the register's memory there
carries over from run to run, as a real register's would.

Exit status: 0 every call answered as the scripts expect; 1 a call failed or
a program could not start; 2 a command line not well written.
USAGE
}

# A command line that cannot be run: say why, point at --help, exit 2.
bad_usage() {
  echo "demo.sh: $1" >&2
  echo "try: scripts/demo.sh --help" >&2
  exit 2
}

root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/scripts/demo"

bin_dir=""
set_bin_dir() {
  [ -d "$1" ] || bad_usage "--bin-dir: no folder $1"
  bin_dir=$(cd "$1" && pwd)
}
temp_home=0
gui=0
service=0
receipt_data=extended
set_receipt_data() {
  case "$1" in
    extended | defined) receipt_data="$1" ;;
    *) bad_usage "--receipt-data is extended or defined" ;;
  esac
}
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --bin-dir)
      if [ $# -lt 2 ] || [ -z "$2" ] || [ "${2#--}" != "$2" ]; then
        bad_usage "--bin-dir needs the folder of the built programs"
      fi
      set_bin_dir "$2"
      shift 2 ;;
    --bin-dir=*) set_bin_dir "${1#--bin-dir=}"; shift ;;
    --temp-home) temp_home=1; shift ;;
    --receipt-data)
      [ $# -ge 2 ] || bad_usage "--receipt-data is extended or defined"
      set_receipt_data "$2"
      shift 2 ;;
    --receipt-data=*) set_receipt_data "${1#--receipt-data=}"; shift ;;
    --gui) gui=1; shift ;;
    --service) service=1; shift ;;
    *) bad_usage "unknown option $1" ;;
  esac
done
if [ -n "$bin_dir" ]; then
  needed=(zirokctl zirok-emulator libzirok.so)
  if [ "$gui" = 1 ]; then needed+=(posprobe libopos-controls.so); fi
  if [ "$service" = 1 ]; then needed+=(zirok-service libopos-controls.so); fi
  for program in "${needed[@]}"; do
    [ -e "$bin_dir/$program" ] || bad_usage "--bin-dir: $bin_dir has no $program (build it first)"
  done
fi

if [ -z "$bin_dir" ]; then
  "$root/scripts/install-deps.sh"
  echo "== building (Release, build/demo)"
  cmake -S "$root" -B "$root/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  targets=(zirokctl zirok-emulator zirok)
  if [ "$gui" = 1 ]; then targets+=(opos-controls posprobe); fi
  if [ "$service" = 1 ]; then targets+=(opos-controls zirok-service comdll quillog); fi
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

if [ "$temp_home" = 1 ]; then
  echo "== register emulator on COM7 (a temporary ZIROK_HOME=$ZIROK_HOME, removed at the end)"
else
  echo "== register emulator on COM7 (ZIROK_HOME=$ZIROK_HOME)"
fi
: >"$ZIROK_HOME/emulator/stdout"
"$bin_dir/zirok-emulator" --link "$ZIROK_HOME/ports/com7" \
    --state "$ZIROK_HOME/emulator/state" --tape "$tape" \
    --log "$ZIROK_HOME/emulator/exchanges.log" --receipt-data "$receipt_data" \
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

if [ "$service" = 1 ]; then
  status=0
  BIN_DIR="$bin_dir" ZIROK_HOME="$ZIROK_HOME" "$demo/service.sh" || status=$?
  echo "== paper tape"
  if [ -f "$tape" ]; then tail -c "+$((tape_start + 1))" "$tape"; fi
  if [ "$status" != 0 ]; then
    echo "demo FAILED: see the answers marked FAIL above" >&2
    exit 1
  fi
  echo "demo passed"
  exit 0
fi

# The service object's trace logs, one file a day.
logs="$XDG_STATE_HOME/Brightfold/ZIROK OPOS Driver/Logs"

# The size of each trace file now, to find later what a run added.
trace_mark() {
  local file
  for file in "$logs"/*.log; do
    if [ -f "$file" ]; then printf '%s\t%s\n' "$(stat -c %s "$file")" "$file"; fi
  done
  return 0
}

# What the trace files gained since the mark in $1.
trace_since() {
  local file size
  for file in "$logs"/*.log; do
    [ -f "$file" ] || continue
    size=$(awk -F '\t' -v f="$file" '$2 == f { print $1 }' "$1")
    tail -c "+$((${size:-0} + 1))" "$file"
  done
  return 0
}

# Runs one call script; prints each call's outcome, and what the service
# object did on its own (a document an earlier run left open) as its trace
# tells it. Fails on a failed call.
run_calls() {
  local calls="$1" output="$ZIROK_HOME/$(basename "$1").out"
  local mark="$ZIROK_HOME/trace.mark" status=0
  echo "== $(basename "$calls")"
  trace_mark >"$mark"
  "$bin_dir/zirokctl" run --script "$calls" >"$output" || status=$?
  trace_since "$mark" >"$output.trace"
  # 3: every call ran and some failed; the scripts expect a few failures, and
  # check_calls.py tells those from the rest.
  if [ "$status" = 3 ]; then status=0; fi
  python3 "$demo/check_calls.py" "$calls" "$output" "$output.trace" || status=1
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
drawings=()
if [ -f "$tape" ]; then
  mapfile -t drawings < <(tail -c "+$((tape_start + 1))" "$tape" |
    grep -o '\[[^]]* → tape/[0-9]*\.png\]' || true)
fi
latest=$(ls -t "$logs" 2>/dev/null | head -n 1 || true)
if [ "$temp_home" = 1 ]; then
  # Nothing of a temporary home outlives the demo: say so rather than name
  # files that are gone when the reader looks.
  echo "== drawings: ${#drawings[@]} PNG files, removed with the temporary home"
  if [ -n "$latest" ]; then
    echo "== trace log: $(wc -l <"$logs/$latest") lines in $latest, removed with the temporary home"
  else
    echo "== trace log: none written"
  fi
else
  echo "== drawings (PNG) in $ZIROK_HOME/emulator/tape/"
  for drawing in "${drawings[@]}"; do
    echo "${drawing/→ tape\//→ $ZIROK_HOME/emulator/tape/}"
  done
  if [ -n "$latest" ]; then
    echo "== trace log (UTF-8): $logs/$latest"
  else
    echo "== trace log: none written"
  fi
fi

if [ "$failed" != 0 ]; then
  echo "demo FAILED: see the calls marked FAIL above" >&2
  exit 1
fi
echo "demo passed"
