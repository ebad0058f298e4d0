#!/usr/bin/env bash
# Runs the whole-program test: the real binary under Xvfb inside a private D-Bus session,
# driven through WebKitWebDriver. Usage: tests/e2e/run.sh PATH/TO/brivanta
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "$1")
exec timeout 300 dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/run.mjs" "$binary"
