#!/bin/sh
# Installs what is missing, builds the system and runs one of its programs on its own
# emulated machine (the earth viewer when none is named):
#   ./run.sh [program] [arguments...]
# The machine lives in $TARVEX_ROOT (default ~/.tarvex); it is made on first use.
set -e
cd "$(dirname "$0")"
top=$(pwd)
sh scripts/deps.sh
sh scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
prog="${1:-terrion}"
[ $# -gt 0 ] && shift
if [ ! -x "build/bin/$prog" ]; then
  echo "run.sh: no program '$prog' in build/bin; the programs are:" >&2
  ls build/bin >&2
  exit 2
fi
: "${TARVEX_ROOT:=$HOME/.tarvex}"
export TARVEX_ROOT
mkdir -p "$TARVEX_ROOT/drive_c/TVX"
cd "$TARVEX_ROOT/drive_c"
exec "$top/build/bin/$prog" "$@"
