#!/usr/bin/env bash
# The library as another program sees it: `cmake --install` into a temporary
# prefix, then a small C program (library_example.c) built against the
# installed library with pkg-config (shared and static) and with
# find_package(Glyphcut), and the Python module over the installed shared
# library, each subsetting fonts in memory; their bytes are compared with the
# command line's. The installed shared library exports only the API.
# (The build and install: install_build in common.bash.)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

command -v cmake >/dev/null 2>&1 || skip "cmake is not installed"
command -v pkg-config >/dev/null 2>&1 || skip "pkg-config is not installed"
command -v cc >/dev/null 2>&1 || skip "no C compiler (cc)"
[ -x "$PY" ] || skip "$PY is missing"

src=$(cd "${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}" && pwd)
start_work

install_build "$src"
cli=$build/glyphcut
# A sanitizer build's library needs the sanitizer runtimes in the programs
# that link it: they get the same flags, and Python (which cannot load them
# late) is left out.
sanitize=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$build/CMakeCache.txt" | grep -o -- '-fsanitize=[^ ]*' | tr '\n' ' ' || true)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The fonts: the sample font of the source tree, and a few installed ones.
fonts=("$src/samples/GlyphcutSample.pfb")
for f in "$LM_DIR/lmr10.pfb" "$URW_T1_DIR/NimbusRoman-Regular.t1" "$URW_PFB_DIR/NimbusSans-Bold.pfb"; do
  if [ -f "$f" ]; then fonts+=("$f"); else echo "note: $f is missing; not used"; fi
done
list=/A/a/Aacute/one/

libdir=
for d in "$prefix"/lib "$prefix"/lib64 "$prefix"/lib/*-linux-gnu; do
  if [ -e "$d/libglyphcut.so" ]; then libdir=$d; break; fi
done
[ -n "$libdir" ] || { echo "FAIL: no libglyphcut.so under $prefix: $(cd "$prefix" && find . -type f | tr '\n' ' ')"; exit 1; }
for f in include/glyphcut/glyphcut.h include/glyphcut/glyphcut.hpp; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -f "$libdir/libglyphcut.a" ] || fail "no static library libglyphcut.a in $libdir"

# Only the API leaves the shared library.
exported=$(nm -D --defined-only "$libdir/libglyphcut.so" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
[ "$exported" = "glyphcut_free glyphcut_options_init glyphcut_subset glyphcut_subset_ex glyphcut_subset_opt glyphcut_version " ] ||
  fail "the shared library exports more or less than the API: $exported"

example=$REALFONTS_DIR/library_example.c
export PKG_CONFIG_PATH=$libdir/pkgconfig
cflags=$(pkg-config --cflags glyphcut) || fail "pkg-config --cflags glyphcut"
# shellcheck disable=SC2086
cc -Wall -Wextra -Werror $sanitize $cflags "$example" -o "$WORK/pc-shared" $(pkg-config --libs glyphcut) \
  -Wl,-rpath,"$libdir" 2>"$WORK/cc.log" || fail "C program with pkg-config: $(head -5 "$WORK/cc.log")"
# shellcheck disable=SC2086
cc -Wall -Wextra -Werror $sanitize $cflags "$example" -o "$WORK/pc-static" -Wl,-Bstatic -lglyphcut -Wl,-Bdynamic \
  -L"$libdir" $(pkg-config --libs-only-other --static glyphcut) \
  $(pkg-config --libs-only-l --static glyphcut | sed 's/-lglyphcut//') 2>"$WORK/cc-static.log" ||
  fail "C program with pkg-config --static: $(head -5 "$WORK/cc-static.log")"
if ldd "$WORK/pc-static" 2>/dev/null | grep -q libglyphcut; then fail "the static build links libglyphcut.so"; fi

mkdir -p "$WORK/cmake-project"
cat >"$WORK/cmake-project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(GlyphcutUser C)
find_package(Glyphcut 1 REQUIRED)
add_executable(example "$example")
target_link_libraries(example PRIVATE Glyphcut::glyphcut)
add_executable(example_static "$example")
target_link_libraries(example_static PRIVATE Glyphcut::glyphcut_static)
CMAKE
if cmake -S "$WORK/cmake-project" -B "$WORK/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
    >"$WORK/cmake-user.log" 2>&1 && cmake --build "$WORK/cmake-build" >>"$WORK/cmake-user.log" 2>&1; then
  :
else
  fail "C program with find_package(Glyphcut): $(tail -8 "$WORK/cmake-user.log" | tr '\n' '|')"
fi

for font in "${fonts[@]}"; do
  name=$(basename "$font")
  "$cli" -n"$list" -b "$WORK/cli.pfb" "$font" 2>"$WORK/cli.err" || fail "$name: the command line failed"
  # The C call names the font "<memory>" where the command line names its file.
  msgs=$(sed '/^Totaly /d' "$WORK/cli.err"; echo .)
  msgs=${msgs%.}
  printf '%s' "${msgs//"$font"/<memory>}" >"$WORK/cli.messages"
  for prog in pc-shared pc-static cmake-build/example cmake-build/example_static; do
    [ -x "$WORK/$prog" ] || continue
    rc=0
    "$WORK/$prog" "$font" "$list" >"$WORK/api.pfb" 2>"$WORK/api.err" || rc=$?
    [ "$rc" -eq 0 ] || fail "$name: $prog exit status $rc: $(head -3 "$WORK/api.err")"
    cmp -s "$WORK/cli.pfb" "$WORK/api.pfb" || fail "$name: $prog wrote other bytes than the command line"
    cmp -s "$WORK/cli.messages" "$WORK/api.err" ||
      fail "$name: $prog printed other messages than the command line"
  done
  if [ -n "$sanitize" ]; then continue; fi
  for form in pfa pfb clear; do
    case $form in
      pfa) args=(-o) ;;
      pfb) args=(-b) ;;
      clear) args=(-x0 -o) ;;
    esac
    "$cli" "${args[@]:0:${#args[@]}-1}" -n"$list" "${args[@]: -1}" "$WORK/cli.$form" "$font" 2>/dev/null ||
      fail "$name: the command line failed ($form)"
    "$cli" "${args[@]:0:${#args[@]}-1}" "${args[@]: -1}" "$WORK/cli-whole.$form" "$font" 2>/dev/null ||
      fail "$name: the command line failed (whole, $form)"
    "$cli" --renumber-subrs "${args[@]:0:${#args[@]}-1}" -n"$list" "${args[@]: -1}" "$WORK/cli-renumbered.$form" \
      "$font" 2>/dev/null || fail "$name: the command line failed (--renumber-subrs, $form)"
    GLYPHCUT_LIBRARY=$libdir/libglyphcut.so "$PY" - "$src/python" "$font" "$list" "$form" \
      "$WORK/cli.$form" "$WORK/cli-whole.$form" "$WORK/cli-renumbered.$form" <<'PYTHON' || fail "$name: Python module ($form)"
import sys
sys.path.insert(0, sys.argv[1])
import glyphcut
font = open(sys.argv[2], "rb").read()
glyphs = [g for g in sys.argv[3].split("/") if g]
form = sys.argv[4]
assert glyphcut.subset(font, glyphs, form) == open(sys.argv[5], "rb").read(), "subset differs"
assert glyphcut.subset(font, None, form) == open(sys.argv[6], "rb").read(), "whole font differs"
renumbered = glyphcut.subset(font, glyphs, form, renumber_subrs=True)
assert renumbered == open(sys.argv[7], "rb").read(), "renumbered subset differs"
PYTHON
  done
  # The keyword arguments: the command line's font and report with the
  # long options they stand for.
  "$cli" --pdf --pdf-trailer=none --subset-tag=QWERTY --text="Ab (1)" --codes=66 "--report=$WORK/cli.json" \
    -o "$WORK/cli.pdf" "$font" 2>/dev/null || fail "$name: the command line failed (--pdf)"
  GLYPHCUT_LIBRARY=$libdir/libglyphcut.so "$PY" - "$src/python" "$font" "$WORK/cli.pdf" "$WORK/cli.json" <<'PYTHON' ||
import json, sys
sys.path.insert(0, sys.argv[1])
import glyphcut
font = open(sys.argv[2], "rb").read()
data, report = glyphcut.subset(font, None, "pdf", pdf_trailer=False, subset_tag="QWERTY", text="Ab (1)",
                               codes=[66], report=True, name=sys.argv[2])
assert data == open(sys.argv[3], "rb").read(), "--pdf font differs"
assert report == json.load(open(sys.argv[4])), "report differs"
assert report[0]["subsetName"].startswith("QWERTY+"), report[0]["subsetName"]
PYTHON
    fail "$name: Python module (keyword arguments)"
done

# A font the library refuses raises the module's exception with the messages.
[ -n "$sanitize" ] && echo "note: a sanitizer build ($sanitize): the Python module is not checked" ||
GLYPHCUT_LIBRARY=$libdir/libglyphcut.so "$PY" - "$src/python" <<'PYTHON' || fail "Python module on a bad font"
import sys
sys.path.insert(0, sys.argv[1])
import glyphcut
assert glyphcut.version() == "1.4", glyphcut.version()
try:
    glyphcut.subset(b"\x80\x01\x10\x00", ["A"], "pfb")
except glyphcut.GlyphcutError as e:
    assert e.messages.startswith("?") or e.messages, e.messages
else:
    raise AssertionError("no GlyphcutError on a cut font")
PYTHON

if [ "$failures" -ne 0 ]; then
  echo "library: $failures failed"
  exit 1
fi
echo "library: passed (prefix $prefix, from $build, ${#fonts[@]} fonts)"
