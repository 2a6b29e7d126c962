#!/usr/bin/env bash
# Every ctest name must be readable and the same on every build: no dump of a parameter's bytes
# ("24-byte object <...>"), no "GetParam()", no pointer, and no bare index ("/3") where a
# parameterised case needs a name generator (see tests/CMakeLists.txt).
set -euo pipefail
build=${1:-build}
names=$(cd "$build" && ctest -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed in $build"; exit 1; }
bad=$(printf '%s\n' "$names" | grep -E 'byte object|GetParam|0x[0-9A-Fa-f]{6,}|/[0-9]+$' || true)
if [ -n "$bad" ]; then
  echo "Test names that are not readable or not stable:"
  printf '%s\n' "$bad"
  exit 1
fi
echo "$(printf '%s\n' "$names" | wc -l) test names, all readable"
