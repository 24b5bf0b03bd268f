#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the whole suite there: any memory error or
# undefined behaviour in our code fails the test that meets it.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DWARNINGS_AS_ERRORS=ON
cmake --build build-sanitize
cd build-sanitize
# Leak reports are left out: Qt, fontconfig and the X libraries keep caches
# for the life of the process on purpose.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 900 -j "$(nproc)"
