#!/usr/bin/env bash
# Whole runs of the tool under valgrind's memcheck, on installed fonts in
# every output form: no read of a byte that was never stored (the scans that
# look at sixteen bytes at once included), no invalid access, and no block
# definitely lost. A program that embeds the library runs the same code, and
# its developers run memory checkers on it.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

command -v valgrind >/dev/null 2>&1 || skip "valgrind is not installed"
find_glyphcut
# Valgrind follows the heap of a dynamically linked program only: where the
# tool is linked statically, the build links the same code dynamically too.
if [ -n "${GLYPHCUT_DYNAMIC:-}" ]; then
  [ -x "$GLYPHCUT_DYNAMIC" ] || skip "$GLYPHCUT_DYNAMIC is not built"
  GLYPHCUT=$GLYPHCUT_DYNAMIC
fi
if command -v readelf >/dev/null 2>&1 && ! readelf -l "$GLYPHCUT" 2>/dev/null | grep -q INTERP; then
  skip "$GLYPHCUT is linked statically (set GLYPHCUT_DYNAMIC to a dynamically linked build)"
fi
# A sanitizer build brings its own run-time, which valgrind cannot run.
if ldd "$GLYPHCUT" 2>/dev/null | grep -qE 'lib(a|t|ub)san'; then
  skip "$GLYPHCUT is a sanitizer build"
fi
require_fonts
LMR=$LM_DIR/lmr10.pfb
LMV=$LM_DIR/lmvtko10.pfb
URW=$URW_PFB_DIR/NimbusRoman-Regular.pfb
T1=$URW_T1_DIR/NimbusSans-Regular.t1
for f in "$LMR" "$LMV" "$URW" "$T1"; do [ -f "$f" ] || skip "$f is missing"; done
start_work
cd "$WORK"

GLYPHS=-n/A/B/C/a/b/c/d/e/f/g/Aacute/
failures=0
cases=0
# check LABEL ARG...: one run of the tool under memcheck.
check() {
  local label=$1
  shift
  cases=$((cases + 1))
  local log=$WORK/$cases.log
  local rc=0
  valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --log-file="$log" "$GLYPHCUT" "$@" >/dev/null 2>&1 || rc=$?
  [ "$rc" = 0 ] && return 0
  if [ "$rc" = 99 ]; then
    echo "FAIL $label: memcheck found errors"
    grep -E '^==[0-9]+== (  |[A-Z])' "$log" | head -n 20
  else
    echo "FAIL $label: exit status $rc"
  fi
  failures=$((failures + 1))
}

"$GLYPHCUT" -o lmv.pfa "$LMV" 2>/dev/null
check "subset PFA" "$GLYPHS" -o out.pfa "$LMR"
check "subset PFB" "$GLYPHS" -b out.pfb "$URW"
check "subset of a PFA" "$GLYPHS" -o out.pfa lmv.pfa
check "subset .t1" "$GLYPHS" -o out.pfa "$T1"
check "subset, renumbered Subrs" --renumber-subrs "$GLYPHS" -o out.pfa "$LMV"
check "subset, clear text" -x0 "$GLYPHS" -o out.ps "$LMR"
check "whole font PFB to PFA" -o out.pfa "$LMV"
check "whole font PFA to PFB" -b out.pfb lmv.pfa
printf 'lmr10/A/b/\nlmvtko10/a/B/\nNimbusRoman-Regular/x/y/\nNoSuchFont/a/\n' >list.txt
check "list run" "-I$LM_DIR;$URW_PFB_DIR" -uundefined.txt -o out.ps -f list.txt
check "font names (-z)" -z "$LMR" "$URW"

echo "memcheck: $cases runs, $failures failed"
[ "$failures" = 0 ]
