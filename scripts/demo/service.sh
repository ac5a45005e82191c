#!/usr/bin/env bash
# The service part of the demo: zirok-service in front of the emulated
# register, and a short shift through curl, as a web or Linux point of sale
# would drive it. Called by demo.sh --service with BIN_DIR and ZIROK_HOME set
# and the emulator running; exits non-zero when an answer is not the one
# expected.
set -euo pipefail
: "${BIN_DIR:?}" "${ZIROK_HOME:?}"
command -v curl >/dev/null || { echo "the service demo needs curl" >&2; exit 1; }

"$BIN_DIR/zirokctl" register "$BIN_DIR/libopos-controls.so"
out="$ZIROK_HOME/service.stdout"
: >"$out"
"$BIN_DIR/zirok-service" --device Zirok --state-dir "$ZIROK_HOME/service" \
    --listen 127.0.0.1:0 >"$out" 2>"$ZIROK_HOME/service.stderr" &
service_pid=$!
trap 'kill -TERM "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^listening on' "$out" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$ZIROK_HOME/service.stderr" >&2; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$out")
[ -n "$address" ] || { echo "the service did not start" >&2; exit 1; }
base="http://$address"
echo "== zirok-service on $base (journal $ZIROK_HOME/service/journal.sqlite)"

# Keys unique to this run: the journal remembers every earlier one.
run="demo-$(date +%s)-$$"
failed=0

# Sends one request and shows it with its answer; $4 is what the answer's
# "ok" must be ("" for a read without one).
step() {
  local method="$1" path="$2" key="$3" expect="$4" body="${5:-}" answer
  local args=(-s -X "$method" -H 'Content-Type: application/json')
  [ -n "$key" ] && args+=(-H "Idempotency-Key: $key")
  [ -n "$body" ] && args+=(--data-binary "$body")
  echo "-- $method $path${key:+  (Idempotency-Key: $key)}"
  [ -n "$body" ] && echo "   $body"
  answer=$(curl "${args[@]}" "$base$path" || true)
  echo "   => $answer"
  if [ -n "$expect" ]; then
    python3 -c 'import json,sys; sys.exit(0 if json.loads(sys.argv[1]).get("ok") == (sys.argv[2] == "true") else 1)' \
      "$answer" "$expect" 2>/dev/null || { echo "   FAIL expected ok=$expect"; failed=1; }
  fi
}

sale='{"cashier": "Кассир Иванова", "items": [{"name": "Хлеб", "price": 50, "vat": 1}, {"name": "Молоко", "price": "80.00", "quantity": 2, "vat": 1, "adjustment": {"kind": "discount", "amount": 10}}], "payments": [{"type": "Наличные", "amount": 200}]}'

step GET /v1/devices/Zirok/status "" ""
step POST /v1/devices/Zirok/cash-in "$run-cash-in" true '{"amount": "1000.00", "cashier": "Кассир Иванова"}'
step POST /v1/devices/Zirok/receipts "$run-sale" true "$sale"
echo "   (the same key again: the stored answer, nothing printed)"
step POST /v1/devices/Zirok/receipts "$run-sale" true "$sale"
step POST /v1/devices/Zirok/receipts "$run-refund" true '{"kind": "refund", "items": [{"name": "Хлеб", "price": 50, "vat": 1}], "payments": [{"type": "Наличные", "amount": 50}]}'
echo "   (a body the service refuses before the register sees it)"
step POST /v1/devices/Zirok/receipts "$run-bad" "" '{"items": [{"name": "Хлеб", "price": 50.00001, "vat": 1}], "payments": []}'
step POST /v1/devices/Zirok/cash-out "$run-cash-out" true '{"amount": 300}'
step GET "/v1/requests/$run-sale" "" ""
step POST /v1/devices/Zirok/x-report "$run-x" true '{}'
echo "-- GET /metrics"
curl -s "$base/metrics" | grep -v '^#' | sed 's/^/   /'
step POST /v1/devices/Zirok/z-report "$run-z" true '{"cashier": "Кассир Иванова"}'
exit "$failed"
