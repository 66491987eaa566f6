#!/usr/bin/env bash
# scripts/sources-alone on a batch of two sources, the second of which uses std::string while only
# the first includes <string>: the batch builds, the check names the second file; once it includes
# what it uses the check passes, and a kept verdict never lets the broken file through again. A
# record of verdicts written in one place holds in a clone elsewhere with no cache, and only for
# the texts and the build configuration it was written for.
set -euo pipefail
root=${1:?source folder}
compiler=${2:?C++ compiler}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A source folder and a build folder holding the one batch of "pair", under $1.
lay_out() {
  local at=$1
  mkdir -p "$at/src" "$at/build/CMakeFiles/pair.dir/Unity"
  local unity=$at/build/CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx
  printf '#include "%s"\n#include "%s"\n' "$at/src/First.cpp" "$at/src/Second.cpp" >"$unity"
  printf '[{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -O2 -g -Wall -o CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx.o -c %s"}]\n' \
    "$at/build" "$unity" "$compiler" "$unity" >"$at/build/compile_commands.json"
  printf '#include <string>\nstd::string first() { return "a"; }\n' >"$at/src/First.cpp"
}

fail() { echo "sources-alone check: $1"; echo "$output"; exit 1; }
# check AT CACHE [more options]
check() {
  local at=$1 cache=$2
  shift 2
  status=0
  output=$(python3 "$root/scripts/sources-alone" --cache "$cache" --source-root "$at/src" "$@" "$at/build" 2>&1) \
    || status=$?
}

lay_out "$work/one"
printf 'std::string second() { return "b"; }\n' >"$work/one/src/Second.cpp"
"$compiler" -std=c++20 -fsyntax-only "$work/one/build/CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx" \
  || fail "the batch itself should build"
check "$work/one" "$work/cache"
[ "$status" = 1 ] || fail "a source that builds only in its batch passed (status $status)"
grep -q '^Second.cpp:' <<<"$output" || fail "the report does not name the source"
grep -q "First.cpp:" <<<"$output" && fail "the report names a source that builds alone"

printf '#include <string>\nstd::string second() { return "b"; }\n' >"$work/one/src/Second.cpp"
check "$work/one" "$work/cache" --record "$work/record" --update-record
[ "$status" = 0 ] || fail "sources that include what they use still fail (status $status)"
[ "$(ls "$work/cache" | wc -l)" = 2 ] || fail "the passing sources' verdicts were not kept"
[ "$(grep -vc '^#' "$work/record")" = 2 ] || fail "the record does not hold both verdicts"

printf 'std::string second() { return "b"; }\n' >"$work/one/src/Second.cpp"
check "$work/one" "$work/cache"
[ "$status" = 1 ] || fail "a kept verdict let a source through whose text changed (status $status)"

# A clone elsewhere, built with the same flags, with no cache: the record alone vouches for both
# sources; a changed text is compiled, and fails.
lay_out "$work/clone"
printf '#include <string>\nstd::string second() { return "b"; }\n' >"$work/clone/src/Second.cpp"
check "$work/clone" "" --record "$work/record"
[ "$status" = 0 ] || fail "the record's verdicts did not hold in a clone (status $status)"
grep -q '(2 by the record' <<<"$output" || fail "the clone compiled what the record vouched for"
printf '#include <cstdio>\nstd::string second() { return "b"; }\n' >"$work/clone/src/Second.cpp"
check "$work/clone" "" --record "$work/record"
[ "$status" = 1 ] || fail "the record let a source through whose text changed (status $status)"
grep -q '^Second.cpp:' <<<"$output" || fail "the report does not name the changed source"

# A record written for a plain build never vouches for a sanitized one: the sanitizer's macro
# takes a branch that uses std::string without including it, which only that build sees.
lay_out "$work/plain"
printf '#ifdef __SANITIZE_ADDRESS__\nstd::string second() { return "b"; }\n#else\nint second() { return 1; }\n#endif\n' \
  >"$work/plain/src/Second.cpp"
check "$work/plain" "" --record "$work/plain-record" --update-record
[ "$status" = 0 ] || fail "the plain build's sources failed (status $status)"
lay_out "$work/sanitized"
cp "$work/plain/src/Second.cpp" "$work/sanitized/src/Second.cpp"
sed -i 's/-O2 -g -Wall/-O1 -g1 -fsanitize=address/' "$work/sanitized/build/compile_commands.json"
check "$work/sanitized" "" --record "$work/plain-record"
[ "$status" = 1 ] || fail "a plain build's record vouched for a source the sanitized build breaks (status $status)"
grep -q '^Second.cpp:' <<<"$output" || fail "the report does not name the source the sanitizer's branch breaks"
# A record written in a clean checkout names its tree: the same tree, elsewhere and with no cache,
# needs no source checked; a file changed since is checked again.
lay_out "$work/tree"
printf '#include <string>\nstd::string second() { return "b"; }\n' >"$work/tree/src/Second.cpp"
git -C "$work/tree/src" init -q
git -C "$work/tree/src" add -A
git -C "$work/tree/src" -c user.name=t -c user.email=t@t commit -q -m first
check "$work/tree" "$work/tree-cache" --record "$work/tree-record" --update-record
[ "$status" = 0 ] || fail "a clean checkout failed (status $status)"
grep -q '^# tree ' "$work/tree-record" || fail "the record does not name the tree it was written for"
git clone -q "$work/tree/src" "$work/elsewhere-src"
mkdir -p "$work/elsewhere"
mv "$work/elsewhere-src" "$work/elsewhere/src"
cp -r "$work/tree/build" "$work/elsewhere/build"
sed -i "s#$work/tree/#$work/elsewhere/#g" "$work/elsewhere/build/compile_commands.json" \
  "$work/elsewhere/build/CMakeFiles/pair.dir/Unity/unity_0_cxx.cxx"
check "$work/elsewhere" "" --record "$work/tree-record"
[ "$status" = 0 ] || fail "the same tree elsewhere failed (status $status)"
grep -q 'written for this tree' <<<"$output" || fail "the same tree was checked source by source"
printf 'std::string second() { return "b"; }\n' >"$work/elsewhere/src/Second.cpp"
check "$work/elsewhere" "" --record "$work/tree-record"
[ "$status" = 1 ] || fail "a changed file passed by the tree's name (status $status)"
echo "sources-alone check: ok"
