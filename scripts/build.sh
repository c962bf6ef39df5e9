#!/bin/sh
# Configures and builds one build tree: scripts/build.sh <dir> [--target <name>] [cmake options...]
# With --target only that target and what it needs are built.
set -e
dir="$1"; shift
target=""
if [ "$1" = "--target" ]; then target="$2"; shift 2; fi
cd "$(dirname "$0")/.."
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
if [ -n "$target" ]; then
  cmake --build "$dir" --target "$target"
else
  cmake --build "$dir"
fi
