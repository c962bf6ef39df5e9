#!/bin/sh
# Installs what is missing; checks that every C and C++ line is laid out as .clang-format says
# (scripts/format.sh --check with clang-format 14: seconds, so first); builds everything
# (warnings are errors), checks the record layouts with 32-bit pointers, and runs every test,
# then the unit tests again under AddressSanitizer and UBSan, and the most threaded ones under
# ThreadSanitizer; last, builds the fuzz targets with clang and replays their corpora once
# (fuzz/README.md).
set -e
cd "$(dirname "$0")"
sh scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 4)
sh scripts/format.sh --check

# Line tables only (-g1), in the sanitizer build too: backtraces and sanitizer reports keep
# their lines, and the builds take less time.
dbg="-O2 -g1 -DNDEBUG"
# ThreadSanitizer's build at -O1, as it advises: reports keep their frames.
tsandbg="-O1 -g1 -DNDEBUG"
sh scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_WERROR=ON -DTVX_LAYOUT32=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$dbg" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$dbg"
ctest --test-dir build --output-on-failure -j "$jobs"

sh scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTVX_WERROR=ON -DTVX_SANITIZE=ON -DTVX_BENCH=OFF \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
# The most threaded tests (CTest label "threads": window manager and queues, the shared screen,
# earth's drawing, zenfa, the planet's worker, the capture's save thread) once more under
# ThreadSanitizer; a report from any process they start fails the stage (cmake/tsan.supp).
sh scripts/build.sh build-tsan --target threaded_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_WERROR=ON \
  -DTVX_TSAN=ON -DTVX_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsandbg" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsandbg"
ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs"
sh scripts/build.sh build-fuzz --target fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_WERROR=ON -DTVX_FUZZ=ON -DTVX_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$dbg" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$dbg"
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
echo "All tests passed."
