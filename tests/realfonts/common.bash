# Shared parts of the real-font checks (sourced by the *.sh scripts).
#
# A script runs its cases as jobs, one per processor by default
# (GLYPHCUT_TEST_JOBS sets another number): the main process lists the jobs
# and starts "bash SCRIPT --job ARG" for each through xargs; every job writes
# "PASS label" or "FAIL label: reason" lines into its own file under $WORK,
# and the main process counts them.  GLYPHCUT_KEEP_WORK=1 keeps the
# work folder for a look at the files of failed cases.

REALFONTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PY=/usr/bin/python3
T1CHECK=$REALFONTS_DIR/t1check.py
RENDER_PS=$REALFONTS_DIR/render.ps
PROBE_PS=$REALFONTS_DIR/probe.ps
GLYPHSETS=$REALFONTS_DIR/glyphsets.py

LM_DIR=/usr/share/texmf/fonts/type1/public/lm
URW_T1_DIR=/usr/share/fonts/type1/urw-base35
URW_PFB_DIR=/usr/share/fonts/X11/Type1

# t1utils reads a line feed followed by "0" inside the raw binary eexec data
# of these two .t1 fonts as the start of the trailer, so its view of them
# is wrong; they are judged against their PFB form instead.
T1UTILS_MISREADS=" C059-Italic P052-Italic "

skip() {
  echo "SKIP: $*"
  exit 77
}

require_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"
  done
  [ -x "$PY" ] || skip "$PY is missing"
  "$PY" -c 'import fontTools' 2>/dev/null || skip "fontTools is not installed for $PY"
}

find_glyphcut() {
  if [ -z "${GLYPHCUT:-}" ]; then
    local src=${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..} c
    for c in "$src/build/glyphcut" "$src"/build-*/glyphcut; do
      if [ -x "$c" ]; then GLYPHCUT=$c; break; fi
    done
  fi
  [ -n "${GLYPHCUT:-}" ] && [ -x "$GLYPHCUT" ] ||
    skip "no glyphcut binary (set GLYPHCUT=path of the built tool)"
  GLYPHCUT=$(cd "$(dirname "$GLYPHCUT")" && pwd)/$(basename "$GLYPHCUT")
  export GLYPHCUT
}

# Lists of the installed fonts, one path a line, taken from the file lists
# of the packages that the suites install (other packages may put other
# Type 1 fonts into the same folders; they are not ours to judge).  The
# lists are read once and handed to the jobs in the environment.
if [ -z "${GLYPHCUT_PKG_FILES_SET:-}" ]; then
  GLYPHCUT_PKG_FILES=$( (dpkg -L lmodern fonts-urw-base35 2>/dev/null || true) |
    grep -E '\.(pfb|t1)$' | LC_ALL=C sort -u || true)
  GLYPHCUT_PKG_FILES_SET=1
  export GLYPHCUT_PKG_FILES GLYPHCUT_PKG_FILES_SET
fi
# package_files PACKAGE DIR EXT: the regular files (not links) of PACKAGE
# right in DIR whose names end in ".EXT".
package_files() {
  local f
  # dpkg -L lists the files of both packages together; the folders tell
  # them apart.
  while IFS= read -r f; do
    case $f in
      "$2"/*."$3")
        [[ ${f#"$2"/} == */* ]] && continue
        if [ -f "$f" ] && [ ! -L "$f" ]; then printf '%s\n' "$f"; fi
        ;;
    esac
  done <<<"$GLYPHCUT_PKG_FILES"
}
lm_fonts() {
  package_files lmodern "$LM_DIR" pfb
}
urw_t1_fonts() {
  package_files fonts-urw-base35 "$URW_T1_DIR" t1
}
# The URW fonts in PFB form, from the same package (the folder also holds
# links to the Latin Modern fonts, and other packages' fonts).
urw_pfb_of() {
  local p=$URW_PFB_DIR/$(basename "$1" .t1).pfb
  if [ -f "$p" ] && [ ! -L "$p" ] && grep -Fqx -- "$p" <<<"$GLYPHCUT_PKG_FILES"; then echo "$p"; fi
}

# font_name FILE: the font's own /FontName, read from its clear part in
# any form (PFB or PFA, lines ended by LF, CR LF or CR alone).
font_name() {
  printf '/%s\n' "$("$PY" "$GLYPHSETS" fontname "$1")"
}

require_fonts() {
  [ "$(lm_fonts | wc -l)" -gt 0 ] || skip "lmodern is not installed (no .pfb of its list in $LM_DIR; dpkg -L lmodern)"
  [ "$(urw_t1_fonts | wc -l)" -gt 0 ] || skip "fonts-urw-base35 is not installed (no .t1 of its list in $URW_T1_DIR; dpkg -L fonts-urw-base35)"
  local f
  while IFS= read -r f; do
    [ -n "$(urw_pfb_of "$f")" ] ||
      skip "fonts-urw-base35 PFB form of $(basename "$f") is missing in $URW_PFB_DIR"
  done < <(urw_t1_fonts)
}

# only_selected FONT: true when GLYPHCUT_REALFONTS_ONLY (an extended regular
# expression on the file name, for runs on part of the fonts) is unset or
# matches.
only_selected() {
  [ -z "${GLYPHCUT_REALFONTS_ONLY:-}" ] ||
    basename "$1" | grep -Eq -- "$GLYPHCUT_REALFONTS_ONLY"
}

# start_work: make the work folder, removed on exit.
start_work() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/glyphcut-realfonts.XXXXXX")
  export WORK
  trap 'finish_work' EXIT
  mkdir "$WORK/results"
}
finish_work() {
  if [ "${GLYPHCUT_KEEP_WORK:-0}" = 1 ]; then
    echo "work folder kept: $WORK"
  else
    rm -rf -- "$WORK"
  fi
}

# install_build SRC: installs the build folder of $GLYPHCUT when it has one,
# otherwise the project at SRC configured and built afresh (without its
# tests) in the work folder, into the prefix $WORK/prefix. Sets build and
# prefix; a failing step ends the script with its log.
install_build() {
  build=
  if [ -n "${GLYPHCUT:-}" ] && [ -f "$(dirname "$GLYPHCUT")/cmake_install.cmake" ]; then
    build=$(dirname "$GLYPHCUT")
  else
    build=$WORK/build
    echo "building afresh in $build"
    cmake -S "$1" -B "$build" -DGLYPHCUT_TESTS=OFF >"$WORK/configure.log" 2>&1 ||
      { cat "$WORK/configure.log"; echo "FAIL: configure"; exit 1; }
    cmake --build "$build" -j"$(nproc)" >"$WORK/build.log" 2>&1 ||
      { tail -30 "$WORK/build.log"; echo "FAIL: build"; exit 1; }
  fi
  prefix=$WORK/prefix
  cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; echo "FAIL: cmake --install $build --prefix $prefix"; exit 1; }
}

# run_jobs SCRIPT ARG...: one "bash SCRIPT --job ARG" per argument.
run_jobs() {
  local script=$1
  shift
  printf '%s\0' "$@" |
    xargs -0 -n 1 -P "${GLYPHCUT_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}" bash "$script" --job || true
}

# summarise NAME EXPECTED_CASES: print failures and the count, return status.
summarise() {
  local name=$1 expected=$2 passed failed
  passed=$(cat "$WORK"/results/* 2>/dev/null | grep -c '^PASS ' || true)
  # A failed case has one line per problem, "FAIL label: problem".
  failed=$(cat "$WORK"/results/* 2>/dev/null | sed -n 's/^FAIL \([^:]*\): .*/\1/p' |
    LC_ALL=C sort -u | wc -l)
  cat "$WORK"/results/* 2>/dev/null | grep '^FAIL ' | LC_ALL=C sort || true
  if [ $((passed + failed)) -ne "$expected" ]; then
    echo "$name: $((expected - passed - failed)) cases gave no result (job crashed?)"
    failed=$((failed + expected - passed - failed))
  fi
  echo "$name: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Per-case bookkeeping inside a job.
case_begin() {
  CASE_LABEL=$1
  CASE_PROBLEMS=()
}
problem() {
  CASE_PROBLEMS+=("$*")
}
case_end() {
  local out=$1
  if [ ${#CASE_PROBLEMS[@]} -eq 0 ]; then
    echo "PASS $CASE_LABEL" >>"$out"
  else
    local p
    for p in "${CASE_PROBLEMS[@]}"; do
      echo "FAIL $CASE_LABEL: $p" >>"$out"
    done
  fi
}

# run_glyphcut DESCRIPTION ARG...: run the tool on one font; a nonzero
# status or any message on standard error but the closing count is a
# problem of the current case. The line naming the asked glyphs the font
# lacks ("? Glyphcut: Not in font ...") is expected: the cases ask for
# /nonexistentglyph/ on purpose.
run_glyphcut() {
  local what=$1 err rc=0
  shift
  err=$(mktemp "$WORK/err.XXXXXX")
  "$GLYPHCUT" "$@" 2>"$err" || rc=$?
  if [ "$rc" -ne 0 ] ||
    ! printf 'Totaly 1 files are processed.\n' | cmp -s - <(grep -av "^? Glyphcut: Not in font '" "$err"); then
    problem "$what: exit status $rc, stderr: $(head -c 300 "$err" | tr '\n' '|')" \
      "[repro: $(repro "$@")]"
    rm -f -- "$err"
    return 1
  fi
  rm -f -- "$err"
}

# repro_out OUT INPUT [ARG...]: the command that writes OUT (PFB when its
# name ends in .pfb) from INPUT.
repro_out() {
  local out=$1 in=$2
  shift 2
  if [[ $out == *.pfb ]]; then
    repro "$@" -b "$out" "$in"
  else
    repro "$@" -o "$out" "$in"
  fi
}

# repro ARG...: the command line, quoted for a shell, with temporary output
# names shortened to their file name.
repro() {
  local a s="glyphcut"
  for a in "$@"; do
    case $a in
      "$WORK"/*) a=$(basename "$a") ;;
    esac
    s+=" $(printf '%q' "$a")"
  done
  printf '%s' "$s"
}

# render FONT FONTNAME "GLYPH..." OUT: draw the glyphs with Ghostscript at
# 72, 100 and 150 dpi into OUT (pgmraw pages) and write the sorted
# CharStrings keys of the loaded font into OUT.keys.  Fails with the reason
# on standard output.
render() {
  local font=$1 name=$2 glyphs=$3 out=$4 log rc=0 dir
  dir=$(cd "$(dirname "$font")" && pwd)
  font=$dir/$(basename "$font")
  log=$out.log
  gs -q -dBATCH -dNOPAUSE -dSAFER "--permit-file-read=$dir/*" \
    -sDEVICE=pgmraw -sOutputFile="$out" \
    -sFONTFILE="$font" -sFONTNAME="$name" -sGLYPHS="$glyphs" \
    "$RENDER_PS" >"$log" 2>&1 </dev/null || rc=$?
  sed -n 's/^KEY //p' "$log" | LC_ALL=C sort -u >"$out.keys"
  if [ "$rc" -ne 0 ] || grep -v '^KEY ' "$log" | grep -q .; then
    echo "Ghostscript failed on $(basename "$font") (status $rc): $(grep -v '^KEY ' "$log" | head -5 | tr '\n' '|')"
    return 1
  fi
}

# t1lint_messages FONT: t1lint's messages without the file name, sorted.
t1lint_messages() {
  local font=$1
  t1lint "$font" 2>&1 | while IFS= read -r line; do
    printf '%s\n' "${line#"$font": }"
  done | LC_ALL=C sort -u || true
}

# run_font_jobs SCRIPT NAME LM_CASES URW_CASES: runs SCRIPT's job for every
# selected lmodern font ("lm:FILE") and URW font ("urw:FILE"), counting
# LM_CASES and URW_CASES cases for each, then prints NAME's summary.
run_font_jobs() {
  local script=$1 name=$2 lm_cases=$3 urw_cases=$4 f cases=0
  local -a jobs=()
  while IFS= read -r f; do
    only_selected "$f" || continue
    jobs+=("lm:$f")
    cases=$((cases + lm_cases))
  done < <(lm_fonts)
  while IFS= read -r f; do
    only_selected "$f" || continue
    jobs+=("urw:$f")
    cases=$((cases + urw_cases))
  done < <(urw_t1_fonts)
  [ ${#jobs[@]} -gt 0 ] || skip "GLYPHCUT_REALFONTS_ONLY matches no font"
  run_jobs "$script" "${jobs[@]}"
  summarise "$name" "$cases"
}

# probe FONT GLYPHS OUT [RESOLUTIONS [HIGH]]: let Ghostscript load FONT (a
# Type 1 font file of any writer), write the name of the font it defined
# (hexadecimal) into OUT.name and its sorted CharStrings keys (hexadecimal,
# one a line) into OUT.keys, and draw GLYPHS ("<hex> <hex>", may be empty)
# into OUT.1, OUT.2, ... (one pgmraw page a file: each glyph at 72 dpi,
# then each at 100, then at 150, or at the RESOLUTIONS given, e.g.
# "72 150"; HIGH "600 3" draws the first three once more at 600 dpi; see
# probe.ps).  Fails with the reason on standard output.
probe() {
  local font=$1 glyphs=$2 out=$3 log=$3.log rc=0 dir
  local -a res=()
  [ -z "${4:-}" ] || res+=("-sRESOLUTIONS=$4")
  [ -z "${5:-}" ] || res+=("-sHIGH=$5")
  dir=$(cd "$(dirname "$font")" && pwd)
  font=$dir/$(basename "$font")
  rm -f -- "$out".[0-9]*
  timeout 120 gs -q -dBATCH -dNOPAUSE -dSAFER "--permit-file-read=$dir/*" \
    -sDEVICE=pgmraw -sOutputFile="$out.%d" \
    -sFONTFILE="$font" -sGLYPHS="$glyphs" ${res[@]+"${res[@]}"} \
    "$PROBE_PS" >"$log" 2>&1 </dev/null || rc=$?
  sed -n 's/^KEY //p' "$log" | LC_ALL=C sort -u >"$out.keys"
  sed -n 's/^NAME //p' "$log" >"$out.name"
  if [ "$rc" -ne 0 ] || grep -v -e '^KEY ' -e '^NAME ' -e '^TYPE ' -e '^STACK ' "$log" | grep -q . || [ ! -s "$out.name" ]; then
    echo "Ghostscript (status $rc): $(grep -v -e '^KEY ' -e '^NAME ' -e '^TYPE ' -e '^STACK ' "$log" | grep -v '^ ' | head -4 | tr '\n' '|' | cut -c1-300)"
    return 1
  fi
}

# summarise_jobs NAME JOBS: like summarise, for scripts whose jobs decide
# their own number of cases: every job ends its file with "JOB done", and
# "SKIP label: reason" lines are shown and counted apart.
summarise_jobs() {
  local name=$1 jobs=$2 passed failed skipped done
  passed=$(cat "$WORK"/results/* 2>/dev/null | grep -c '^PASS ' || true)
  failed=$(cat "$WORK"/results/* 2>/dev/null | sed -n 's/^FAIL \([^:]*\): .*/\1/p' |
    LC_ALL=C sort -u | wc -l)
  skipped=$(cat "$WORK"/results/* 2>/dev/null | grep -c '^SKIP ' || true)
  done=$(cat "$WORK"/results/* 2>/dev/null | grep -c '^JOB done$' || true)
  cat "$WORK"/results/* 2>/dev/null | grep '^SKIP ' | LC_ALL=C sort || true
  cat "$WORK"/results/* 2>/dev/null | grep '^NOTE ' | LC_ALL=C sort -u || true
  cat "$WORK"/results/* 2>/dev/null | grep '^FAIL ' | LC_ALL=C sort || true
  if [ "$done" -ne "$jobs" ]; then
    echo "$name: $((jobs - done)) of $jobs jobs did not finish (crashed?)"
    failed=$((failed + jobs - done))
  fi
  echo "$name: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
