#!/usr/bin/env bash
# A longer random soak of the receipt path: sales through the service object
# into zirok-emulator over a pseudo-terminal, each with one or two random line
# or register faults, package mode on or off at random, each receipt of the
# sweep at random (a sale, one with a void and a percentage, a fractional
# quantity, the delayed total, a refund), N cases against each register
# personality (one answering the protocol's receipt fields only, one answering
# more). Prints the number of cases and of disagreements between the
# application's view and the register's; exits non-zero when there is any.
#
#   scripts/soak.sh [--cases N] [--seed S] [--build-dir DIR]
set -euo pipefail

cases=1000
seed=""
build_dir="$(cd "$(dirname "$0")/.." && pwd)/build/normal"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --cases) cases="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --build-dir) build_dir="$2"; shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

cmake --build "$build_dir" --target receipts_fault_sweep_test >/dev/null
export ZIROK_SOAK_CASES="$cases"
[[ -n "$seed" ]] && export ZIROK_SOAK_SEED="$seed"
set +e
"$build_dir/bin/receipts_fault_sweep_test" --gtest_filter='*ReceiptFaultSweep.RandomSoak/*' \
    | grep -a -E '^(soak|disagreement)( \(|:)'
status=${PIPESTATUS[0]}
exit "$status"
