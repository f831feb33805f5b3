# Judging one font file of any writer (sourced by foreign.sh and
# writers.sh after common.bash).
#
# judge_font LABEL FONT RESULTS DIR: the font's cases, written into RESULTS.
#   - A file that is not a Type 1 font (neither a PFB segment header nor
#     "%!" after optional white space) must get "? Glyphcut: 'FONT' is not
#     a Type 1 font (KIND)" and exit status 1, with nothing written, both
#     for whole-font rewriting and for subsetting.
#   - A font that Ghostscript does not load (or loads as another font
#     type) is skipped, with Ghostscript's reason; the tool must still end
#     in order on it (judge_unloadable).
#   - Otherwise, for each glyph set of glyphsets.py's plan (the first
#     glyphs by name; a spread of the font's glyphs with two that it lacks;
#     the names with shell or PostScript special bytes, when there are
#     any) in each form (-o with the eexec part in hexadecimal, -b PFB,
#     -x0 clear text), and for the whole font rewritten as PFA and as PFB:
#       the run exits 0 and says nothing but the closing count, the
#       warnings the tool gives on odd but readable fonts (shown as NOTE
#       lines), and for the lacking glyphs exactly one
#       "? Glyphcut: Not in font '...': /name/name/" line;
#       every output, whatever the exit status, is loaded by Ghostscript
#       (a run that exits 0 after writing a font Ghostscript rejects is
#       named so), defines the same font name, has the outer form asked
#       for, keeps the glyphs asked for (and /.notdef) and nothing that is
#       not in the original (the whole font: the same keys), and
#       Ghostscript draws each kept glyph byte for byte as from the
#       original at 72, 100 and 150 dpi.

# Warnings of the tool that an odd but readable font may bring.
JUDGE_WARNINGS="^'?(Unexpected end of (CharStrings|Subrs): |While [0-9]+ (CharStrings|Subrs) yet not defined|No seac refered character )"

# judge_run LABEL_SUFFIX ABSENT OUT ARG...: runs the tool; problems of its
# exit status and messages go to the current case.  Sets JUDGE_RC.
judge_run() {
  local what=$1 absent=$2 out=$3 err rc=0 line notin=0 rep
  shift 3
  err=$out.err
  rm -f -- "$out"
  timeout 300 "$GLYPHCUT" "$@" 2>"$err" </dev/null || rc=$?
  JUDGE_RC=$rc
  rep="[repro: $(repro "$@")]"
  [ "$rc" -eq 0 ] || problem "$what: exit status $rc: $(grep -a -v '^Totaly' "$err" | head -c 300 | tr '\n' '|' | tr -c '[:print:]' '?') $rep"
  [ "$rc" -ne 0 ] || [ "$(tail -n 1 "$err")" = "Totaly 1 files are processed." ] ||
    problem "$what: the last message is not the count: $(tail -n 1 "$err" | head -c 200) $rep"
  while IFS= read -r line; do
    case $line in
      "Totaly 1 files are processed.") ;;
      "? Glyphcut: Not in font '"*"': "*)
        notin=$((notin + 1))
        if [ -z "$absent" ]; then
          problem "$what: glyphs reported missing that the font has: $line $rep"
        elif [ "${line##*\': }" != "$absent" ]; then
          problem "$what: \"$line\", not the glyphs $absent $rep"
        fi
        ;;
      *)
        if [ "$rc" -eq 0 ] && [[ $line =~ $JUDGE_WARNINGS ]]; then
          NOTES+=("$line")
        elif [ "$rc" -eq 0 ]; then
          problem "$what: message: $(head -c 200 <<<"$line" | tr -c "[:print:]" "?") $rep"
        fi
        ;;
    esac
  done <"$err"
  if [ "$rc" -eq 0 ] && [ -n "$absent" ] && [ "$notin" -ne 1 ]; then
    problem "$what: $notin \"Not in font\" lines for the lacking glyphs $absent $rep"
  fi
}

# judge_output WHAT FORM OUT REF MODE DRAW UNION REPRO: Ghostscript's view
# of one output against the original's (probe results REF.*, drawn with the
# glyphs UNION).
judge_output() {
  local what=$1 form=$2 out=$3 ref=$4 mode=$5 draw=$6 union=$7 rep=$8 msg
  if [ ! -s "$out" ]; then
    [ "$JUDGE_RC" -ne 0 ] || problem "$what: exit status 0 and no output written $rep"
    return
  fi
  if ! msg=$(probe "$out" "$draw" "$out.gs"); then
    if [ "$JUDGE_RC" -eq 0 ]; then
      problem "$what: exit status 0 after writing a font Ghostscript rejects: $msg $rep"
    else
      problem "$what: Ghostscript rejects the output: $msg $rep"
    fi
    return
  fi
  if ! msg=$("$PY" "$GLYPHSETS" judge "$form" "$out" "$out.gs" "$ref" "$mode" "$draw" "$union"); then
    while IFS= read -r line; do
      problem "$what: $line $rep"
    done <<<"$msg"
  fi
}

judge_not_type1() {
  local label=$1 font=$2 results=$3 w=$4 kind=$5 out line
  local expected="? Glyphcut: '$font' is not a Type 1 font ($kind)"
  local mode
  for mode in whole subset; do
    case_begin "$label not-Type-1 $mode"
    out=$w/out-$mode.pfa
    local -a args=(-o "$out" "$font")
    [ "$mode" = whole ] || args=("-n/A/a/" "${args[@]}")
    rm -f -- "$out"
    local rc=0
    timeout 300 "$GLYPHCUT" "${args[@]}" 2>"$out.err" </dev/null || rc=$?
    local rep="[repro: $(repro "${args[@]}")]"
    [ "$rc" -eq 1 ] || problem "exit status $rc, not 1 $rep"
    grep -Fqx -- "$expected" "$out.err" ||
      problem "no \"$expected\"; stderr: $(head -c 300 "$out.err" | tr '\n' '|' | tr -c '[:print:]' '?') $rep"
    [ ! -s "$out" ] || problem "$(wc -c <"$out") bytes written for it $rep"
    case_end "$results"
  done
}

# judge_unloadable LABEL FONT RESULTS DIR: a font that Ghostscript does not
# load cannot be judged by it, but the tool must still end in order on it:
# exit status 0 or 1, within the time limit, no sanitizer report.
judge_unloadable() {
  local label=$1 font=$2 results=$3 w=$4 mode rc out
  case_begin "$label ends in order"
  for mode in whole subset; do
    out=$w/unloadable-$mode.pfa
    local -a args=(-o "$out" "$font")
    [ "$mode" = whole ] || args=("-n/A/a/" "${args[@]}")
    rc=0
    timeout 300 "$GLYPHCUT" "${args[@]}" 2>"$out.err" </dev/null || rc=$?
    if [ "$rc" -gt 1 ] || grep -q 'Sanitizer' "$out.err"; then
      problem "exit status $rc: $(grep -a -v '^Totaly' "$out.err" | head -c 300 | tr '\n' '|' | tr -c '[:print:]' '?') [repro: $(repro "${args[@]}")]"
    fi
  done
  case_end "$results"
}

judge_font() {
  local label=$1 font=$2 results=$3 w=$4 kind msg type
  mkdir -p "$w"
  kind=$("$PY" "$GLYPHSETS" kind "$font")
  if [ "$kind" != type1 ]; then
    judge_not_type1 "$label" "$font" "$results" "$w" "$kind"
    return
  fi
  if ! msg=$(probe "$font" "" "$w/ref"); then
    echo "SKIP $label: Ghostscript does not load it: $msg" >>"$results"
    judge_unloadable "$label" "$font" "$results" "$w"
    return
  fi
  type=$(sed -n 's/^TYPE //p' "$w/ref.log")
  if [ "$type" != 1 ]; then
    echo "SKIP $label: Ghostscript loads it as FontType $type, not a Type 1 font" >>"$results"
    return
  fi
  "$PY" "$GLYPHSETS" plan "$w/ref.keys" >"$w/plan"
  local union
  union=$("$PY" "$GLYPHSETS" union "$w/plan")
  local ref_problem=""
  if ! msg=$(probe "$font" "$union" "$w/ref-drawn"); then
    ref_problem="the original does not draw: $msg"
  fi
  local -a sets=()
  mapfile -t sets <"$w/plan"
  local entry set nlist draw absent form mode out ext
  for entry in "${sets[@]}"; do
    IFS=$'\x1f' read -r set nlist draw absent <<<"$entry"
    mode=subset
    [ "$set" = whole ] && mode=whole
    local forms="hex pfb clear"
    [ "$mode" = whole ] && forms="hex pfb"
    for form in $forms; do
      case $form in hex) ext=pfa ;; pfb) ext=pfb ;; clear) ext=ps ;; esac
      out=$w/$set-$form.$ext
      local -a args=()
      [ "$form" = clear ] && args+=(-x0)
      [ -n "$nlist" ] && args+=("-n$nlist")
      if [ "$form" = pfb ]; then args+=(-b "$out"); else args+=(-o "$out"); fi
      args+=("$font")
      case_begin "$label $set $form"
      NOTES=()
      if [ -n "$ref_problem" ]; then
        problem "$ref_problem"
      else
        judge_run "glyphcut" "$absent" "$out" "${args[@]}"
        judge_output "output" "$form" "$out" "$w/ref-drawn" "$mode" "$draw" "$union" "[repro: $(repro "${args[@]}")]"
      fi
      local n
      for n in "${NOTES[@]}"; do
        echo "NOTE $label: $n" >>"$results"
      done
      case_end "$results"
    done
  done
}
