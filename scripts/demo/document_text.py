#!/usr/bin/env python3
"""Helpers for the demo's DirectIO part, over what `zirokctl run` printed.

  document_text.py number OUTPUT   the OPtArgs of the last GetData call
  document_text.py text OUTPUT     the pString of the last DirectIO call
"""
import json
import sys


def last_out(output_path, call, name):
    value = None
    with open(output_path, encoding="utf-8") as output:
        for line in output:
            try:
                record = json.loads(line)
            except json.JSONDecodeError:
                continue
            if record.get("call") == call and name in record.get("out", {}):
                value = record["out"][name]
    return value


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("number", "text"):
        sys.exit("usage: document_text.py number|text OUTPUT")
    if sys.argv[1] == "number":
        value = last_out(sys.argv[2], "GetData", "OPtArgs")
    else:
        value = last_out(sys.argv[2], "DirectIO", "pString")
    if value is None:
        sys.exit("no such call in " + sys.argv[2])
    print(value)
