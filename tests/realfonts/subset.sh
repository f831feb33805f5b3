#!/usr/bin/env bash
# Subsetting on every installed Latin Modern font (.pfb) and URW font (.t1
# and .pfb), in the three output forms: eexec part in hex (-o), private part
# in clear text (-x0 -o) and PFB (-b).  The glyph list names A, a, Aacute,
# eacute and /nonexistentglyph/ (and two glyphs of the font's own when it
# has fewer than two of those).  For each output:
#   - it holds exactly the glyphs it must: those named and present,
#     /.notdef, and the seac components they reach (our own reader decrypts
#     the charstrings to find them), with their charstrings unchanged, and
#     Ghostscript sees that same CharStrings key set;
#   - every subroutine those glyphs reach (callsubr, hint replacement) is
#     kept unchanged, the Subrs array ends at the last one used, and the
#     rest of the font is unchanged;
#   - the outer form is right: hex lines, PFB segments and trailer (with
#     the font's own text after cleartomark), or "mark %%" ...
#     "systemdict begin" ... "end cleartomark%%" for clear text;
#   - Ghostscript draws every kept glyph byte for byte as from the original
#     at 72, 100 and 150 dpi;
#   - t1lint reports nothing that it does not report on the original.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

FORMS="hex clear pfb"

# subset_args FORM LIST OUT FONT: glyphcut's arguments for that form.
subset_args() {
  case $1 in
    hex) printf '%s\0' "-n$2" -o "$3" "$4" ;;
    clear) printf '%s\0' -x0 "-n$2" -o "$3" "$4" ;;
    pfb) printf '%s\0' -b "$3" "-n$2" "$4" ;;
  esac
}

# check_font LABEL FONT RESULTS DIR: the three subsets of one font file.
check_font() {
  local label=$1 font=$2 results=$3 w=$4 info list keep fontname msg form
  mkdir -p "$w"
  if ! info=$("$PY" "$T1CHECK" info "$font" 2>&1); then
    for form in $FORMS; do
      echo "FAIL $label $form: reading the original: $(tr '\n' ' ' <<<"$info")" >>"$results"
    done
    return 0
  fi
  fontname=$(sed -n 1p <<<"$info")
  list=$(sed -n 3p <<<"$info")
  keep=$(sed -n 4p <<<"$info")
  local ref_error=""
  msg=$(render "$font" "$fontname" "$keep" "$w/ref.pgm") || ref_error="original: $msg"
  t1lint_messages "$font" >"$w/ref.lint"
  tr ' ' '\n' <<<"$keep" | LC_ALL=C sort -u >"$w/keep.keys"

  for form in $FORMS; do
    local out ext
    case $form in
      hex) ext=pfa ;; clear) ext="ps" ;; pfb) ext=pfb ;;
    esac
    out=$w/out-$form.$ext
    case_begin "$label $form"
    if [ -n "$ref_error" ]; then
      problem "$ref_error"
      case_end "$results"
      continue
    fi
    local -a args=()
    mapfile -d '' args < <(subset_args "$form" "$list" "$out" "$font")
    local rep
    rep="[repro: $(repro "${args[@]}")]"
    if ! run_glyphcut "subsetting" "${args[@]}"; then
      case_end "$results"
      continue
    fi

    # Outer form at a glance.
    local head
    head=$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')
    case $form in
      clear) [ "$head" = 6d61726b2025250a ] ||
        problem "clear-text output does not begin with \"mark %%\\n\" $rep" ;;
      pfb) [ "${head:0:4}" = 8001 ] || problem "PFB output does not begin with a text segment $rep" ;;
      hex) [ "${head:0:2}" != 80 ] || problem "-o output is PFB $rep" ;;
    esac

    # Our own reader: kept glyphs and subroutines, the rest unchanged.
    if ! msg=$("$PY" "$T1CHECK" subset "$font" "$list" "$out" 2>&1); then
      while IFS= read -r line; do
        problem "${line#"$w/"} $rep"
      done <<<"$msg"
    fi

    # Ghostscript: the key set and the drawings.
    if ! msg=$(render "$out" "$fontname" "$keep" "$out.pgm"); then
      problem "$msg $rep"
    else
      if ! cmp -s "$w/keep.keys" "$out.pgm.keys"; then
        problem "Ghostscript's CharStrings keys differ from the glyphs to keep:" \
          "$(diff "$w/keep.keys" "$out.pgm.keys" | grep '^[<>]' | head -8 | tr '\n' ' ') $rep"
      fi
      if ! cmp -s "$w/ref.pgm" "$out.pgm"; then
        problem "Ghostscript draws some of /${keep// / /} differently from the original at 72/100/150 dpi $rep"
      fi
    fi

    # t1lint: nothing new.
    t1lint_messages "$out" >"$out.lint"
    local new
    new=$(LC_ALL=C comm -13 "$w/ref.lint" "$out.lint" | head -5 | tr '\n' '|')
    [ -z "$new" ] || problem "t1lint reports what it does not report on the original: $new $rep; t1lint $(basename "$out")"
    case_end "$results"
  done
}

job() {
  local kind=${1%%:*} path=${1#*:} base
  base=$(basename "$path")
  base=${base%.*}
  local results=$WORK/results/$kind-$base
  if [ "$kind" = lm ]; then
    check_font "lm/$base.pfb" "$path" "$results" "$WORK/lm-$base"
  else
    check_font "urw/$base.t1" "$path" "$results" "$WORK/urw-$base-t1"
    check_font "urw/$base.pfb" "$(urw_pfb_of "$path")" "$results" "$WORK/urw-$base-pfb"
  fi
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "$WORK/$kind-$base" "$WORK/urw-$base-t1" "$WORK/urw-$base-pfb"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools t1lint gs cmp comm od xargs
require_fonts
find_glyphcut
start_work

run_font_jobs "${BASH_SOURCE[0]}" subset 3 6
