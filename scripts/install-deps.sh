#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any is missing. Runs as root on a fresh Debian 12 machine (sudo otherwise).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 ccache libpng-dev libgif-dev libqrencode-dev libzint-dev
          libzbar-dev pkg-config qt6-base-dev qt6-base-private-dev qt6-translations-l10n fonts-dejavu-core
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev
          wine wine64 zip xvfb xauth openbox clang-format git nsis
          libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev prometheus curl)
# The 32-bit Wine runs the i686 build, where the kernel runs 32-bit programs.
root=$(cd "$(dirname "$0")/.." && pwd)
thirty_two=0
"$root/scripts/runs-32bit.sh" && thirty_two=1
[ "$thirty_two" -eq 1 ] && packages+=(wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ "$thirty_two" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
