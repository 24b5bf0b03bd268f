#!/bin/sh
# Installs what is needed, configures and builds everything into build/.
# The programs and base.mdb end up in build/bin.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CI:+-DWARNINGS_AS_ERRORS=ON}
cmake --build build
