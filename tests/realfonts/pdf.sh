#!/usr/bin/env bash
# The PDF FontFile form on every installed Latin Modern font (.pfb) and URW
# font (.t1): each is subset with --pdf (every other font with
# --pdf-trailer=none), --report and glyphs chosen by --text and --codes,
# then:
#   - our own reader (pdfcheck.py, over t1check.py) splits the program by
#     the report's Length1/2/3 (the clear part ends right after "eexec" and
#     its line end, the binary part decrypts to a font that ends in
#     closefile, the trailer is the zeros and cleartomark or nothing), finds
#     the glyphs the text and codes ask for with their seac components and
#     charstrings unchanged, no UniqueID or XUID definition, the tagged
#     FontName, and the report's glyphs, CharSet, FontBBox and widths exact
#     against the original's charstrings and its AFM;
#   - the test-side PDF writer embeds the program with the report's values
#     in a one-page PDF that shows every kept glyph with a code, and the
#     original font (its PFB) in another with the same widths;
#   - qpdf --check finds nothing, pdffonts lists the font as an embedded
#     subset Type 1 font with its tag, and pdftoppm and Ghostscript each
#     render the subset's page exactly as the whole font's page (and the
#     two renderers ink about the same);
#   - the README's one-page PDF program, run on the subset and its report,
#     writes a PDF that qpdf --check and pdffonts accept too.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

PDFCHECK=$REALFONTS_DIR/pdfcheck.py
LM_AFM_DIR=/usr/share/texmf/fonts/afm/public/lm
TEXT="Hamburgefonstiv Glyphcut (1.4) éà"
CODES="33,40,50,65,70,80,90,97,100,110,120,126,200"

# The font's AFM, or "-".
afm_of() {
  local base=$1 dir
  for dir in "$URW_T1_DIR" "$LM_AFM_DIR"; do
    if [ -f "$dir/$base.afm" ]; then
      echo "$dir/$base.afm"
      return
    fi
  done
  echo -
}

# The ink (dark pixels) of a pgmraw page.
ink() {
  "$PY" -c 'import sys; d=open(sys.argv[1],"rb").read(); print(sum(1 for b in d[-int(sys.argv[2]):] if b < 128))' \
    "$1" "$2"
}

check_font() {
  local label=$1 font=$2 ref=$3 results=$4 w=$5 base msg
  base=$(basename "$font")
  base=${base%.*}
  mkdir -p "$w"
  case_begin "$label"
  local -a args=(--pdf)
  local trailer=full
  if [ $(($(cksum <<<"$base" | cut -d' ' -f1) % 2)) -eq 1 ]; then
    args+=(--pdf-trailer=none)
    trailer=none
  fi
  args+=("--report=$w/r.json" "--text=$TEXT" "--codes=$CODES" -o "$w/sub.bin" "$font")
  local rep
  rep="[repro: $(repro "${args[@]}")]"
  if ! run_glyphcut "subsetting" "${args[@]}"; then
    case_end "$results"
    return
  fi
  "$PY" -m json.tool "$w/r.json" >/dev/null 2>"$w/json.err" || problem "the report is no JSON: $(head -c 200 "$w/json.err") $rep"
  if ! msg=$("$PY" "$PDFCHECK" check "$font" "$w/sub.bin" "$w/r.json" "$TEXT" "$CODES" "$(afm_of "$base")" 2>&1); then
    while IFS= read -r line; do problem "$line (trailer $trailer) $rep"; done <<<"$msg"
    case_end "$results"
    return
  fi
  if ! msg=$("$PY" "$PDFCHECK" params "$w/sub.bin" "$w/r.json" "$ref" "$w/sub.params" "$w/whole.params" 2>&1); then
    problem "$msg $rep"
    case_end "$results"
    return
  fi
  local which
  for which in sub whole; do
    if ! msg=$("$MAKE_TEST_PDF" "$w/$which.params" "$w/$which.pdf" 2>&1); then
      problem "make_test_pdf $which: $msg $rep"
      case_end "$results"
      return
    fi
  done

  # qpdf and pdffonts on the subset's PDF.
  local out
  out=$(qpdf --check "$w/sub.pdf" 2>&1) || problem "qpdf --check: $(tr '\n' '|' <<<"$out" | cut -c1-300) $rep"
  grep -q "No syntax or stream encoding errors found" <<<"$out" || problem "qpdf --check: $(tr '\n' '|' <<<"$out" | cut -c1-300) $rep"
  ! grep -q WARNING <<<"$out" || problem "qpdf --check warns: $(grep WARNING <<<"$out" | head -3 | tr '\n' '|') $rep"
  local tagged row
  tagged=$("$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]))[0]["subsetName"])' "$w/r.json")
  out=$(pdffonts "$w/sub.pdf" 2>&1) || problem "pdffonts: $(tr '\n' '|' <<<"$out") $rep"
  row=$(sed -n 3p <<<"$out" | awk '{print $1, $2, $3, $5, $6}')
  [ "$row" = "$tagged Type 1 yes yes" ] ||
    problem "pdffonts lists \"$row\", not \"$tagged Type 1 yes yes\" (name type emb sub) $rep"

  # Both renderers: the subset's page is the whole font's page.
  local r
  for which in sub whole; do
    pdftoppm -r 72 -gray -singlefile "$w/$which.pdf" "$w/$which-poppler" >"$w/$which-poppler.log" 2>&1 ||
      problem "pdftoppm $which: $(head -c 200 "$w/$which-poppler.log") $rep"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile="$w/$which-gs.pgm" "$w/$which.pdf" \
      >"$w/$which-gs.log" 2>&1 </dev/null || problem "gs $which: $(head -c 200 "$w/$which-gs.log" | tr '\n' '|') $rep"
    [ ! -s "$w/$which-gs.log" ] || problem "gs $which says: $(head -c 200 "$w/$which-gs.log" | tr '\n' '|') $rep"
  done
  for r in poppler gs; do
    local a=$w/sub-$r.pgm b=$w/whole-$r.pgm
    [ "$r" = poppler ] && a=$w/sub-poppler.pgm b=$w/whole-poppler.pgm
    if [ ! -s "$a" ] || [ ! -s "$b" ]; then
      problem "$r rendered no page $rep"
    elif ! cmp -s "$a" "$b"; then
      problem "$r renders the subset's page differently from the whole font's (trailer $trailer) $rep"
    fi
  done
  # The README's program, on fonts that show the text.
  if "$PY" -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1]))[0]["glyphs"]["characters"].get("U+0061") else 1)' "$w/r.json"; then
    if ! out=$("$PY" "$WORK/onepage.py" "$w/r.json" "$w/sub.bin" "$TEXT" "$w/readme.pdf" 2>&1); then
      problem "the README's program: $(tr '\n' '|' <<<"$out" | cut -c1-300) $rep"
    else
      out=$(qpdf --check "$w/readme.pdf" 2>&1) && grep -q "No syntax or stream encoding errors found" <<<"$out" &&
        ! grep -q WARNING <<<"$out" || problem "qpdf --check on the README's PDF: $(tr '\n' '|' <<<"$out" | cut -c1-300) $rep"
      row=$(pdffonts "$w/readme.pdf" 2>&1 | sed -n 3p | awk '{print $1, $2, $3, $5, $6}')
      [ "$row" = "$tagged Type 1 yes yes" ] || problem "pdffonts on the README's PDF: \"$row\" $rep"
    fi
  fi
  if [ -s "$w/sub-poppler.pgm" ] && [ -s "$w/sub-gs.pgm" ]; then
    local pixels=$((612 * 100)) pi gi
    pi=$(ink "$w/sub-poppler.pgm" "$pixels")
    gi=$(ink "$w/sub-gs.pgm" "$pixels")
    if [ "$pi" -lt 50 ] || [ "$gi" -lt 50 ] || [ "$pi" -gt $((gi * 2)) ] || [ "$gi" -gt $((pi * 2)) ]; then
      problem "ink: pdftoppm $pi, Ghostscript $gi pixels $rep"
    fi
  fi
  case_end "$results"
}

job() {
  local kind=${1%%:*} path=${1#*:} base
  base=$(basename "$path")
  base=${base%.*}
  local results=$WORK/results/$kind-$base
  if [ "$kind" = lm ]; then
    check_font "lm/$base.pfb" "$path" "$path" "$results" "$WORK/lm-$base"
  else
    check_font "urw/$base.t1" "$path" "$(urw_pfb_of "$path")" "$results" "$WORK/urw-$base"
  fi
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "$WORK/$kind-$base" "$WORK/urw-$base"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools gs qpdf pdffonts pdftoppm cmp cksum awk xargs
require_fonts
find_glyphcut
MAKE_TEST_PDF=${GLYPHCUT_MAKE_TEST_PDF:-$(dirname "$GLYPHCUT")/tests/make_test_pdf}
[ -x "$MAKE_TEST_PDF" ] || skip "no make_test_pdf (set GLYPHCUT_MAKE_TEST_PDF=path of the built test program)"
export MAKE_TEST_PDF
start_work
# The program of the README's section on PDF, as the README gives it.
"$PY" - "${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}/README.md" "$WORK/onepage.py" <<'PYTHON' ||
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("## From a font and a line of text to a PDF"):]
m = re.search(r"```python\n(.*?)```", section, re.S)
open(sys.argv[2], "w", encoding="utf-8").write(m.group(1))
PYTHON
  { echo "FAIL: no Python program in the README's section on PDF"; exit 1; }

run_font_jobs "${BASH_SOURCE[0]}" pdf 1 1
