#!/usr/bin/env bash
# Differential check of the library's C API: runs tools/apidiff/apidump.c
# linked with two builds of libglyphcut.so on every lmodern, URW and foreign
# font, whole and cut short, in nine option sets (every form, verbose,
# --renumber-subrs, PDF with a report, --text, --list-glyphs), and compares
# statuses, output bytes, messages and reports.
#
#   tools/apidiff/run.sh NEW_LIBDIR REF_LIBDIR
#
# Prints "apidiff: N calls, 0 differ" and exits 0 when the builds agree.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 NEW_LIBDIR REF_LIBDIR" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
new=$(cd "$1" && pwd)
ref=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/apidiff.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc=${CC:-cc}
for side in new ref; do
  dir=${!side}
  "$cc" -O1 -I"$top/include" -o "$work/dump-$side" "$top/tools/apidiff/apidump.c" \
    -L"$dir" -lglyphcut -Wl,-rpath,"$dir"
done
{
  ls /usr/share/texmf/fonts/type1/public/lm/*.pfb 2>/dev/null || true
  ls /usr/share/fonts/X11/Type1/*.pfb /usr/share/fonts/X11/Type1/*.t1 2>/dev/null || true
  [ -d "$top/../shared/fonts/foreign" ] &&
    find "$top/../shared/fonts/foreign" -type f \( -iname '*.pf[ab]' -o -iname '*.t1' -o -iname '*.ps' \)
} | sort -u >"$work/fonts.txt"
[ -s "$work/fonts.txt" ] || { echo "apidiff: no fonts found (fonts-lmodern, fonts-urw-base35)" >&2; exit 1; }
"$work/dump-new" <"$work/fonts.txt" >"$work/new.txt"
"$work/dump-ref" <"$work/fonts.txt" >"$work/ref.txt"
calls=$(grep -c ' st=' "$work/ref.txt")
if cmp -s "$work/new.txt" "$work/ref.txt"; then
  echo "apidiff: $calls calls, 0 differ"
else
  diff "$work/ref.txt" "$work/new.txt" | head -40
  echo "apidiff: $calls calls, $(diff "$work/ref.txt" "$work/new.txt" | grep -c '^>') lines differ"
  exit 1
fi
