#!/usr/bin/env bash
# Builds and runs the refresh benchmark: generates the synthetic repository (FILES files,
# 100,000 unless given; bench/generate_repository.sh) on first use, loads it, then changes one
# tracked file at a time and prints what the refresh that follows costs until the tree on
# screen holds the change: time, heap allocations, and the rows the tree's model touched.
#
#   bench/refresh_repository.sh [REPO_DIR] [RUNS] [FILES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZW_BUILD_DIR:-$root/build}
files=${3:-100000}
repo=${1:-${TMPDIR:-/tmp}/zw-refresh-repo-$files}
runs=${2:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${ZW_JOBS:-3}" --target bench_refresh_repository >/dev/null

# Keep the user's git configuration out of both the generation and the measurement.
export GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_GLOBAL=/dev/null
"$root/bench/generate_repository.sh" "$repo" "$files" >/dev/null
"$build/bench/bench_refresh_repository" --repo "$repo" --runs "$runs"
