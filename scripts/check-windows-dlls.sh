#!/usr/bin/env bash
# Checks the five DLLs of a Windows build without running them (the 32-bit
# ones run only where the kernel runs 32-bit programs): exactly the expected undecorated exports, no
# run-time DLL beyond the system's, and the type libraries embedded as
# TYPELIB resources.
# usage: scripts/check-windows-dlls.sh BUILD_FOLDER i686|x86_64
set -euo pipefail
bin=${1:?build folder}/bin
objdump=${2:?architecture}-w64-mingw32-objdump
failures=0
fail() {
  echo "check-windows-dlls: $*"
  failures=$((failures + 1))
}

exports() {
  "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' '
}

expect_exports() {
  local dll=$1
  shift
  local want
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  local got
  got=$(exports "$bin/$dll")
  [ "$got" = "$want" ] || fail "$dll exports '$got', expected '$want'"
  # Only system DLLs: the C and C++ run-time is linked in.
  local imports
  imports=$("$objdump" -p "$bin/$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
  for imported in $imports; do
    case $imported in
      kernel32.dll | msvcrt.dll | advapi32.dll | ole32.dll | oleaut32.dll | setupapi.dll | \
        shell32.dll | user32.dll) ;;
      *) fail "$dll needs $imported" ;;
    esac
  done
}

com=(DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
expect_exports Zirok.dll "${com[@]}"
expect_exports SvcFiscal.dll "${com[@]}"
expect_exports SvcCommon.dll "${com[@]}"
expect_exports Quillog.dll CreateLogger DeleteLogger AddLogInstance OpenLogger CloseLogger WriteMessage
expect_exports COMDLL.DLL OpenCOM CloseCOM SendCOM ReceiveCOM SetTimeouts ClearBuffer

# A TYPELIB resource: the type name in the resource directory and the
# type library's own signature.
for dll in Zirok.dll SvcFiscal.dll SvcCommon.dll; do
  python3 - "$bin/$dll" <<'PY' || fail "$dll carries no TYPELIB resource"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if "TYPELIB".encode("utf-16-le") in data and b"MSFT" in data else 1)
PY
done

[ "$failures" -eq 0 ] || exit 1
echo "check-windows-dlls: $bin: exports, imports and type libraries as expected"
