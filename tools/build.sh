#!/bin/sh
# Installs what is needed, configures and builds everything into build/.
# The programs and base.mdb end up in build/bin.
#   WARNINGS_AS_ERRORS=ON  compiler warnings fail the build (CI sets it)
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
werror=${WARNINGS_AS_ERRORS:-${CI:+ON}}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS="${werror:-OFF}"
cmake --build build
