#!/usr/bin/env bash
# Times `zelto ask` end to end against curl reading the same stream from the same local
# server (by default 20 MiB of reply text in 4 KiB server-sent events), in each output
# format, side by side in one run; and `zelto --version` start-up.
# Prints medians: wall time in milliseconds and its ratio to curl's, CPU time (user + system)
# and peak resident memory. The process start of /bin/true is shown as the floor.
#
#   bench/zelto-stream.sh [build-dir] [runs]        (TOTAL=bytes EVENT=bytes to change the stream)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZW_BUILD_DIR:-$root/build}}
runs=${2:-10}
total=${TOTAL:-20971520}
event=${EVENT:-4096}
zelto=$build/zelto
server=$build/bench/zelto_sse_server
command -v curl >/dev/null || { echo "curl is needed for the comparison" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for CPU and memory" >&2; exit 1; }
[ -x "$zelto" ] && [ -x "$server" ] || { echo "build zelto and zelto_sse_server first" >&2; exit 1; }

work=$(mktemp -d)
"$server" --total "$total" --event "$event" >"$work/port" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q PORT "$work/port" && break; sleep 0.05; done
port=$(awk '/PORT/ {print $2}' "$work/port")
url=http://127.0.0.1:$port

body='{"model":"claude-3-opus-20240229","messages":[{"role":"user","content":"hi"}],"max_tokens":4096,"stream":true}'
# The key travels in the environment and a header file, never on a command line.
export ANTHROPIC_API_KEY=bench-key ANTHROPIC_BASE_URL=$url
printf 'x-api-key: %s\nanthropic-version: 2023-06-01\ncontent-type: application/json\n' "$ANTHROPIC_API_KEY" >"$work/headers"

# The readers, each writing to /dev/null (a file, not a terminal).
names=(curl terminal json app)
command_of() {
  case $1 in
    curl) cmd=(curl -sN -H @"$work/headers" --data "$body" "$url/v1/messages") ;;
    terminal) cmd=("$zelto" ask hi) ;;
    *) cmd=("$zelto" ask hi --output-format "$1") ;;
  esac
}

# Check every reader gets the whole reply before timing anything.
for name in "${names[@]}"; do
  command_of "$name"
  printf '%-8s reads %s bytes\n' "$name" "$("${cmd[@]}" | wc -c)"
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# Wall time in microseconds, then CPU seconds and peak KiB as GNU time measures them.
measure() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(cat "$work/time")"
}

for name in "${names[@]}"; do : >"$work/$name"; done
: >"$work/version"; : >"$work/true"
for _ in $(seq "$runs"); do
  # Interleaved, so a slow moment of the machine hits every reader alike.
  for name in "${names[@]}"; do
    command_of "$name"
    measure "${cmd[@]}" >>"$work/$name"
  done
  measure "$zelto" --version >>"$work/version"
  measure /bin/true >>"$work/true"
done

column_median() { awk -v c="$2" '{print $c}' "$work/$1" | median; }
c=$(column_median curl 1)
printf 'stream: %d bytes of reply text in %d-byte events; runs: %d (medians)\n' "$total" "$event" "$runs"
printf '%-16s %10s %8s %10s %9s\n' reader "wall ms" "x curl" "CPU ms" "peak MB"
for name in "${names[@]}"; do
  w=$(column_median "$name" 1)
  u=$(awk '{print ($2 + $3) * 1000}' "$work/$name" | median)
  m=$(column_median "$name" 4)
  awk -v n="$name" -v w="$w" -v c="$c" -v u="$u" -v m="$m" \
    'BEGIN { printf "%-16s %10.1f %8.2f %10.0f %9.1f\n", (n == "curl" ? n : "zelto " n), w/1000, w/c, u, m/1024 }'
done
v=$(column_median version 1)
t=$(column_median true 1)
awk -v v="$v" -v t="$t" 'BEGIN { printf "zelto --version start-up: %.1f ms (/bin/true: %.1f ms)\n", v/1000, t/1000 }'
