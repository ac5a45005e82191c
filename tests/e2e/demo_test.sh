#!/usr/bin/env bash
# The demo as a user reads it, on the programs of a build:
#   - its command line: --help, a missing or wrong --bin-dir, an unknown option;
#   - the README's run in a throw-away home, which names no file it removes;
#   - a run on a register an earlier run left with a receipt open, whose
#     output says the receipt was annulled, names the properties it sets,
#     shows events after the call that raised them and points at a UTF-8
#     trace that is there.
#
#   tests/e2e/demo_test.sh BIN_DIR
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BIN_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=$(cd "$1" && pwd)
demo="$root/scripts/demo.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zirok-demo-test.XXXXXX")
emulator_pid=""
cleanup() {
  if [ -n "$emulator_pid" ]; then kill -TERM "$emulator_pid" 2>/dev/null; wait "$emulator_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The line that follows the first line matching $1 in the file $2.
line_after() {
  grep -A1 -m1 -e "$1" "$2" | sed -n 2p
}

echo "== the command line"
# want: exit status, the stream that must say it (out or err), what it must say.
while IFS='|' read -r want stream pattern args; do
  read -r -a argv <<<"$args"
  argv=("${argv[@]//@EMPTY@/$scratch/empty}")
  mkdir -p "$scratch/empty"
  status=0
  timeout 60 "$demo" "${argv[@]}" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" = "$want" ] || fail "demo.sh $args: exit $status, wanted $want"
  grep -q -e "$pattern" "$scratch/$stream" ||
    fail "demo.sh $args: its std$stream does not say \"$pattern\": $(cat "$scratch/$stream")"
  if grep -q "unbound variable" "$scratch/err"; then fail "demo.sh $args: unbound variable"; fi
done <<'CASES'
0|out|^usage: scripts/demo.sh|--help
2|err|--bin-dir needs the folder of the built programs|--bin-dir
2|err|--bin-dir needs the folder of the built programs|--bin-dir --temp-home
2|err|--bin-dir: no folder /nonexistent/zirok|--bin-dir /nonexistent/zirok
2|err|has no zirokctl|--bin-dir @EMPTY@
2|err|unknown option --bogus|--temp-home --bogus
2|err|--receipt-data is extended or defined|--temp-home --receipt-data other
CASES

echo "== the README's run, in a throw-away home"
out="$scratch/temp-home.out"
status=0
timeout 240 "$demo" --bin-dir "$bin_dir" --temp-home >"$out" 2>&1 || status=$?
cat "$out"
[ "$status" = 0 ] || fail "the demo failed (exit $status)"
temp_home=$(sed -n 's/^== register emulator on COM7 (a temporary ZIROK_HOME=\(.*\), removed at the end)$/\1/p' "$out")
[ -n "$temp_home" ] || fail "the demo does not say its home is temporary"
[ -n "$temp_home" ] && [ -e "$temp_home" ] && fail "the temporary home $temp_home is still there"
grep -q "^== trace log: .* removed with the temporary home$" "$out" ||
  fail "the demo does not say the trace went with the temporary home"
if [ -n "$temp_home" ] && grep "^== " "$out" | grep -q -F "$temp_home/"; then
  fail "a heading names a file of the removed home"
fi
grep -E "^  ok   .* result [0-9]+" "$out" | grep -v "expected result" | grep -q . &&
  fail "a call marked ok shows a failure without saying it was expected"
grep -q "^  ok   PrintZReport expected result 114 (no shift was open)" "$out" ||
  fail "the expected refusal of the first Z report is not said so"

echo "== against a register that answers only the protocol's receipt fields"
status=0
timeout 240 "$demo" --bin-dir "$bin_dir" --temp-home --receipt-data defined \
  >"$scratch/defined.out" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$scratch/defined.out"; fail "the demo failed against it (exit $status)"; }

echo "== a run after one that left a receipt open"
home="$scratch/home"
export ZIROK_HOME="$home" XDG_STATE_HOME="$home/traces"
mkdir -p "$home/ports" "$home/emulator"
# The register the demo will find: its memory in the home the demo uses.
"$bin_dir/zirok-emulator" --link "$home/ports/com7" --state "$home/emulator/state" \
    --tape "$home/emulator/tape.txt" >"$home/emulator/stdout" 2>&1 &
emulator_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$home/emulator/stdout" && break
  sleep 0.1
done
"$bin_dir/zirokctl" register "$bin_dir/libzirok.so" >/dev/null
"$bin_dir/zirokctl" reg import "$root/scripts/demo/zirok.reg" >/dev/null
timeout 60 "$bin_dir/zirokctl" run 'OpenService "FiscalPrinter" "Zirok"' 'ClaimDevice 3000' \
    'SetPropertyNumber 3 1' 'SetPropertyNumber 16034 4' 'BeginFiscalReceipt true' \
    'PrintRecItem "Хлеб" 45.00 1000 1 45.00 ""' >"$scratch/left-open.out" ||
  fail "could not leave a receipt open: $(cat "$scratch/left-open.out")"
kill -TERM "$emulator_pid"
wait "$emulator_pid" 2>/dev/null
emulator_pid=""

out="$scratch/kept-home.out"
status=0
timeout 240 "$demo" --bin-dir "$bin_dir" >"$out" 2>&1 || status=$?
cat "$out"
[ "$status" = 0 ] || fail "the demo failed (exit $status)"
[ "$(line_after "^  ok   ClaimDevice" <(sed -n '/^== recover.calls/,$p' "$out"))" = \
  "       note: a sale receipt left open by an earlier run was annulled when the device was claimed" ] ||
  fail "the receipt annulled at claim is not said right after ClaimDevice"
grep -q "^  ok   SetPropertyNumber [0-9]" "$out" && fail "a SetPropertyNumber line does not name its property"
grep -q "^  ok   SetPropertyNumber FiscalReceiptType=4$" "$out" ||
  fail "no SetPropertyNumber line names FiscalReceiptType"
# Enabling the device with data events on raises the first status update.
[ "$(line_after "^  ok   SetPropertyNumber DataEventEnabled=1" "$out")" = \
  "  ok   SetPropertyNumber DeviceEnabled=1" ] ||
  fail "an event shows before the call that raised it"
[ "$(line_after "^  ok   SetPropertyNumber DeviceEnabled=1" <(sed -n '/^== shift.calls/,$p' "$out"))" = \
  "       event SOStatusUpdate [1]" ] ||
  fail "the status update does not follow the call that raised it"
trace=$(sed -n 's/^== trace log (UTF-8): //p' "$out")
if [ ! -f "$trace" ]; then
  fail "the trace log the demo names is not there: \"$trace\""
elif ! python3 -c 'import sys; open(sys.argv[1], encoding="utf-8").read()' "$trace" 2>/dev/null; then
  fail "the trace log is not UTF-8"
elif ! grep -q "Кассир Иванова" "$trace"; then
  fail "the trace log does not say the cashier's name in Russian"
fi
drawing=$(grep -o -m1 "→ $home/emulator/tape/[0-9]*\.png" "$out" | sed 's/^→ //')
[ -n "$drawing" ] && [ -f "$drawing" ] || fail "the drawings the demo names are not there: \"$drawing\""

if [ "$failures" != 0 ]; then
  echo "$failures demo checks failed" >&2
  exit 1
fi
echo "the demo reads well"
