#!/usr/bin/env bash
# Runs the whole-program tests: every tests/e2e/*.test.mjs (or the files given), one after the
# other, each against the real binary on a display and a D-Bus session of its own, driven
# through WebKitWebDriver (see README.md here). No limit for the whole run: each wait inside a
# test is bounded on its own. Usage: tests/e2e/run.sh PATH/TO/brivanta [TEST-FILE...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "$1")
shift
files=("$@")
[ ${#files[@]} -gt 0 ] || files=("$here"/*.test.mjs)

failed=()
for file in "${files[@]}"; do
  echo "--- whole-program: $(basename "$file")"
  node "$file" "$binary" || failed+=("$(basename "$file")")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "whole-program: failed: ${failed[*]}"
  exit 1
fi
echo "whole-program: ${#files[@]} files passed"
