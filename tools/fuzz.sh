#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each for SECONDS (default 30) on a copy of its corpus in fuzz/corpus/; the
# committed corpus is never written to. Exits nonzero when any target finds a
# crash, a sanitizer report, a broken promise, a leak or an input that hangs;
# the input is kept in build-fuzz/artifacts/<target>/.
#   tools/fuzz.sh [SECONDS]
#   CMAKE_BUILD_PARALLEL_LEVEL=N  build jobs (default 4)
# Needs clang and libFuzzer with the sanitizer runtimes (Debian: clang,
# libclang-rt-14-dev) besides what tools/setup.sh installs.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
case $seconds in
'' | *[!0-9]*)
    echo "usage: $0 [SECONDS]" >&2
    exit 2
    ;;
esac
for tool in clang clang++; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool not found (Debian: apt-get install clang libclang-rt-14-dev)" >&2
        exit 2
    fi
done

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DWARNINGS_AS_ERRORS=ON
cmake --build build-fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
artifacts=$PWD/build-fuzz/artifacts
failed=""
for target in collation daymonth utf8 maskedit datetime vcard csv ics; do
    maxLength=256
    [ "$target" = collation ] && maxLength=512
    # Contact files need room for their bounds: past 32 nested cards, past
    # 1,000 categories or cells, past 10,000 properties (about 30 KB).
    case $target in vcard | csv) maxLength=65536 ;; esac
    # A calendar needs room for its components (the seeds are files of up to
    # 4 KB) and for the bounds of the reader: 10,000 lines of one component.
    [ "$target" = ics ] && maxLength=65536
    cp -R "fuzz/corpus/$target" "$work/$target"
    rm -rf "${artifacts:?}/$target"
    mkdir -p "$artifacts/$target"
    echo "=== fuzz_$target: $seconds s"
    # Leaks are looked for too: each input must give back what it takes
    # (except the GUI library's own caches, see fuzz/lsan.supp).
    if ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/fuzz/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$maxLength" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target/" "$work/$target"; then
        echo "=== fuzz_$target: nothing found"
    else
        echo "=== fuzz_$target: FAILED, input kept in $artifacts/$target/" >&2
        failed="$failed fuzz_$target"
    fi
done
if [ -n "$failed" ]; then
    echo "Found by:$failed" >&2
    exit 1
fi
