#!/usr/bin/env bash
# scripts/sources-alone on a batch of two sources, the second of which uses std::string while only
# the first includes <string>: the batch builds, the check names the second file; once it includes
# what it uses the check passes, and a kept verdict never lets the broken file through again.
set -euo pipefail
root=${1:?source folder}
compiler=${2:?C++ compiler}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/build/CMakeFiles/pair.dir/Unity"
unity=$work/build/CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx
printf '#include "%s"\n#include "%s"\n' "$work/src/First.cpp" "$work/src/Second.cpp" >"$unity"
printf '[{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -o CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx.o -c %s"}]\n' \
  "$work/build" "$unity" "$compiler" "$unity" >"$work/build/compile_commands.json"

fail() { echo "sources-alone check: $1"; echo "$output"; exit 1; }
check() {
  status=0
  output=$(python3 "$root/scripts/sources-alone" --cache "$work/cache" --source-root "$work/src" "$work/build" 2>&1) \
    || status=$?
}

printf '#include <string>\nstd::string first() { return "a"; }\n' >"$work/src/First.cpp"
printf 'std::string second() { return "b"; }\n' >"$work/src/Second.cpp"
"$compiler" -std=c++20 -fsyntax-only "$unity" || fail "the batch itself should build"
check
[ "$status" = 1 ] || fail "a source that builds only in its batch passed (status $status)"
grep -q '^Second.cpp:' <<<"$output" || fail "the report does not name the source"
grep -q "First.cpp:" <<<"$output" && fail "the report names a source that builds alone"

printf '#include <string>\nstd::string second() { return "b"; }\n' >"$work/src/Second.cpp"
check
[ "$status" = 0 ] || fail "sources that include what they use still fail (status $status)"
[ "$(ls "$work/cache" | wc -l)" = 2 ] || fail "the passing sources' verdicts were not kept"

printf 'std::string second() { return "b"; }\n' >"$work/src/Second.cpp"
check
[ "$status" = 1 ] || fail "a kept verdict let a source through whose text changed (status $status)"
echo "sources-alone check: ok"
