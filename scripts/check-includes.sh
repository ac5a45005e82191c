#!/usr/bin/env bash
# Keeps the layers of docs/architecture.md true: a source file includes files
# of its own folder and of layers below its own, never of a layer above nor of
# another folder of its own layer. The emulator is an island: it includes only
# itself, and only the tests and benchmarks include it.
# Prints each offending include as "FILE:LINE: FROM -> TO (HEADER)" and exits
# non-zero when there is one.
# usage: scripts/check-includes.sh [REPOSITORY_ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# Folder and layer, bottom up. The longest folder that a path starts with
# decides, so a subfolder listed here sits in another layer than its parent;
# one not listed belongs to its parent. Keep this table and the document's in
# step.
layers='
platform 1
transport 2
protocol 3
logging 4
interfaces 5
service-object 6
registration 6
service-object/posix 7
service-object/windows 7
interfaces/posix 7
interfaces/windows 7
control-objects 8
tools 9
tester 9
bench 10
tests 10
emulator island
'

git ls-files -z --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' '*.c' |
  xargs -0 sh -c 'grep -snH "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"" "$@" || true' - |
  awk -v layers="$layers" '
    BEGIN {
      n = split(layers, rows, "\n")
      for (i = 1; i <= n; ++i) {
        if (split(rows[i], f, " ") == 2) layer[f[1]] = f[2]
      }
    }
    # The listed folder a path lies in; empty when it lies in none.
    function folder(path,    name, best) {
      best = ""
      for (name in layer)
        if (index(path, name "/") == 1 && length(name) > length(best)) best = name
      return best
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      from = folder(file); to = folder(target)
      if (from == "" || to == "" || from == to) next
      a = layer[from]; b = layer[to]
      if (a == "island" || b == "island") ok = (a == 10 && b == "island")
      else ok = (a == 10 || b + 0 < a + 0)
      if (!ok) {
        printf "%s:%s: %s -> %s (%s)\n", file, line, from, to, target
        ++bad
      }
    }
    END {
      if (bad) {
        printf "check-includes: %d include(s) against the layers of docs/architecture.md\n", bad
        exit 1
      }
      print "check-includes: every include keeps to the layers"
    }'
