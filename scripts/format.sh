#!/bin/sh
# Formats the C and C++ files of the tree with clang-format and the top .clang-format:
#   scripts/format.sh [files...]           rewrites them in place (by default every tracked
#                                          one, and new ones git does not ignore)
#   scripts/format.sh --check [files...]   changes nothing; prints file:line of each line
#                                          that is not in the format, then the lines wanted
#                                          there, and exits 1 when there is one
# The tree is kept in the layout of clang-format 14, Debian 12's, which scripts/deps.sh
# installs on CI. Other major versions break some lines differently, so with one of them the
# check is skipped, saying why, and formatting refuses (FORMAT_ANY_VERSION=1 forces both).
# CLANG_FORMAT names the program; by default clang-format-14, else clang-format.
set -e
cd "$(dirname "$0")/.."
want=14

if [ "$1" = "--diff" ]; then
  # (internal, run by --check on the files out of the layout) each line that clang-format
  # would change, at its number, then what it wants there: a report a file in $FORMAT_OUT
  shift
  for f; do
    report="$FORMAT_OUT/$(echo "$f" | tr / %)"
    "$FORMAT_BIN" --style=file "$f" >"$report.new" || exit 1
    diff -U0 "$f" "$report.new" | awk -v f="$f" '
      /^@@/ { split($2, a, ","); n = substr(a[1], 2) + 0
              if (a[2] == "0") print f ":" n ": wanted after this line:"
              next }
      /^(---|\+\+\+|\\)/ { next }
      /^-/ { print f ":" n ": " substr($0, 2); n++; next }
      /^\+/ { print "    => " substr($0, 2) }' >"$report"
    rm -f "$report.new"
  done
  exit 0
fi
check=0
if [ "$1" = "--check" ]; then check=1; shift; fi

if [ -n "$CLANG_FORMAT" ]; then
  cf="$CLANG_FORMAT"
elif command -v clang-format-$want >/dev/null 2>&1; then
  cf=clang-format-$want
else
  cf=clang-format
fi
if ! command -v "$cf" >/dev/null 2>&1; then
  echo "format: $cf not found; scripts/deps.sh installs it (Debian package clang-format)" >&2
  exit 2
fi
version=$("$cf" --version | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p')
if [ "$version" != "$want" ] && [ "$FORMAT_ANY_VERSION" != 1 ]; then
  echo "format: $cf is version ${version:-unknown}; the tree is laid out by clang-format $want" >&2
  echo "format: (Debian 12's), and other versions break some lines differently, so their" >&2
  echo "format: verdict would be wrong. Install clang-format-$want or point CLANG_FORMAT at it." >&2
  if [ $check = 1 ]; then
    echo "format: check SKIPPED" >&2
    exit 0
  fi
  exit 2
fi

list=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$list" "$out"' EXIT
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" >"$list"
else
  git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' '*.hpp' | sort -u >"$list"
fi
jobs=$(nproc 2>/dev/null || echo 2)

if [ $check = 0 ]; then
  xargs -P "$jobs" -n 16 "$cf" -i --style=file <"$list"
  exit 0
fi
# One clang-format a batch of files names those out of the layout (starting it is most of its
# time); only they get the line-by-line report.
xargs -P "$jobs" -n 32 "$cf" --dry-run --style=file <"$list" 2>"$out/dry" || {
  cat "$out/dry" >&2
  echo "format: $cf failed (its message is above)" >&2
  exit 2
}
sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' "$out/dry" | sort -u >"$out/bad"
rm -f "$out/dry"
bad=$(wc -l <"$out/bad")
if [ "$bad" -gt 0 ]; then
  mkdir "$out/reports"
  FORMAT_BIN="$cf" FORMAT_OUT="$out/reports" xargs -n 16 sh scripts/format.sh --diff <"$out/bad"
  (cd "$out/reports" && ls | sort | xargs cat)
  echo "format: $bad files are not in the layout of .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
echo "format: $(wc -l <"$list") files checked, all formatted"
