#!/usr/bin/env bash
# Generates a large synthetic working tree for the click-to-diff and memory benchmarks:
# FILES files (default 100,000) spread over about three thousand nested folders
# (lib00/part0/unit00/f000.txt ...), committed, then 1% of them changed in every way the diff
# view meets: modified and not staged, staged, staged and modified again, renamed (staged),
# new and staged, new and untracked. The changes are spread from the first folders of the tree
# to the last. Prints the folder it made.
#
#   bench/generate_repository.sh [DIR] [FILES]
#
# DIR defaults to a new temporary folder; an existing DIR/.git is left as it is.
set -euo pipefail
repo=${1:-$(mktemp -d "${TMPDIR:-/tmp}/zw-click-repo.XXXXXX")}
files=${2:-100000}

if [[ -d "$repo/.git" ]]; then
    echo "$repo"
    exit 0
fi

# Keep the user's git configuration out of the generated repository.
export GIT_CONFIG_NOSYSTEM=1
export GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=Bench GIT_AUTHOR_EMAIL=bench@example.com
export GIT_COMMITTER_NAME=Bench GIT_COMMITTER_EMAIL=bench@example.com

tops=20 parts=10 units=15
leaves=$((tops * parts * units))
per_leaf=$(((files + leaves - 1) / leaves))

mkdir -p "$repo"
cd "$repo"
echo "generating $files files in $leaves folders under $repo ..." >&2
body=$(for i in $(seq 1 24); do printf 'line %d of the synthetic file\n' "$i"; done)
made=0
for ((t = 0; t < tops; ++t)); do
    for ((p = 0; p < parts; ++p)); do
        for ((u = 0; u < units && made < files; ++u)); do
            printf -v dir 'lib%02d/part%d/unit%02d' "$t" "$p" "$u"
            mkdir -p "$dir"
            for ((f = 0; f < per_leaf && made < files; ++f)); do
                printf -v name '%s/f%03d.txt' "$dir" "$f"
                printf '%s\n%s\n' "$name" "$body" >"$name"
                made=$((made + 1))
            done
        done
    done
done
git init -q -b main
git add -A
git -c commit.gpgsign=false commit -q -m "synthetic tree"

# Every hundredth file changes; which way cycles through the six kinds, so each kind reaches
# from the start of the tree to its end.
mapfile -t tracked < <(git ls-files)
count=${#tracked[@]}
stage=() again=()
for ((i = 0, n = 0; i < count; i += 100, ++n)); do
    path=${tracked[$i]}
    case $((n % 6)) in
    0) sed -i '3s/.*/changed, not staged/' "$path" ;;
    1) sed -i '5s/.*/changed and staged/' "$path"; stage+=("$path") ;;
    2) sed -i '7s/.*/staged first/' "$path"; stage+=("$path"); again+=("$path") ;;
    3) mv -- "$path" "${path%.txt}-renamed.txt"; stage+=("$path" "${path%.txt}-renamed.txt") ;;
    4) printf 'new and staged\n' >"${path%.txt}-new.txt"; stage+=("${path%.txt}-new.txt") ;;
    5) printf 'new, not tracked\n' >"${path%.txt}-untracked.txt" ;;
    esac
done
# One index write for every staged change; a file staged and then changed again is changed after.
printf '%s\0' "${stage[@]}" | xargs -0 git add --
for path in "${again[@]}"; do
    sed -i '20s/.*/then changed again/' "$path"
done
echo "$repo"
