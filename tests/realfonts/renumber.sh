#!/usr/bin/env bash
# Subsets with --renumber-subrs of every installed Type 1 font (lmodern,
# fonts-urw-base35 in its .t1 form, and the fonts of other writers in
# ../shared/fonts/foreign), one job per font.  Each font is subset to a few
# glyphs (a spread of its glyphs, and glyphs built with seac or that replace
# hints or use flex where it has them; renumber_check.py pick) in the three
# output forms (-o, -b, -x0 -o), with and without --renumber-subrs, and:
#   - the renumbered run says what the plain run says (exit status and
#     messages), but for the line that says why a font was not renumbered;
#     a font that is not renumbered is written byte for byte as without the
#     option (counted as a NOTE);
#   - Ghostscript draws every chosen glyph byte for byte as from the original
#     at 72 and 150 dpi, and the first three at 600 dpi (in the PFA form;
#     the other forms hold the same charstrings);
#   - the PFA and PFB outputs decompile with t1disasm and bring no t1lint
#     complaint that the original does not have;
#   - the Subrs array has no gap past the conventional entries 0 to 2, and
#     every kept glyph with its subroutine
#     calls expanded is the original's program but for the numbers that name
#     subroutines; fontTools' pen draws each kept glyph as from the original
#     (PFA and PFB; renumber_check.py check).
# Files that are not Type 1 fonts and fonts Ghostscript does not load are
# left to foreign.sh.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

RENUMBER_CHECK=$REALFONTS_DIR/renumber_check.py
# The jobs get the folder resolved by the main process.
FOREIGN_DIR=${RENUMBER_FOREIGN_DIR:-${GLYPHCUT_FOREIGN_FONTS:-${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}/../shared/fonts/foreign}}
# Messages the plain run gives too; the renumbered one adds at most this.
NOT_RENUMBERED="^\? Glyphcut: Subrs of '.*' not renumbered: "

# same_pages REF OUT FIRST LAST: the pages REF.FIRST... and OUT.FIRST...
# to LAST agree.
same_pages() {
  local ref=$1 out=$2 first=$3 last=$4 k
  for ((k = first; k <= last; k++)); do
    cmp -s -- "$ref.$k" "$out.$k" || return 1
  done
}

words() { wc -w <<<"$1" | tr -d ' '; }

job() {
  local path=$1 label base w
  base=$(basename "$path")
  label=$base
  [[ $path != "$FOREIGN_DIR"/* ]] || label=foreign/$base
  w=$WORK/$base
  local results=$WORK/results/$base
  mkdir -p "$w"
  # The glyphs to judge, and the original drawn: the glyph names as read by
  # renumber_check.py, else as Ghostscript sees them.
  local pick list="" draw="" msg=""
  pick=$("$PY" "$RENUMBER_CHECK" pick - "$path")
  { read -r list; read -r draw; } <<<"$pick" || true
  if [ -z "$list" ] || ! probe "$path" "$draw" "$w/ref" "72 150" "600 3" >/dev/null; then
    if ! msg=$(probe "$path" "" "$w/ref"); then
      echo "SKIP $label: Ghostscript does not load it (judged by foreign.sh): $msg" >>"$results"
      finish_job "$results" "$w"
      return
    fi
    pick=$("$PY" "$RENUMBER_CHECK" pick "$w/ref.keys" "$path")
    { read -r list; read -r draw; } <<<"$pick" || true
    msg=$(probe "$path" "$draw" "$w/ref" "72 150" "600 3") || msg="the original does not draw: $msg"
  fi
  if [ "$(sed -n 's/^TYPE //p' "$w/ref.log")" != 1 ]; then
    echo "SKIP $label: Ghostscript does not load it as a Type 1 font" >>"$results"
    finish_job "$results" "$w"
    return
  fi
  local ref_problem=$msg n
  n=$(words "$draw")
  local low=$((2 * n)) high=$((n < 3 ? n : 3))
  # t1utils misreads two of the .t1 files: their PFB form stands in.
  local lint_font=$path
  [[ $T1UTILS_MISREADS != *" $(basename "$path" .t1) "* ]] || lint_font=$(urw_pfb_of "$path")
  local lint_ref
  lint_ref=$(t1lint_messages "$lint_font")
  local form ext out plain rc prc
  local -a checks=()
  local -A repros=()
  for form in hex pfb clear; do
    case $form in hex) ext=pfa ;; pfb) ext=pfb ;; clear) ext=ps ;; esac
    out=$w/renumbered-$form.$ext
    plain=$w/plain-$form.$ext
    local -a forms=()
    [ "$form" = clear ] && forms+=(-x0)
    if [ "$form" = pfb ]; then forms+=(-b); else forms+=(-o); fi
    case_begin "$label $form"
    local -a args=(--renumber-subrs "-n$list" "${forms[@]}" "$out" "$path")
    local rep="[repro: $(repro "${args[@]}")]"
    rc=0
    prc=0
    timeout 300 "$GLYPHCUT" "${args[@]}" 2>"$out.err" </dev/null || rc=$?
    timeout 300 "$GLYPHCUT" "-n$list" "${forms[@]}" "$plain" "$path" 2>"$plain.err" </dev/null || prc=$?
    [ "$rc" -eq "$prc" ] || problem "exit status $rc, without --renumber-subrs $prc $rep"
    if ! cmp -s <(grep -Ev "$NOT_RENUMBERED" "$out.err") "$plain.err"; then
      problem "messages other than without --renumber-subrs: $(diff <(grep -Ev "$NOT_RENUMBERED" "$out.err") "$plain.err" | head -c 300 | tr '\n' '|') $rep"
    fi
    local why
    why=$(grep -E "$NOT_RENUMBERED" "$out.err" || true)
    if [ -n "$why" ]; then
      echo "NOTE $label: ${why#*not renumbered: }" >>"$results"
      cmp -s -- "$out" "$plain" || problem "not renumbered, yet not written as without the option $rep"
    fi
    if [ -n "$ref_problem" ]; then
      problem "$ref_problem"
    elif [ "$rc" -ne 0 ]; then
      :
    elif [ ! -s "$out" ]; then
      problem "exit status 0 and nothing written $rep"
    elif ! msg=$(probe "$out" "$draw" "$out.gs" "72 150" "$([ "$form" = hex ] && echo "600 3")"); then
      problem "Ghostscript rejects the output: $msg $rep"
    else
      same_pages "$w/ref" "$out.gs" 1 "$low" ||
        problem "Ghostscript draws a glyph otherwise at 72 or 150 dpi $rep"
      if [ "$form" = hex ]; then
        same_pages "$w/ref" "$out.gs" $((low + 1)) $((low + high)) ||
          problem "Ghostscript draws a glyph otherwise at 600 dpi $rep"
      fi
      if [ "$form" != clear ]; then
        if ! t1disasm "$out" >"$out.dis" 2>"$out.dis.err" || [ -s "$out.dis.err" ]; then
          problem "t1disasm: $(head -c 200 "$out.dis.err" | tr '\n' '|') $rep"
        fi
        local lint_new
        lint_new=$(LC_ALL=C comm -13 <(printf '%s\n' "$lint_ref") <(t1lint_messages "$out"))
        [ -z "$lint_new" ] || problem "new t1lint complaints: $(head -c 300 <<<"$lint_new" | tr '\n' '|') $rep"
      fi
      # A font not renumbered is the plain subset, which the other suites
      # judge.
      if [ -z "$why" ]; then
        checks+=("$form:$out")
        repros[$form]=$rep
      fi
    fi
    case_end "$results"
  done
  # The outputs that Ghostscript drew, judged by the program checks in one
  # run (the original is read once).
  if [ ${#checks[@]} -gt 0 ]; then
    local check line f
    check=$("$PY" "$RENUMBER_CHECK" check "$path" "$list" "${checks[@]}" | tr -d '\000' || true)
    for f in hex pfb clear; do
      case_begin "$label $f programs"
      while IFS= read -r line; do
        case $line in
          "$f: "*) problem "${line#"$f: "} ${repros[$f]:-}" ;;
        esac
      done <<<"$check"
      [[ " ${checks[*]} " == *" $f:"* ]] && case_end "$results"
    done
    while IFS= read -r line; do
      [[ $line != NOTE* ]] || echo "NOTE $label: ${line#NOTE }" >>"$results"
    done <<<"$check"
  fi
  finish_job "$results" "$w"
}

finish_job() {
  echo "JOB done" >>"$1"
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "$2"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools gs cmp timeout xargs t1disasm t1lint
find_glyphcut
require_fonts
start_work

jobs=()
while IFS= read -r f; do
  only_selected "$f" && jobs+=("$f")
done < <(lm_fonts; urw_t1_fonts)
if [ -d "$FOREIGN_DIR" ]; then
  FOREIGN_DIR=$(cd "$FOREIGN_DIR" && pwd)
  while IFS= read -r -d '' f; do
    only_selected "$f" && jobs+=("$f")
  done < <(find "$FOREIGN_DIR" -maxdepth 1 -type f ! -name '*.md' -print0 | LC_ALL=C sort -z)
else
  echo "NOTE: the fonts of other writers are missing ($FOREIGN_DIR): only the installed packages are judged"
fi
[ ${#jobs[@]} -gt 0 ] || skip "GLYPHCUT_REALFONTS_ONLY matches no font"
# GLYPHCUT_RENUMBER_EVERY=N judges every Nth font only: the sanitizer build
# runs this suite for memory faults on real fonts, which a spread of them
# finds as well as all, while the plain build judges every font.
every=${GLYPHCUT_RENUMBER_EVERY:-1}
if [ "$every" -gt 1 ]; then
  picked=()
  for ((i = 0; i < ${#jobs[@]}; i += every)); do picked+=("${jobs[i]}"); done
  echo "NOTE: one font in ${every} only (GLYPHCUT_RENUMBER_EVERY): ${#picked[@]} of ${#jobs[@]}"
  jobs=("${picked[@]}")
fi
export RENUMBER_FOREIGN_DIR=$FOREIGN_DIR
run_jobs "${BASH_SOURCE[0]}" "${jobs[@]}"
summarise_jobs renumber "${#jobs[@]}"
