#!/usr/bin/env bash
# Benchmark glyphcut against t1ascii, t1binary and cat in one run and print
# the tables (Markdown) on standard output; progress goes to standard error.
#
#   bench/run.sh [--runs N] [--no-callgrind] [--profile DIR] [--keep DIR]
#
# GLYPHCUT=/path/to/glyphcut uses that binary; otherwise the tool and the
# shared library are built in Release mode into build-bench/ of this
# checkout (incrementally).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
runs=21
keep=
passthru=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --no-callgrind) passthru+=(--no-callgrind); shift ;;
    --profile) passthru+=(--profile "$(mkdir -p "$2" && cd "$2" && pwd)"); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case $runs in ''|*[!0-9]*) echo "bench: --runs needs a number" >&2; exit 2 ;; esac
if [ "$runs" -lt 4 ]; then echo "bench: --runs must be at least 4" >&2; exit 2; fi

# Requirements. python3 and a C compiler are needed; the rest is optional
# and its part is skipped with a message. Wall time and peak memory come
# from bench/runone.c (posix_spawn, wait4's rusage), so the Debian package
# `time` (/usr/bin/time) is not needed.
if ! command -v python3 >/dev/null 2>&1; then
  echo "bench: python3 not found (Debian package python3): it runs the measurements" >&2
  exit 1
fi
cc=${CC:-cc}
if ! command -v "$cc" >/dev/null 2>&1; then
  echo "bench: no C compiler ($cc; Debian package gcc): it builds the tool and bench/runone.c" >&2
  exit 1
fi
# bench.py names each missing optional tool or font and what it skips.
for tool in t1ascii t1binary valgrind; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "bench: to measure everything: apt-get install --no-install-recommends t1utils valgrind fonts-lmodern fonts-urw-base35" >&2
    break
  fi
done

glyphcut=${GLYPHCUT:-}
if [ -z "$glyphcut" ]; then
  build=$top/build-bench
  if ! command -v cmake >/dev/null 2>&1; then
    echo "bench: cmake not found (Debian package cmake): it builds the tool; or set GLYPHCUT" >&2
    exit 1
  fi
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "bench: configuring a Release build in $build" >&2
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHCUT_TESTS=OFF >&2
  fi
  cmake --build "$build" -j2 --target glyphcut >&2
  glyphcut=$build/glyphcut
  # Valgrind's DHAT follows the heap of a dynamically linked program only:
  # where the tool is static, the build has the same code linked dynamically.
  if cmake --build "$build" -j2 --target glyphcut_dynamic >/dev/null 2>&1; then
    passthru+=(--glyphcut-dynamic "$build/glyphcut-dynamic")
  fi
fi
[ -x "$glyphcut" ] || { echo "bench: no glyphcut at $glyphcut" >&2; exit 1; }

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/glyphcut-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# The measuring wrapper: static when the C library allows it, so that its
# own few pages stay below any command it measures.
"$cc" -O2 -static -o "$work/runone" "$top/bench/runone.c" 2>/dev/null ||
  "$cc" -O2 -o "$work/runone" "$top/bench/runone.c"

# The in-process run through the library: bench/apirun.c linked with the
# shared library of the same build (GLYPHCUT_LIBDIR names the folder of
# another libglyphcut.so; without either the run is skipped).
libdir=${GLYPHCUT_LIBDIR:-}
if [ -z "$libdir" ] && [ -z "${GLYPHCUT:-}" ]; then
  cmake --build "$build" -j2 --target glyphcut_shared >&2
  libdir=$build
fi
if [ -n "$libdir" ] && "$cc" -O2 -I"$top/include" -o "$work/apirun" "$top/bench/apirun.c" \
     -L"$libdir" -lglyphcut -Wl,-rpath,"$(cd "$libdir" && pwd)" >&2; then
  passthru+=(--apirun "$work/apirun")
else
  echo "bench: no libglyphcut to link bench/apirun.c with: the run through the library is skipped" >&2
fi

python3 "$top/bench/bench.py" --glyphcut "$glyphcut" --work "$work" --runone "$work/runone" \
  --runs "$runs" \
  ${passthru[@]+"${passthru[@]}"}

# ---- Subset sizes: --renumber-subrs against AFDKO's tx and the plain subset.
# Self-contained: the fonts, the glyphs and the tools are named here; a
# missing tool or font skips the section with a message.
size_table() {
  local font=${LMODERN_DIR:-/usr/share/texmf/fonts/type1/public/lm}/lmr10.pfb
  local glyphs=A,B,C,a,b,c,d,e,f,g dir=$work/sizes
  if [ ! -f "$font" ]; then
    echo "bench: $font is missing (Debian package lmodern): no size table" >&2
    return 0
  fi
  if ! command -v afdko >/dev/null 2>&1; then
    echo "bench: afdko is not installed (Debian package afdko): no size table" >&2
    return 0
  fi
  mkdir -p "$dir"
  local list="/${glyphs//,//}/"
  if ! "$glyphcut" "-n$list" -o "$dir/plain.pfa" "$font" 2>/dev/null ||
    ! "$glyphcut" --renumber-subrs "-n$list" -o "$dir/renumbered.pfa" "$font" 2>/dev/null ||
    ! afdko tx -t1 -g "$glyphs" "$font" "$dir/tx.pfa" 2>/dev/null; then
    echo "bench: a subset of $font failed: no size table" >&2
    return 0
  fi
  local plain renumbered tx
  plain=$(wc -c <"$dir/plain.pfa")
  renumbered=$(wc -c <"$dir/renumbered.pfa")
  tx=$(wc -c <"$dir/tx.pfa")
  python3 - "$plain" "$renumbered" "$tx" "$(basename "$font")" "$glyphs" <<'PYTHON'
import sys
plain, renumbered, tx = (int(x) for x in sys.argv[1:4])
font, glyphs = sys.argv[4], sys.argv[5].replace(",", " ")
print()
print("Subset size as PFA: %s, the %d glyphs %s (tx rebuilds the font: its subroutines folded into the glyphs)." % (font, len(glyphs.split()), glyphs))
print()
print("| writer | bytes | × tx | target | |")
print("|---|---:|---:|---:|---|")
print("| glyphcut | %s | %.2f× | — | |" % (format(plain, ","), plain / tx))
ok = renumbered <= 1.25 * tx
print("| glyphcut --renumber-subrs | %s | %.2f× | ≤ 1.25× tx | %s |" % (format(renumbered, ","), renumbered / tx, "met" if ok else "**not met**"))
print("| afdko tx -t1 -g | %s | 1.00× | — | |" % format(tx, ","))
PYTHON
}
size_table
