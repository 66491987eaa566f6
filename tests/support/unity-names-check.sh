#!/usr/bin/env bash
# scripts/unity-names on a target of two sources: it fails, naming the name and both files, when
# each defines the same file-local constant, and passes once each has its own; neither a kept
# verdict nor a record written while they were apart lets the clash through again.
set -euo pipefail
root=${1:?source folder}
compiler=${2:?C++ compiler}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/build/CMakeFiles/pair.dir/Unity"
unity=$work/build/CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx
printf '#include "%s"\n' "$work/src/First.cpp" >"$unity"
printf '#include "%s"\n' "$work/src/Second.cpp" >"$work/build/CMakeFiles/pair.dir/Unity/unity_1_cxx.cxx"
for n in 0 1; do
  printf '{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -o CMakeFiles/pair.dir/Unity/unity_%s_cxx.cxx.o -c %s"}\n' \
    "$work/build" "$work/build/CMakeFiles/pair.dir/Unity/unity_${n}_cxx.cxx" "$compiler" "$n" \
    "$work/build/CMakeFiles/pair.dir/Unity/unity_${n}_cxx.cxx"
done | python3 -c 'import json, sys; print(json.dumps([json.loads(line) for line in sys.stdin]))' \
  >"$work/build/compile_commands.json"

fail() { echo "unity-names check: $1"; echo "$output"; exit 1; }

# Each batch alone builds; together they do not.
printf 'namespace {\nconstexpr int kSpacing = 6;\n}\nint first() { return kSpacing; }\n' >"$work/src/First.cpp"
printf 'namespace {\nconstexpr int kSpacing = 12;\n}\nint second() { return kSpacing; }\n' >"$work/src/Second.cpp"
status=0
output=$(python3 "$root/scripts/unity-names" --cache "$work/cache" --source-root "$work/src" "$work/build" 2>&1) \
  || status=$?
[ "$status" = 1 ] || fail "a clash passed (status $status)"
grep -q "'kSpacing' in Second.cpp:2 and First.cpp:2" <<<"$output" || fail "the report does not name the name and both files"

sed -i 's/kSpacing/kTileSpacing/g' "$work/src/Second.cpp"
status=0
output=$(python3 "$root/scripts/unity-names" --cache "$work/cache" --source-root "$work/src" \
  --record "$work/record" --update-record "$work/build" 2>&1) || status=$?
[ "$status" = 0 ] || fail "names of their own still fail (status $status)"
[ "$(grep -vc '^#' "$work/record")" = 1 ] || fail "the record does not hold the target's verdict"

sed -i 's/kTileSpacing/kSpacing/g' "$work/src/Second.cpp"
status=0
output=$(python3 "$root/scripts/unity-names" --cache "$work/cache" --source-root "$work/src" \
  --record "$work/record" "$work/build" 2>&1) || status=$?
[ "$status" = 1 ] || fail "a kept verdict or the record let a clash through (status $status)"
grep -q "'kSpacing' in Second.cpp:2 and First.cpp:2" <<<"$output" || fail "the clash that came back is not named"
echo "unity names check: ok"
