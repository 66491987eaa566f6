#!/usr/bin/env bash
# Runs a command against a fresh, unlocked gnome-keyring on the current (private) session bus.
set -euo pipefail
export HOME=$(mktemp -d)
export XDG_DATA_HOME=$HOME/.local/share XDG_RUNTIME_DIR=$HOME/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'kill "${keyring_pid:-}" 2>/dev/null || true; rm -rf "$HOME"' EXIT
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
keyring_pid=${GNOME_KEYRING_PID:-}
"$@"
