#!/usr/bin/env bash
# Builds and runs the agent-loop benchmark: generates the synthetic repository (FILES files,
# 100,000 unless given; bench/generate_repository.sh) on first use, then writes, stages and
# commits as an agent does and prints each refresh beside git's own time for the same question.
#
#   bench/agent_loop.sh [REPO_DIR] [FILES] [ADDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZW_BUILD_DIR:-$root/build}
files=${2:-100000}
repo=${1:-${TMPDIR:-/tmp}/zw-refresh-repo-$files}
adds=${3:-100}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZW_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "${ZW_JOBS:-3}" --target bench_agent_loop >/dev/null

export GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_GLOBAL=/dev/null
"$root/bench/generate_repository.sh" "$repo" "$files" >/dev/null
"$build/bench/bench_agent_loop" --repo "$repo" --adds "$adds"
