#!/usr/bin/env bash
# Whole-font rewriting on every installed Latin Modern and URW font, in every
# form at hand (Latin Modern .pfb, URW .t1 and .pfb, and the PFA that t1ascii
# makes of each .pfb).  Each input is written as PFA and as PFB, and both
# are taken round again (PFA -> PFB, PFB -> PFA).  For each output:
#   - the round trips give back the same bytes, and every form of one font
#     gives the same output;
#   - t1disasm shows what it shows for the input (for the two .t1 fonts that
#     t1utils misreads: what it shows for their .pfb form);
#   - our own reader finds the same clear part and decrypted private part,
#     hexadecimal lines of 64 upper-case digits or well-formed PFB segments,
#     four lead bytes that are three capitals and "!", an encrypted part
#     whose first byte is not white space and whose first four bytes are not
#     all hex digits, the 8 lines of zeros and "cleartomark", and after it
#     the text the font had after its own cleartomark ("{restore}if");
#   - Ghostscript has the same CharStrings keys and draws six glyphs
#     (accented ones among them) byte for byte as from the original, at 72,
#     100 and 150 dpi.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# same_disasm REF OUT: t1disasm of OUT equals the text in REF.
same_disasm() {
  local ref=$1 out=$2 d
  if ! t1disasm "$out" >"$out.dis" 2>"$out.dis.err"; then
    echo "t1disasm fails on it: $(head -c 200 "$out.dis.err")"
    return 1
  fi
  if ! cmp -s "$ref" "$out.dis"; then
    d=$(diff "$ref" "$out.dis" | head -4 | tr '\n' '|' | cut -c1-300)
    echo "t1disasm differs from the input's: $d"
    return 1
  fi
}

job() {
  local kind=${1%%:*} path=${1#*:} base pfb
  base=$(basename "$path")
  base=${base%.*}
  local w=$WORK/$kind-$base results=$WORK/results/$kind-$base
  mkdir -p "$w"
  local -a inputs labels originals
  if [ "$kind" = lm ]; then
    t1ascii "$path" >"$w/$base.pfa"
    inputs=("$path" "$w/$base.pfa")
    labels=("lm/$base.pfb" "lm/$base.pfa(t1ascii)")
    originals=("$path" "$path")
  else
    pfb=$(urw_pfb_of "$path")
    t1ascii "$pfb" >"$w/$base.pfa"
    inputs=("$path" "$pfb" "$w/$base.pfa")
    labels=("urw/$base.t1" "urw/$base.pfb" "urw/$base.pfa(t1ascii)")
    originals=("$path" "$pfb" "$pfb")
  fi

  # What every output is held against: the font's name, the glyphs to draw,
  # and each original's drawing.
  local info fontname glyphs msg i
  local -A ref_render=() ref_error=() rendered=()
  if ! info=$("$PY" "$T1CHECK" info "$path" 2>&1); then
    for i in "${!inputs[@]}"; do
      echo "FAIL ${labels[$i]}: reading the original: $(tr '\n' ' ' <<<"$info")" >>"$results"
    done
    return 0
  fi
  fontname=$(sed -n 1p <<<"$info")
  glyphs=$(sed -n 2p <<<"$info")
  for i in "${!inputs[@]}"; do
    local o=${originals[$i]}
    [ -n "${ref_render[$o]:-}" ] && continue
    ref_render[$o]=$w/ref$i.pgm
    msg=$(render "$o" "$fontname" "$glyphs" "$w/ref$i.pgm") || ref_error[$o]="original: $msg"
  done

  local first_a=""
  for i in "${!inputs[@]}"; do
    local x=${inputs[$i]} d=$w/out$i ref_dis
    case_begin "${labels[$i]}"
    mkdir -p "$d"
    if [ -n "${ref_error[${originals[$i]}]:-}" ]; then
      problem "${ref_error[${originals[$i]}]}"
      case_end "$results"
      continue
    fi
    local ok=1
    run_glyphcut "to PFA" -o "$d/A.pfa" "$x" || ok=0
    run_glyphcut "to PFB" -b "$d/B.pfb" "$x" || ok=0
    if [ $ok = 1 ]; then
      run_glyphcut "PFA output to PFB" -b "$d/AB.pfb" "$d/A.pfa" || ok=0
      run_glyphcut "PFB output to PFA" -o "$d/BA.pfa" "$d/B.pfb" || ok=0
    fi
    if [ $ok = 0 ]; then
      case_end "$results"
      continue
    fi
    local outs=("$d/A.pfa" "$d/B.pfb")
    if ! cmp -s "$d/AB.pfb" "$d/B.pfb"; then
      problem "PFA output taken to PFB differs from the direct PFB output" \
        "[repro: $(repro -o A.pfa "$x"); glyphcut -b AB.pfb A.pfa; $(repro -b B.pfb "$x"); cmp AB.pfb B.pfb]"
      outs+=("$d/AB.pfb")
    fi
    if ! cmp -s "$d/BA.pfa" "$d/A.pfa"; then
      problem "PFB output taken to PFA differs from the direct PFA output" \
        "[repro: $(repro -b B.pfb "$x"); glyphcut -o BA.pfa B.pfb; $(repro -o A.pfa "$x"); cmp BA.pfa A.pfa]"
      outs+=("$d/BA.pfa")
    fi
    if [ -z "$first_a" ]; then
      first_a=$d/A.pfa
    elif ! cmp -s "$first_a" "$d/A.pfa"; then
      problem "PFA output differs from the one made from ${labels[0]}" \
        "[repro: $(repro -o 1.pfa "${inputs[0]}"); $(repro -o 2.pfa "$x"); cmp 1.pfa 2.pfa]"
    fi

    # t1disasm's view.
    if [[ $x == *.t1 && $T1UTILS_MISREADS == *" $base "* ]]; then
      ref_dis=$w/ref-pfb.dis
      t1disasm "$(urw_pfb_of "$x")" >"$ref_dis"
    else
      ref_dis=$w/ref$i.dis
      t1disasm "$x" >"$ref_dis"
    fi
    local out
    for out in "${outs[@]}"; do
      msg=$(same_disasm "$ref_dis" "$out") ||
        problem "$(basename "$out"): $msg [repro: $(repro_out "$(basename "$out")" "$x"); t1disasm $(basename "$out")]"
    done

    # Our own reader's view: layout, lead bytes, clear and private parts.
    if ! msg=$("$PY" "$T1CHECK" whole "$x" "${outs[@]}" 2>&1); then
      while IFS= read -r line; do
        problem "${line#"$d/"} [repro: $(repro -o A.pfa "$x") / $(repro -b B.pfb "$x")]"
      done <<<"$msg"
    fi
    if [ "$kind" = lm ]; then
      printf 'cleartomark\n{restore}if\n' >"$d/lm-end"
      for out in "$d/A.pfa" "$d/B.pfb"; do
        local skip=0
        [[ $out == *.pfb ]] && skip=2
        if ! tail -c $((24 + skip)) "$out" | head -c 24 | cmp -s - "$d/lm-end"; then
          problem "$(basename "$out"): does not end with \"cleartomark\\n{restore}if\\n\"" \
            "[repro: $(repro_out "$(basename "$out")" "$x")]"
        fi
      done
    fi

    # Ghostscript's view, once per distinct output file.
    local ref=${ref_render[${originals[$i]}]} sum
    for out in "${outs[@]}"; do
      sum=$(sha256sum <"$out")
      if [ -z "${rendered[$sum]+set}" ]; then
        rendered[$sum]=""
        if ! msg=$(render "$out" "$fontname" "$glyphs" "$out.pgm"); then
          rendered[$sum]=$msg
        elif ! cmp -s "$ref.keys" "$out.pgm.keys"; then
          rendered[$sum]="CharStrings keys differ from the original's: $(diff "$ref.keys" "$out.pgm.keys" | grep '^[<>]' | head -5 | tr '\n' ' ')"
        elif ! cmp -s "$ref" "$out.pgm"; then
          rendered[$sum]="Ghostscript draws some of /${glyphs// / /} differently from the original at 72/100/150 dpi"
        fi
      fi
      if [ -n "${rendered[$sum]}" ]; then
        problem "$(basename "$out"): ${rendered[$sum]} [repro: $(repro_out "$(basename "$out")" "$x")]"
      fi
    done
    case_end "$results"
  done
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "$w"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools t1ascii t1disasm gs sha256sum cmp xargs
require_fonts
find_glyphcut
start_work

run_font_jobs "${BASH_SOURCE[0]}" whole_font 2 3
