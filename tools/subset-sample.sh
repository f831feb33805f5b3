#!/usr/bin/env bash
# Cuts the sample font down to a few glyphs and tells what came out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
glyphcut=${GLYPHCUT:-$top/build/glyphcut}
input=$top/samples/GlyphcutSample.pfb
output=${1:-GlyphcutSample-subset.pfa}
glyphs=${GLYPHS:-/A/Aacute/a/}

"$glyphcut" -n"$glyphs" -o "$output" "$input"

# The glyphs the subset holds: its clear-text form puts each glyph name on a
# line of its own inside the CharStrings dictionary.
held=$("$glyphcut" -x0 -n"$glyphs" "$output" 2>/dev/null |
  sed -n '/\/CharStrings /,/^end/p' | grep -E '^/[^ ]+$' | tr '\n' ' ')
printf 'wrote %s: %d bytes (the input %s has %d bytes)\n' \
  "$output" "$(wc -c <"$output")" "${input#"$top"/}" "$(wc -c <"$input")"
printf 'glyphs held: %s\n' "$held"
