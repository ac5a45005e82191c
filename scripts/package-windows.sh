#!/usr/bin/env bash
# Makes dist/zirok-opos-<version>-win32.zip and -win64.zip: the five DLLs,
# stripped, with install.cmd and uninstall.cmd that register them through
# regsvr32; and dist/zirok-opos-<version>-setup.exe, the setup program that
# installs both (scripts/windows/setup.nsi). Builds build/win32 and
# build/win64 first when they are missing or out of date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/.*kDriverVersion = "\([0-9.]*\)".*/\1/p' interfaces/zirok_identity.hpp)
[ -n "$version" ] || { echo "package-windows: no driver version found"; exit 1; }
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p dist
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for arch in i686 x86_64; do
  bits=$([ "$arch" = i686 ] && echo 32 || echo 64)
  folder=build/win$bits
  [ -f "$folder/build.ninja" ] ||
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" "${launcher[@]}"
  cmake --build "$folder" -j "$(nproc 2>/dev/null || echo 2)" \
        --target zirok svcfiscal svccommon quillog comdll
  scripts/check-windows-dlls.sh "$folder" "$arch"
  name=zirok-opos-$version-win$bits
  mkdir "$stage/$name"
  for dll in Zirok.dll SvcFiscal.dll SvcCommon.dll Quillog.dll COMDLL.DLL; do
    "$arch-w64-mingw32-strip" -o "$stage/$name/$dll" "$folder/bin/$dll"
  done
  cp scripts/windows/install.cmd scripts/windows/uninstall.cmd "$stage/$name/"
  rm -f "dist/$name.zip"
  (cd "$stage" && zip -qr "$root/dist/$name.zip" "$name")
  echo "package-windows: dist/$name.zip"
done
setup=dist/zirok-opos-$version-setup.exe
makensis -V2 -DVERSION="$version" -DX86="$stage/zirok-opos-$version-win32" \
         -DX64="$stage/zirok-opos-$version-win64" -DOUTFILE="$root/$setup" \
         scripts/windows/setup.nsi
echo "package-windows: $setup"
