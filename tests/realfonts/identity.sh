#!/usr/bin/env bash
# Subset identity on the fonts that claim one: every font of other writers
# (../shared/fonts/foreign) and a few Latin Modern fonts that define
# /UniqueID or /XUID or name themselves in code (a "FontDirectory/X known"
# preamble, "/X findfont"), subset with --subset-tag and with --pdf:
#   - the run exits 0;
#   - our reader (identity.py) finds the tagged FontName, no /UniqueID or
#     /XUID definition, the font's name changed on every line of code that
#     named it, and the code that tests UniqueID or XUID as it was;
#   - Ghostscript loads the subset as TAG+Name and draws its glyphs byte for
#     byte as from the original.
# Fonts that claim nothing, and fonts Ghostscript does not load, are skipped
# with their reason.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

IDENTITY=$REALFONTS_DIR/identity.py
FOREIGN_DIR=${GLYPHCUT_FOREIGN_FONTS:-${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}/../shared/fonts/foreign}

check_font() {
  local label=$1 font=$2 results=$3 w=$4 msg list draw name tag
  mkdir -p "$w"
  local rc=0
  "$PY" "$IDENTITY" claims "$font" >/dev/null 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    [ "$rc" -eq 3 ] || echo "SKIP $label: our reader does not read it" >>"$results"
    return
  fi
  if ! msg=$(probe "$font" "" "$w/ref"); then
    echo "SKIP $label: Ghostscript does not load it: $msg" >>"$results"
    return
  fi
  if [ "$(sed -n 's/^TYPE //p' "$w/ref.log")" != 1 ]; then
    echo "SKIP $label: Ghostscript loads it as another font type" >>"$results"
    return
  fi
  list=$("$PY" "$IDENTITY" pick "$w/ref.keys" | sed -n 1p)
  draw=$("$PY" "$IDENTITY" pick "$w/ref.keys" | sed -n 2p)
  if ! msg=$(probe "$font" "$draw" "$w/ref"); then
    echo "SKIP $label: Ghostscript does not draw it: $msg" >>"$results"
    return
  fi
  name=$(sed -n 's/^NAME //p' "$w/ref.log" | xxd -r -p)
  local mode
  for mode in tag pdf; do
    case_begin "$label $mode"
    local -a args=(--subset-tag=QWERTY)
    [ "$mode" = pdf ] && args=(--pdf --subset-tag=QWERTY)
    args+=("-n$list" -o "$w/$mode.out" "$font")
    local rep
    rep="[repro: $(repro "${args[@]}")]"
    rc=0
    timeout 300 "$GLYPHCUT" "${args[@]}" 2>"$w/$mode.err" </dev/null || rc=$?
    if [ "$rc" -ne 0 ]; then
      problem "exit status $rc: $(head -c 300 "$w/$mode.err" | tr '\n' '|') $rep"
      case_end "$results"
      continue
    fi
    tag="QWERTY+${name#[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]+}"
    if ! msg=$("$PY" "$IDENTITY" check "$font" "$w/$mode.out" "$tag" 2>&1); then
      while IFS= read -r line; do problem "$line $rep"; done <<<"$msg"
    fi
    if ! msg=$(probe "$w/$mode.out" "$draw" "$w/$mode.gs"); then
      problem "Ghostscript does not load the subset: $msg $rep"
    else
      [ "$(sed -n 's/^NAME //p' "$w/$mode.gs.log" | xxd -r -p)" = "$tag" ] ||
        problem "Ghostscript loads it as $(sed -n 's/^NAME //p' "$w/$mode.gs.log" | xxd -r -p), not $tag $rep"
      local page n=0
      for page in "$w"/ref.[0-9]*; do
        n=$((n + 1))
        cmp -s "$page" "$w/$mode.gs.${page##*.}" || { problem "Ghostscript draws page ${page##*.} differently $rep"; break; }
      done
      [ "$n" -gt 0 ] || problem "no page drawn $rep"
    fi
    case_end "$results"
  done
}

job() {
  local path=$1 base
  base=$(basename "$path")
  local results=$WORK/results/$base
  check_font "$(basename "$(dirname "$path")")/$base" "$path" "$results" "$WORK/$base"
  echo "JOB done" >>"$results"
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "${WORK:?}/$base"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools gs cmp timeout xxd xargs
find_glyphcut
start_work

jobs=()
if [ -d "$FOREIGN_DIR" ]; then
  while IFS= read -r -d '' f; do
    only_selected "$f" || continue
    jobs+=("$f")
  done < <(find "$(cd "$FOREIGN_DIR" && pwd)" -maxdepth 1 -type f ! -name '*.md' -print0 | LC_ALL=C sort -z)
else
  echo "SKIP: the fonts of other writers are missing ($FOREIGN_DIR)"
fi
while IFS= read -r f; do
  only_selected "$f" || continue
  case $(basename "$f") in lmr10.pfb | lmbx12.pfb | lmss10.pfb | lmtt10.pfb | lmmi10.pfb | lmsy10.pfb) jobs+=("$f") ;; esac
done < <(lm_fonts)
[ ${#jobs[@]} -gt 0 ] || skip "no fonts to judge (or GLYPHCUT_REALFONTS_ONLY matches none)"
run_jobs "${BASH_SOURCE[0]}" "${jobs[@]}"
summarise_jobs identity "${#jobs[@]}"
