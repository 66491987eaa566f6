#!/usr/bin/env bash
# The build number cmake/ZwBuildNumber.cmake stamps: git's description of the source tree, a
# packager's own number, or 0 without a repository of the tree's own.
# usage: build-number.sh CMAKE_COMMAND ZwBuildNumber.cmake
set -euo pipefail
cmake=$1 script=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
number() { "$cmake" -DSOURCE_DIR="$1" "${@:2}" -P "$script" 2>&1; }
failed=0
check() {
  if [ "$2" != "$3" ]; then
    echo "$1: expected '$3', got '$2'"
    failed=1
  else
    echo "ok: $1"
  fi
}
commit() { git -C "$tmp/repo" -c user.name=t -c user.email=t@example.invalid commit -q --allow-empty -m "$1"; }

mkdir "$tmp/plain"
check "no repository" "$(number "$tmp/plain")" 0

git init -q "$tmp/repo"
commit one
check "untagged" "$(number "$tmp/repo")" "$(git -C "$tmp/repo" rev-parse --short HEAD)"
git -C "$tmp/repo" tag v2.0
commit two
check "one commit after a tag" "$(number "$tmp/repo")" "v2.0-1-g$(git -C "$tmp/repo" rev-parse --short HEAD)"
check "a packager's number" "$(number "$tmp/repo" -DZW_BUILD_NUMBER=57)" 57
mkdir "$tmp/repo/unpacked"
check "a tree unpacked inside another repository" "$(number "$tmp/repo/unpacked")" 0
exit "$failed"
