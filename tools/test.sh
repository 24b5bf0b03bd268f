#!/bin/sh
# Builds everything (installing what is needed) and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
tools/build.sh
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
