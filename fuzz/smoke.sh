#!/usr/bin/env bash
# A short run of every fuzz target, for CI: builds the fuzz build and runs
# each target for SECONDS (default 60), two at a time. Fails on any finding.
#   fuzz/smoke.sh [SECONDS]
# Needs clang-14 and libclang-rt-14-dev.
if ! command -v clang++-14 >/dev/null; then
    echo "fuzz/smoke.sh: skipped: clang++-14 is not installed (clang-14, libclang-rt-14-dev)" >&2
    exit 77
fi
exec env FUZZ_JOBS="${FUZZ_JOBS:-2}" "$(dirname "$0")/run.sh" all "${1:-60}"
