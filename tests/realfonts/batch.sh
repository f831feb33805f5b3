#!/usr/bin/env bash
# Font-list runs on the installed fonts.
#   - A document: a font map made by -z for two Latin Modern fonts that carry
#     the same explicit encoding vector, a search path that also finds a URW
#     font by its name with ".pfb", a list naming the three fonts (and one
#     missing font, which goes to the -u file), then a few lines of page code
#     copied with -c.  The output holds the vector once and both Latin Modern
#     fonts refer to it; Ghostscript draws the page (72 and 150 dpi, pgmraw)
#     byte for byte as it draws the same page code after the original fonts
#     (t1ascii of the PFB files); the text uses codes whose glyphs differ
#     from StandardEncoding, so a wrong vector shows.  Both in the clear-text form that lists get
#     by default and in the eexec form of -x2.
#   - The -z listing of every font that lmodern and fonts-urw-base35 put
#     in the Latin Modern, URW .t1 and URW X11 .pfb folders (other
#     packages' fonts there are left out; font names are read with a
#     reader that knows LF, CR LF and CR line ends), appended into one
#     map: each line pairs the font's own /FontName with its file, and a list with one line per font name, run
#     with that map and the three folders as search path, finds every font
#     again ("Process font" for each, no "Can't found").  The same with
#     absolute file names and an empty search-path entry.
#   - Peak memory stays flat over a long list of fonts with a shared vector.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

require_tools gs t1ascii
find_glyphcut
require_fonts
for f in "$LM_DIR/lmr10.pfb" "$LM_DIR/lmbx10.pfb" "$URW_PFB_DIR/NimbusRoman-Regular.pfb"; do
  [ -f "$f" ] || skip "$f is missing"
done
start_work
RESULTS=$WORK/results/batch
CASES=0
SEARCH="$LM_DIR;$URW_PFB_DIR"

# render PS OUT RES: the pages of PS at RES dpi into OUT (pgmraw).
render_page() {
  local ps=$1 out=$2 res=$3 log=$2.log rc=0
  gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pgmraw "-r$res" \
    -dDEVICEWIDTHPOINTS=300 -dDEVICEHEIGHTPOINTS=110 -dFIXEDMEDIA \
    -sOutputFile="$out" "$ps" >"$log" 2>&1 </dev/null || rc=$?
  if [ "$rc" -ne 0 ] || grep -q . "$log"; then
    echo "Ghostscript on $(basename "$ps") at $res dpi (status $rc): $(head -5 "$log" | tr '\n' '|')"
    return 1
  fi
}

# dark_pixels PGM: the number of pixels darker than mid-grey.
dark_pixels() {
  "$PY" - "$1" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
fields, i = [], 0
while len(fields) < 4:
    while data[i:i + 1].isspace():
        i += 1
    j = i
    while not data[j:j + 1].isspace():
        j += 1
    fields.append(data[i:j])
    i = j
print(sum(1 for b in data[i + 1:] if b < 128))
EOF
}

# ---- the document ----------------------------------------------------------------

cat >"$WORK/page.ps" <<'EOF'
% Page code: text in each listed font.
[/LMRoman10-Regular /LMRoman10-Bold /NimbusRoman-Regular] {
  dup FontDirectory exch known not { (FAIL: font not defined: ) print = flush } { pop } ifelse
} forall
/LMRoman10-Regular findfont 24 scalefont setfont
10 80 moveto (Hello Caf\351) show
/LMRoman10-Bold findfont 24 scalefont setfont
10 45 moveto (Bold W\374rds) show
/NimbusRoman-Regular findfont 24 scalefont setfont
10 10 moveto (Nimbus) show
showpage
EOF
printf '%s\n' 'LMRoman10-Regular/H/e/l/o/C/a/f/eacute/space/' 'Missing-Font/A/' \
  'LMRoman10-Bold/B/o/l/d/W/udieresis/r/s/space/' 'NimbusRoman-Regular/N/i/m/b/u/s/space/' >"$WORK/doc.lst"

{
  t1ascii "$LM_DIR/lmr10.pfb"
  t1ascii "$LM_DIR/lmbx10.pfb"
  t1ascii "$URW_PFB_DIR/NimbusRoman-Regular.pfb"
  cat "$WORK/page.ps"
} >"$WORK/ref.ps"
for res in 72 150; do
  msg=$(render_page "$WORK/ref.ps" "$WORK/ref-$res.pgm" "$res") || skip "the original fonts do not render: $msg"
done

case_begin "map by -z"
CASES=$((CASES + 1))
rc=0
(cd "$LM_DIR" && "$GLYPHCUT" "-z$WORK/lm.map" lmr10.pfb lmbx10.pfb) >"$WORK/z.out" 2>"$WORK/z.err" || rc=$?
[ "$rc" -eq 0 ] || problem "-z exit status $rc"
[ ! -s "$WORK/z.err" ] || problem "-z wrote to standard error: $(head -c 300 "$WORK/z.err")"
[ ! -s "$WORK/z.out" ] || problem "-z with an attached file wrote to standard output"
printf '/LMRoman10-Regular (lmr10.pfb) ;\n/LMRoman10-Bold (lmbx10.pfb) ;\n' | cmp -s - "$WORK/lm.map" ||
  problem "map: $(tr '\n' '|' <"$WORK/lm.map")"
case_end "$RESULTS"

for form in clear x2; do
  case_begin "document $form"
  CASES=$((CASES + 1))
  out=$WORK/doc-$form.ps
  undef=$WORK/undef-$form.txt
  args=(-mlm.map "-I$SEARCH" -u "$undef" -o "$out")
  [ "$form" = x2 ] && args+=(-x2)
  args+=(-fdoc.lst -cpage.ps)
  rc=0
  (cd "$WORK" && "$GLYPHCUT" "${args[@]}") 2>"$WORK/doc-$form.err" || rc=$?
  rep="[repro: cd WORK && $(repro "${args[@]}")]"
  expected="Process font 'LMRoman10-Regular' from file '$LM_DIR/lmr10.pfb'
Can't found font 'Missing-Font' in path '$SEARCH'
Process font 'LMRoman10-Bold' from file '$LM_DIR/lmbx10.pfb'
Process font 'NimbusRoman-Regular' from file '$URW_PFB_DIR/NimbusRoman-Regular.pfb'
Totaly 4 files are processed."
  [ "$rc" -eq 0 ] || problem "exit status $rc $rep"
  [ "$(cat "$WORK/doc-$form.err")" = "$expected" ] ||
    problem "stderr: $(tr '\n' '|' <"$WORK/doc-$form.err") $rep"
  printf 'Missing-Font\n' | cmp -s - "$undef" || problem "-u file: $(tr '\n' '|' <"$undef" 2>&1)"
  n=$(grep -c -a -x '/GlyphcutEncoding-0 Encoding def' "$out" || true)
  [ "$n" = 1 ] || problem "the shared vector is bound $n times $rep"
  n=$(grep -c -a -x '/Encoding GlyphcutEncoding-0 def' "$out" || true)
  [ "$n" = 2 ] || problem "$n fonts refer to the shared vector, not 2 $rep"
  ! grep -q -a 'GlyphcutEncoding-1' "$out" || problem "a second vector was shared $rep"
  n=$(grep -c -a -x '/Encoding 256 array' "$out" || true)
  [ "$n" = 1 ] || problem "the vector header stands $n times in the output $rep"
  n=$(grep -c -a -x 'currentfile eexec' "$out" || true)
  n2=$(grep -c -a -x 'mark %%' "$out" || true)
  if [ "$form" = clear ]; then
    [ "$n" = 0 ] && [ "$n2" = 3 ] || problem "not three clear-text fonts ($n eexec, $n2 clear) $rep"
  else
    [ "$n" = 3 ] && [ "$n2" = 0 ] || problem "not three eexec fonts ($n eexec, $n2 clear) $rep"
  fi
  tail -c "$(wc -c <"$WORK/page.ps")" "$out" | cmp -s - "$WORK/page.ps" || problem "the page code does not end the output"
  for res in 72 150; do
    if ! msg=$(render_page "$out" "$out-$res.pgm" "$res"); then
      problem "$msg $rep"
    elif ! cmp -s "$out-$res.pgm" "$WORK/ref-$res.pgm"; then
      problem "renders differently from the original fonts at $res dpi $rep"
    fi
  done
  case_end "$RESULTS"
done

case_begin "reference page is not blank"
CASES=$((CASES + 1))
for res in 72 150; do
  n=$(dark_pixels "$WORK/ref-$res.pgm")
  [ "$n" -gt 200 ] || problem "only $n dark pixels at $res dpi: the comparison would prove nothing"
done
case_end "$RESULTS"

# ---- -z over the real font folders, read back by -m ------------------------------------

# check_found ERR LIST MAP...: every name of LIST processed from the file
# that the last map line with that name gives, through the path resolver
# given as the function "resolve".
check_found() {
  local err=$1 names=$2 expect=$WORK/expect.process got=$WORK/got.process name file
  : >"$expect"
  while IFS= read -r name; do
    file=$(awk -v n="/$name" '$1 == n { f = $2 } END { print substr(f, 2, length(f) - 2) }' "$WORK/all.map")
    printf "Process font '%s' from file '%s'\n" "$name" "$(resolve "$file")" >>"$expect"
  done <"$names"
  grep '^Process font' "$err" >"$got" || true
  cmp -s "$expect" "$got" ||
    problem "Process lines differ: $(diff "$expect" "$got" | head -6 | tr '\n' '|')"
  ! grep -q "^Can't found" "$err" || problem "$(grep -c "^Can't found" "$err") fonts not found: $(grep -m3 "^Can't found" "$err" | tr '\n' '|')"
  tail -n 2 "$err" | head -n 1 | grep -qx "Totaly $(wc -l <"$names") files are processed." ||
    problem "totals: $(tail -n 2 "$err" | tr '\n' '|')"
}

FOLDERS=("$LM_DIR" "$URW_T1_DIR" "$URW_PFB_DIR")
# folder_files DIR: the file names of the fonts the packages put there
# (other packages' fonts in the same folders are left out).
folder_files() {
  local t
  case $1 in
    "$LM_DIR") lm_fonts ;;
    "$URW_T1_DIR") urw_t1_fonts ;;
    "$URW_PFB_DIR") urw_t1_fonts | while IFS= read -r t; do urw_pfb_of "$t"; done ;;
  esac | while IFS= read -r t; do basename "$t"; done
}

for variant in relative absolute; do
  case_begin "-z round trip, $variant names"
  CASES=$((CASES + 1))
  map=$WORK/all.map
  rm -f -- "$map" "$WORK/expect.map"
  for dir in "${FOLDERS[@]}"; do
    mapfile -t files < <(folder_files "$dir")
    if [ "$variant" = absolute ]; then
      files=("${files[@]/#/$dir/}")
    fi
    rc=0
    (cd "$dir" && "$GLYPHCUT" "-z$map" "${files[@]}") >"$WORK/z.out" 2>"$WORK/z.err" || rc=$?
    [ "$rc" -eq 0 ] || problem "-z in $dir: exit status $rc"
    [ ! -s "$WORK/z.err" ] || problem "-z in $dir: $(head -c 300 "$WORK/z.err" | tr '\n' '|')"
    for f in "${files[@]}"; do
      case $f in /*) p=$f ;; *) p=$dir/$f ;; esac
      printf '%s (%s) ;\n' "$(font_name "$p")" "$f" >>"$WORK/expect.map"
    done
  done
  if ! cmp -s "$WORK/expect.map" "$map"; then
    problem "map differs from the fonts' own names: $(diff "$WORK/expect.map" "$map" | head -6 | tr '\n' '|')"
  fi
  n=$(wc -l <"$map")
  [ "$n" -gt 150 ] || problem "only $n map lines"

  awk '{ n = substr($1, 2); if (!(n in seen)) { seen[n] = 1; print n } }' "$map" >"$WORK/names.txt"
  sed 's|$|/A/|' "$WORK/names.txt" >"$WORK/all.lst"
  if [ "$variant" = relative ]; then
    path="$LM_DIR;$URW_T1_DIR;$URW_PFB_DIR"
    resolve() {
      local d
      for d in "${FOLDERS[@]}"; do
        if [ -f "$d/$1" ]; then echo "$d/$1"; return; fi
      done
      echo "?$1"
    }
  else
    path=";"
    resolve() { echo "$1"; }
  fi
  rc=0
  "$GLYPHCUT" -v "-m$map" "-I$path" -o /dev/null "-f$WORK/all.lst" 2>"$WORK/all.err" || rc=$?
  [ "$rc" -eq 0 ] || problem "list run: exit status $rc: $(tail -3 "$WORK/all.err" | tr '\n' '|')"
  check_found "$WORK/all.err" "$WORK/names.txt"
  case_end "$RESULTS"
done

# ---- peak memory over a long list ----------------------------------------------------

case_begin "memory flat over a long list"
CASES=$((CASES + 1))
if [ -x /usr/bin/time ]; then
  peak() {
    yes 'LMRoman10-Bold/A/a/' | head -n "$1" >"$WORK/long.lst"
    # A sanitizer build keeps freed memory in quarantine; take that out of
    # the measure (the option means nothing to a normal build).
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
    /usr/bin/time -f '%M' -o "$WORK/time.txt" "$GLYPHCUT" "-m$WORK/lm.map" "-I$LM_DIR" -o /dev/null \
      "-f$WORK/long.lst" 2>/dev/null || problem "long list run failed"
    tail -n 1 "$WORK/time.txt"
  }
  small=$(peak 50)
  large=$(peak 1500)
  [ $((large - small)) -lt 1024 ] ||
    problem "peak memory grows from $small KB (50 fonts) to $large KB (1500 fonts)"
else
  echo "note: /usr/bin/time missing, memory case not measured"
fi
case_end "$RESULTS"

summarise batch "$CASES"
