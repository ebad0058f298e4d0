#!/usr/bin/env bash
# Runs a test program beside a keyring daemon of its own, unlocked, on the current session bus
# (start it under dbus-run-session). The daemon keeps its files in a temporary folder and is
# stopped, and waited for, before the folder goes.
set -euo pipefail
home=$(mktemp -d)
daemon=
finish() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap finish EXIT
mkdir -m 0700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
printf 'test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$home/daemon.log" 2>&1 &
daemon=$!
# The daemon answers once it owns its name on the bus.
for _ in $(seq 1 300); do
  if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  kill -0 "$daemon" 2>/dev/null || { cat "$home/daemon.log" >&2; exit 1; }
  sleep 0.1
done
BRIVANTA_TEST_KEYRING=1 "$@"
