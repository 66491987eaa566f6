#!/usr/bin/env bash
# Times `zelto ask` end to end against curl reading the same stream from the same local
# server (1 MiB of reply text in 4 KiB server-sent events), and `zelto --version` start-up.
# Prints medians in milliseconds; the process start of /bin/true is shown as the floor.
#
#   bench/zelto-stream.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZW_BUILD_DIR:-$root/build}}
runs=${2:-30}
zelto=$build/zelto
server=$build/bench/zelto_sse_server
command -v curl >/dev/null || { echo "curl is needed for the comparison" >&2; exit 1; }
[ -x "$zelto" ] && [ -x "$server" ] || { echo "build zelto and zelto_sse_server first" >&2; exit 1; }

portfile=$(mktemp)
"$server" --total 1048576 --event 4096 >"$portfile" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; rm -f "$portfile"' EXIT
for _ in $(seq 100); do grep -q PORT "$portfile" && break; sleep 0.05; done
port=$(awk '/PORT/ {print $2}' "$portfile")
url=http://127.0.0.1:$port

body='{"model":"claude-3-opus-20240229","messages":[{"role":"user","content":"hi"}],"max_tokens":4096,"stream":true}'
# The key travels in the environment and a header file, never on a command line.
export ANTHROPIC_API_KEY=bench-key ANTHROPIC_BASE_URL=$url
headers=$(mktemp)
trap 'kill "$server_pid" 2>/dev/null; rm -f "$portfile" "$headers"' EXIT
printf 'x-api-key: %s\nanthropic-version: 2023-06-01\ncontent-type: application/json\n' "$ANTHROPIC_API_KEY" >"$headers"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
time_ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }

# Check both read the whole reply before timing anything.
zelto_bytes=$("$zelto" ask hi | wc -c)
curl_bytes=$(curl -sN -H @"$headers" --data "$body" "$url/v1/messages" | wc -c)
echo "reply: zelto printed $zelto_bytes bytes, curl read $curl_bytes bytes of stream"

curl_t=() zelto_t=() version_t=() true_t=()
for _ in $(seq "$runs"); do
  curl_t+=("$(time_ms curl -sN -H @"$headers" --data "$body" "$url/v1/messages")")
  zelto_t+=("$(time_ms "$zelto" ask hi)")
  version_t+=("$(time_ms "$zelto" --version)")
  true_t+=("$(time_ms /bin/true)")
done
c=$(printf '%s\n' "${curl_t[@]}" | median)
z=$(printf '%s\n' "${zelto_t[@]}" | median)
v=$(printf '%s\n' "${version_t[@]}" | median)
t=$(printf '%s\n' "${true_t[@]}" | median)
awk -v c="$c" -v z="$z" -v v="$v" -v t="$t" -v n="$runs" 'BEGIN {
  printf "runs: %d (medians)\n", n
  printf "curl  stream 1 MiB / 4 KiB events: %8.1f ms\n", c/1000
  printf "zelto ask    1 MiB / 4 KiB events: %8.1f ms  (%.2fx curl)\n", z/1000, z/c
  printf "zelto --version start-up:          %8.1f ms  (/bin/true: %.1f ms)\n", v/1000, t/1000
}'
