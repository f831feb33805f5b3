#!/usr/bin/env bash
# Fonts written at test time by other writers, from a few installed fonts
# (Latin Modern and URW, taken from their packages' file lists):
#   - FontForge (its Python module): PFB and PFA;
#   - AFDKO's tx: "tx -t1" (PFA, a blank after "currentfile eexec", the
#     dictionary size on the line after "/CharStrings") and "tx -t1 -pfb";
#   - fontTools' t1Lib: PFB, PFA with hexadecimal eexec part, PFA with the
#     eexec part in binary;
#   - t1utils (t1disasm, t1asm) with glyphs renamed to names that hold bytes
#     a shell or PostScript program text takes specially (A!b, A"c, A$e,
#     A'g, A\k, A`l, A|m, A$PATH, ...), and (apart, "latin1-names") to
#     names with bytes above 127, which PostScript takes as name bytes too;
#   - the form a font takes inside a PDF file, made here from the PFB: the
#     clear part, the eexec part in binary with no PFB markers, then the
#     trailer; and the same without the trailer.
# Each written font is judged as the fonts of foreign.sh are (judge.bash):
# subset with a few glyph sets in the three output forms and rewritten
# whole, and drawn by Ghostscript against the written font.  A writer that
# is not installed is skipped with the reason.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"
. "$REALFONTS_DIR/judge.bash"

# The fonts written from, by package, as file names in the package's list.
LM_SOURCES="lmr10.pfb lmbxi10.pfb"
URW_SOURCES="NimbusSans-Regular.t1 P052-Italic.pfb"
WRITERS="fontforge-pfb fontforge-pfa tx-pfa tx-pfb t1lib-pfb t1lib-pfa-hex t1lib-pfa-binary odd-names latin1-names pdf pdf-no-trailer"

# writer_missing WRITER: the reason WRITER cannot run here, or nothing.
writer_missing() {
  case $1 in
    fontforge-*) "$PY" -c 'import fontforge' 2>/dev/null || echo "the fontforge Python module is not installed for $PY (python3-fontforge)" ;;
    tx-*) afdko tx -v >/dev/null 2>&1 || echo "AFDKO's tx does not run (afdko)" ;;
    t1lib-*) "$PY" -c 'from fontTools import t1Lib' 2>/dev/null || echo "fontTools is not installed for $PY" ;;
    odd-names | latin1-names) command -v t1asm >/dev/null && command -v t1disasm >/dev/null || echo "t1utils is not installed" ;;
    pdf*) ;;
  esac
}

# pfb_of SOURCE OUT: the source font as PFB (t1binary for the .t1 form).
pfb_of() {
  case $1 in
    *.pfb) cp -- "$1" "$2" ;;
    *) t1binary "$1" "$2" ;;
  esac
}

# write_font WRITER SOURCE OUT: OUT is SOURCE as WRITER writes it.
write_font() {
  local writer=$1 src=$2 out=$3
  case $writer in
    fontforge-*)
      "$PY" - "$src" "$out" <<'EOF'
import sys
import fontforge
font = fontforge.open(sys.argv[1])
font.generate(sys.argv[2])
EOF
      ;;
    tx-pfa) afdko tx -t1 "$src" "$out" ;;
    tx-pfb) afdko tx -t1 -pfb "$src" "$out" ;;
    t1lib-*)
      "$PY" - "$src" "$out" "${writer#t1lib-}" <<'EOF'
import sys
from fontTools import t1Lib
# Read and written as t1Lib holds the font's parts (parse() would
# leave the eexec part decrypted in what saveAs writes).
font = t1Lib.T1Font(sys.argv[1])
kind = sys.argv[3]
if kind == "pfb":
    font.saveAs(sys.argv[2], "PFB")
else:
    font.saveAs(sys.argv[2], "OTHER", dohex=(kind == "pfa-hex"))
EOF
      ;;
    odd-names | latin1-names)
      pfb_of "$src" "$out.in.pfb"
      t1disasm "$out.in.pfb" "$out.dis"
      "$PY" - "$out.dis" "$writer" <<'EOF'
import re
import sys
text = open(sys.argv[1], "rb").read()
if sys.argv[2] == "odd-names":
    odd = [b"A!b", b'A"c', b"A#d", b"A$e", b"A&f", b"A'g", b"A*h", b"A;i", b"A?j",
           b"A\\k", b"A`l", b"A|m", b"A~n", b"A$PATH", b"A'$HOME'"]
else:
    odd = [b"A\xe9o", b"B\xffz"]
# Only glyphs are renamed: the entries after "/CharStrings".
head, sep, glyphs_text = text.partition(b"/CharStrings")
glyphs = re.findall(rb"^/([A-Za-z]+) \{", glyphs_text, flags=re.M)[:len(odd)]
for old, new in zip(glyphs, odd):
    glyphs_text = re.sub(rb"^/" + old + rb" \{", lambda m: b"/" + new + b" {", glyphs_text, count=1, flags=re.M)
open(sys.argv[1], "wb").write(head + sep + glyphs_text)
EOF
      t1asm -b "$out.dis" "$out"
      rm -f -- "$out.in.pfb" "$out.dis"
      ;;
    pdf | pdf-no-trailer)
      pfb_of "$src" "$out.pfb"
      "$PY" - "$out.pfb" "$out" "$writer" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
parts, pos = {1: b"", 2: b"", 3: b""}, 0
seen = []
while pos < len(data) and data[pos + 1] != 3:
    kind = data[pos + 1]
    size = int.from_bytes(data[pos + 2:pos + 6], "little")
    seen.append(kind)
    # The first text segment is the clear part, binary segments the eexec
    # part, a text segment after them the trailer.
    part = 3 if kind == 1 and 2 in seen[:-1] else kind
    parts[part] += data[pos + 6:pos + 6 + size]
    pos += 6 + size
out = parts[1] + parts[2]
if sys.argv[3] == "pdf":
    out += parts[3]
open(sys.argv[2], "wb").write(out)
EOF
      rm -f -- "$out.pfb"
      ;;
  esac
}

job() {
  local writer=${1%%:*} src=${1#*:} base ext
  base=$(basename "$src")
  base=${base%.*}
  case $writer in
    *-pfb | *-names) ext=pfb ;; pdf*) ext=bin ;; *) ext=pfa ;;
  esac
  local name=$writer-$base
  local results=$WORK/results/$name w=$WORK/$name
  mkdir -p "$w"
  local font=$w/$base.$ext
  if ! write_font "$writer" "$src" "$font" >"$w/write.log" 2>&1 || [ ! -s "$font" ]; then
    echo "FAIL $writer/$base: the writer failed on $(basename "$src"): $(head -c 300 "$w/write.log" | tr '\n' '|')" >>"$results"
  else
    judge_font "$writer/$base" "$font" "$results" "$w/judge"
  fi
  echo "JOB done" >>"$results"
  [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ] || rm -rf -- "$w"
}

if [ "${1:-}" = --job ]; then
  job "$2"
  exit 0
fi

require_tools gs cmp timeout xargs t1binary t1disasm t1asm
find_glyphcut
require_fonts
start_work

sources=()
for f in $LM_SOURCES; do
  p=$(lm_fonts | grep -m1 "/$f\$" || true)
  [ -n "$p" ] || skip "$f is not in the lmodern package's list"
  sources+=("$p")
done
for f in $URW_SOURCES; do
  p=$( (urw_t1_fonts; urw_t1_fonts | while IFS= read -r t; do urw_pfb_of "$t"; done) | grep -m1 "/$f\$" || true)
  [ -n "$p" ] || skip "$f is not in the fonts-urw-base35 package's list"
  sources+=("$p")
done

jobs=()
for writer in $WRITERS; do
  why=$(writer_missing "$writer")
  if [ -n "$why" ]; then
    echo "SKIP $writer: $why"
    continue
  fi
  for s in "${sources[@]}"; do
    only_selected "$s" || continue
    jobs+=("$writer:$s")
  done
done
[ ${#jobs[@]} -gt 0 ] || skip "no writer to run (or GLYPHCUT_REALFONTS_ONLY matches no font)"
run_jobs "${BASH_SOURCE[0]}" "${jobs[@]}"
summarise_jobs writers "${#jobs[@]}"
