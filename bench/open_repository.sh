#!/usr/bin/env bash
# Builds and runs the open-repository benchmark: generates the synthetic repository
# (FILES files, 100,000 unless given, in folders of 20; 1% modified, as many untracked) on
# first use, then prints the load time against git status + find, the peak memory and the
# longest event-loop stall. With ZW_MEMORY=1 it prints instead what one loaded repository
# holds: the resident-set growth, in all and per file.
#
#   bench/open_repository.sh [REPO_DIR] [RUNS] [FILES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZW_BUILD_DIR:-$root/build}
repo=${1:-${TMPDIR:-/tmp}/zw-bench-repo}
runs=${2:-5}
files=${3:-100000}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${ZW_JOBS:-3}" --target bench_open_repository >/dev/null

# Keep the user's git configuration out of both the generation and the measurement.
export GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_GLOBAL=/dev/null
memory=()
[[ "${ZW_MEMORY:-0}" == 1 ]] && memory=(--memory)
"$build/bench/bench_open_repository" --repo "$repo" --runs "$runs" --files "$files" "${memory[@]}"
