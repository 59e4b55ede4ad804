#!/usr/bin/env bash
# Builds the job runner and runs the sample job: a 4-block image erased, programmed, verified
# and read back on the simulated programmer, with a few factory bad blocks in the sockets.
# Installs the packages the build needs where they are missing (with sudo when not root).
# The results go to build/sample/out; the per-socket summary is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nandjob mkimage
mkdir -p build/sample
build/tools/mkimage build/sample/image.bin 4
build/tools/nandjob --settings examples/sample/settings.txt --image build/sample/image.bin \
    --sockets examples/sample/sockets.txt --ops erase,program,verify,read --dump-blocks 16 \
    --out build/sample/out
