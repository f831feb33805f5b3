#!/usr/bin/env bash
# Fonts of other writers: every file of ../shared/fonts/foreign beside the
# project's root (fonts taken out of PDF files, earlier URW fonts, the Type 1
# test fonts of fontTools, AFDKO and FontForge, a fuzzing corpus), each
# subset with a few glyph sets in the three output forms and rewritten whole
# as PFA and PFB, and judged by Ghostscript against the original (see
# judge.bash).  Files that are not Type 1 fonts must be refused with the
# not-a-Type-1 message; fonts that Ghostscript does not load are skipped.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"
. "$REALFONTS_DIR/judge.bash"

FOREIGN_DIR=${GLYPHCUT_FOREIGN_FONTS:-${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}/../shared/fonts/foreign}

job() {
  local path=$1 base
  base=$(basename "$path")
  local results=$WORK/results/$base
  judge_font "foreign/$base" "$path" "$results" "$WORK/$base"
  echo "JOB done" >>"$results"
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "${WORK:?}/$base"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools gs cmp timeout xargs
find_glyphcut
[ -d "$FOREIGN_DIR" ] || skip "the fonts of other writers are missing ($FOREIGN_DIR)"
FOREIGN_DIR=$(cd "$FOREIGN_DIR" && pwd)
start_work

jobs=()
while IFS= read -r -d '' f; do
  only_selected "$f" || continue
  jobs+=("$f")
done < <(find "$FOREIGN_DIR" -maxdepth 1 -type f ! -name '*.md' -print0 | LC_ALL=C sort -z)
[ ${#jobs[@]} -gt 0 ] || skip "no font files in $FOREIGN_DIR (or GLYPHCUT_REALFONTS_ONLY matches none)"
run_jobs "${BASH_SOURCE[0]}" "${jobs[@]}"
summarise_jobs foreign "${#jobs[@]}"
