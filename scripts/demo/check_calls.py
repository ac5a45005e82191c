#!/usr/bin/env python3
"""Checks what `zirokctl run --script CALLS` printed against CALLS.

Every call must answer without an "error" and with the result 0 (or none,
for property setters), unless its line ends with "# expect R ..." naming the
results it may give ("any" for calls that return a value, not a status); a
reason in parentheses after them is shown with an expected failure.
Prints one line per call, then the events the call raised. With TRACE, the
trace lines the run wrote, it also says what the service object did on its
own when the device was claimed (a document an earlier run left open).
Exits 1 when a call failed or the host stopped before the last call.
"""
import json
import os
import re
import sys

EXPECT = re.compile(r"#\s*expect\s+([^(]*)(?:\((.*)\))?")
HERE = os.path.dirname(os.path.abspath(__file__))
CONSTANTS = os.path.join(HERE, "..", "..", "interfaces", "opos_constants.hpp")
PROPERTY_CALLS = {"SetPropertyNumber", "SetPropertyString", "GetPropertyNumber", "GetPropertyString"}

# What the service object writes to its trace when it finds a document left
# open at claim, and what the demo says about it.
LEFT_OPEN = re.compile(r"Have opened (sale receipt|return receipt|cashin|cashout) => Call DocumentAnnul")
LEFT_OPEN_NAMES = {
    "sale receipt": "a sale receipt",
    "return receipt": "a return receipt",
    "cashin": "a cash-in document",
    "cashout": "a cash-out document",
}
ANNULLED = "Opened fiscal document has closed successfully"
NOT_ANNULLED = "Opened fiscal document has not closed"
AWAITING_CLOSE = "(Status.doc and bit7 = bit7) => Call DocumentClose"


def property_names():
    """PIDX numbers to their names, as the OPOS constant set has them."""
    names = {}
    try:
        with open(CONSTANTS, encoding="utf-8") as header:
            text = header.read()
    except OSError:
        return names
    block = re.search(r"namespace pidx \{(.*?)\}\s*//\s*namespace pidx", text, re.S)
    for name, number in re.findall(r"std::int32_t (\w+) = (\d+);", block.group(1) if block else ""):
        names[int(number)] = name[4:] if name.startswith("Fptr") else name
    return names


def split_call(text):
    """The words of a call line up to its comment; quoted words keep their quotes."""
    words, word, quoted, escaped = [], "", False, False
    for c in text:
        if quoted:
            word += c
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                quoted = False
        elif c == '"':
            word += c
            quoted = True
        elif c == "#":
            break
        elif c.isspace():
            if word:
                words.append(word)
            word = ""
        else:
            word += c
    if word:
        words.append(word)
    return words


def label(words, names):
    """The call as the reader wants to see it: the property or command it is about."""
    method = words[0]
    if method in PROPERTY_CALLS and len(words) >= 2:
        try:
            name = names.get(int(words[1]), f"property {words[1]}")
        except ValueError:
            name = words[1]
        if method.startswith("Set") and len(words) >= 3:
            return f"{method} {name}={' '.join(words[2:])}"
        return f"{method} {name}"
    if method == "DirectIO" and len(words) >= 2:
        return f"DirectIO {words[1]}"
    return method


def expectations(script_path, names):
    """(label, allowed results or None for any, reason) for each call of the script."""
    calls = []
    with open(script_path, encoding="utf-8") as script:
        for line in script:
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            allowed, reason = {0, None}, ""
            found = EXPECT.search(text)
            if found:
                words = found.group(1).split()
                allowed = None if "any" in words else {int(w) for w in words}
                reason = (found.group(2) or "").strip()
            calls.append((label(split_call(text), names), allowed, reason))
    return calls


def claim_notes(trace_path):
    """What the trace says the service object did at claim without being asked."""
    if not trace_path:
        return []
    try:
        with open(trace_path, encoding="utf-8", errors="replace") as trace:
            lines = trace.read().splitlines()
    except OSError:
        return []
    notes = []
    for i, line in enumerate(lines):
        if AWAITING_CLOSE in line:
            notes.append("a document an earlier run left awaiting its close was closed")
        found = LEFT_OPEN.search(line)
        if not found:
            continue
        what = LEFT_OPEN_NAMES[found.group(1)]
        outcome = next((l for l in lines[i + 1 :] if ANNULLED in l or NOT_ANNULLED in l), "")
        if ANNULLED in outcome:
            notes.append(f"{what} left open by an earlier run was annulled")
        else:
            notes.append(f"{what} left open by an earlier run could not be annulled")
    return notes


def outcome_detail(record, allowed, reason):
    result = record.get("result")
    detail = record.get("error") or ""
    if not detail and result not in (0, None):
        expected = allowed is None or result in allowed
        if expected:
            why = re.sub(rf"^{result}\s*:\s*", "", reason)
            detail = f"expected result {result}" + (f" ({why})" if why else "")
        else:
            detail = f"result {result}"
        detail += f", extended {record.get('ResultCodeExtended')}"
        if record.get("ErrorString"):
            detail += f": {record['ErrorString']}"
    if record.get("out"):
        detail = f"{detail} out {record['out']}".strip()
    return detail


def main(script_path, output_path, trace_path=None):
    calls = expectations(script_path, property_names())
    notes = claim_notes(trace_path)
    failures = 0
    seen = 0
    # An event is printed when the service object raises it, inside the call;
    # the call's own line follows. Shown after the call that raised it.
    events = []
    with open(output_path, encoding="utf-8") as output:
        for line in output:
            line = line.strip()
            if not line:
                continue
            try:
                record = json.loads(line)
            except json.JSONDecodeError:
                print(f"  ??   {line}")
                failures += 1
                continue
            if "event" in record:
                events.append(f"       event {record['event']} {record.get('args', [])}")
                continue
            name, allowed, reason = calls[seen] if seen < len(calls) else (record.get("call"), {0}, "")
            seen += 1
            result = record.get("result")
            wrong = "error" in record or (allowed is not None and result not in allowed)
            failures += wrong
            detail = outcome_detail(record, allowed, reason)
            print(f"  {'FAIL' if wrong else 'ok  '} {name} {detail}".rstrip())
            for event in events:
                print(event)
            events = []
            if record.get("call") == "ClaimDevice":
                for note in notes:
                    print(f"       note: {note} when the device was claimed")
                notes = []
    for event in events:
        print(event)
    if seen < len(calls):
        print(f"  FAIL the host stopped after {seen} of {len(calls)} calls")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: check_calls.py CALLS OUTPUT [TRACE]")
    sys.exit(main(*sys.argv[1:]))
