#!/usr/bin/env bash
# Builds the package in its normal and its sanitizer configuration and runs
# every test of both through CTest; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh"

# "timing: STAGE N s" after each stage, so a cold and a warm run can be
# compared stage by stage.
stage_start=$(date +%s)
timing() {
  local now
  now=$(date +%s)
  echo "timing: $1 $((now - stage_start)) s"
  stage_start=$now
}

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${ZIROK_FUZZ_SECONDS:-60}
# A compiler cache, when the machine has one, makes a rebuild of an unchanged
# tree take seconds.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so a clone in another folder hits too.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

echo "== formatting (.clang-format)"
# Every C++ file of the repository keeps the house format, so a diff shows
# only what changed.
git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run --Werror
timing formatting

echo "== include layers (docs/architecture.md)"
# No folder includes one of a layer above its own.
scripts/check-includes.sh
timing "include layers"

echo "== normal configuration (gcc)"
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}"
cmake --build build/normal -j "$jobs"
timing "normal build"
ctest --test-dir build/normal --output-on-failure -j "$jobs"
timing "normal tests"

echo "== sanitizer configuration (clang, ASan+UBSan)"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
      -DZIROK_SANITIZE=ON -DZIROK_FUZZ=ON -DZIROK_BENCH=OFF \
      -DZIROK_FUZZ_SECONDS="$fuzz_seconds"
cmake --build build/sanitize -j "$jobs"
timing "sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
timing "sanitizer tests"

echo "== Windows cross builds (mingw-w64), the Wine tests and the setup program"
# The 32-bit test programs are built only where the kernel runs 32-bit
# programs; elsewhere the 32-bit DLLs are checked without running them.
thirty_two=0
scripts/runs-32bit.sh && [ -x /usr/lib/wine/wine ] && thirty_two=1
for arch in i686 x86_64; do
  folder=build/win$([ "$arch" = i686 ] && echo 32 || echo 64)
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$arch.cmake "${launcher[@]}"
  targets=()
  [ "$arch" = i686 ] && [ "$thirty_two" -eq 0 ] &&
    targets=(--target zirok svcfiscal svccommon quillog comdll)
  timeout 1800 cmake --build "$folder" -j "$jobs" "${targets[@]}"
  scripts/check-windows-dlls.sh "$folder" "$arch"
  timing "$arch build"
done
timeout 1200 scripts/wine-tests.sh build/win64 build/normal build/win32
timing "Wine tests"
scripts/package-windows.sh
timing "packages and setup program"

echo "all tests passed"
