#!/usr/bin/env bash
# Profiles the main paths with callgrind and writes callgrind_annotate
# reports: per function (self and inclusive) and per source line.
#
#   bench/profile.sh [OUTDIR]        (default: build-bench-prof/profile)
#
# Prints each path's total and its PROFILE_TOP (default 8) functions with
# the most instructions of their own.
#
# Builds glyphcut in Release mode with debug information into
# build-bench-prof/ (the same code as the benchmark's build, plus line
# tables), so that the reports can name source lines.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-bench-prof
out=${1:-$build/profile}
lm=/usr/share/texmf/fonts/type1/public/lm
urw=/usr/share/fonts/X11/Type1
glyphs=/A/B/C/a/b/c/d/e/f/g/

for tool in valgrind callgrind_annotate cmake; do
  command -v "$tool" >/dev/null 2>&1 || { echo "profile: $tool not found (Debian package valgrind/cmake)" >&2; exit 1; }
done
if [ ! -d "$lm" ]; then
  echo "profile: fonts-lmodern not installed ($lm): nothing to profile" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHCUT_TESTS=OFF -DCMAKE_CXX_FLAGS=-g >&2
fi
cmake --build "$build" -j2 --target glyphcut >&2
gc=$build/glyphcut
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/glyphcut-profile.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

ref=$lm/lmvtko10.pfb
big=$ref
if [ -d "$urw" ]; then
  big=$(find "$urw" -maxdepth 1 -name '*.pfb' -type f -printf '%s %p\n' | sort -rn | head -1 | cut -d' ' -f2-)
fi
"$gc" -o "$scratch/ref.pfa" "$ref" 2>/dev/null
for f in "$lm"/*.pfb; do b=${f##*/}; printf '%s%s\n' "${b%.pfb}" "$glyphs"; done >"$scratch/list.txt"

profile() { # name, command...
  local name=$1; shift
  valgrind --tool=callgrind --dump-instr=yes --callgrind-out-file="$out/$name.callgrind" "$@" \
    >/dev/null 2>"$scratch/$name.err" || { cat "$scratch/$name.err" >&2; exit 1; }
  callgrind_annotate --threshold=99 "$out/$name.callgrind" >"$out/$name.self.txt" 2>/dev/null
  callgrind_annotate --threshold=99 --inclusive=yes "$out/$name.callgrind" >"$out/$name.inclusive.txt" 2>/dev/null
  callgrind_annotate --threshold=99 --auto=yes --show-percs=no "$out/$name.callgrind" \
    >"$out/$name.lines.txt" 2>/dev/null
  local total
  total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out/$name.callgrind" | head -1)
  printf '%-14s %12s instructions  %s\n' "$name" "$total" "$out/$name.self.txt"
  # Where they go: the functions with the most instructions of their own.
  awk -v n="$top" '/^ *[0-9,]+ \( *[0-9.]+%\) / && !/PROGRAM TOTALS/ {
    sub(/ \[[^]]*\]$/, ""); print "    " substr($0, 1, 146); if (++k == n) exit
  }' "$out/$name.self.txt"
}
top=${PROFILE_TOP:-8}

profile pfb2pfa "$gc" -o "$scratch/o.pfa" "$ref"
profile pfa2pfb "$gc" -b "$scratch/o.pfb" "$scratch/ref.pfa"
profile subset-large "$gc" -n"$glyphs" -o "$scratch/s.pfa" "$big"
profile subset-lm "$gc" -n"$glyphs" -o "$scratch/s.pfa" "$ref"
profile list "$gc" -I"$lm" -o "$scratch/list.ps" -f "$scratch/list.txt"
