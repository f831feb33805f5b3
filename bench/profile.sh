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
# tables), so that the reports can name source lines. At the end it prints
# where the instructions of each profile go, by the part of the program
# that spends them (OUTDIR/summary.txt).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-bench-prof
out=${1:-$build/profile}
lm=/usr/share/texmf/fonts/type1/public/lm
urw=/usr/share/fonts/X11/Type1
glyphs=/A/B/C/a/b/c/d/e/f/g/

for tool in valgrind callgrind_annotate cmake python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "profile: $tool not found (Debian package valgrind/cmake)" >&2; exit 1; }
done
if [ ! -d "$lm" ]; then
  echo "profile: fonts-lmodern not installed ($lm): nothing to profile" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHCUT_TESTS=OFF -DCMAKE_CXX_FLAGS=-g >&2
fi
cmake --build "$build" -j2 --target glyphcut glyphcut_shared >&2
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
# The lists of bench/run.sh: every lmodern font, and every font of both
# packages, with 20 to 60 glyphs each; the same lmodern fonts for the run
# through the library (bench/apirun.c).
make_lists() {
  python3 - "$top/bench" "$lm" "$urw" "$scratch" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
from bench import list_glyphs
lm, urw, scratch = sys.argv[2:5]
def pfbs(d, skip_links):
    if not os.path.isdir(d):
        return []
    return sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".pfb")
                  and not (skip_links and os.path.islink(os.path.join(d, f))))
stem = lambda f: os.path.splitext(os.path.basename(f))[0]
lm_fonts, urw_fonts = pfbs(lm, False), pfbs(urw, True)
with open(os.path.join(scratch, "list.txt"), "w") as fh:
    fh.writelines("%s%s\n" % (stem(f), list_glyphs(k)) for k, f in enumerate(lm_fonts))
with open(os.path.join(scratch, "list-all.txt"), "w") as fh:
    fh.writelines("%s%s\n" % (stem(f), list_glyphs(k)) for k, f in enumerate(lm_fonts + urw_fonts))
with open(os.path.join(scratch, "api-list.txt"), "w") as fh:
    fh.writelines("%s\t%s\n" % (f, list_glyphs(k)) for k, f in enumerate(lm_fonts))
PY
}
make_lists
cc=${CC:-cc}
"$cc" -O2 -g -I"$top/include" -o "$scratch/apirun" "$top/bench/apirun.c" -L"$build" -lglyphcut -Wl,-rpath,"$build"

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
profile list-all "$gc" -I"$lm;$urw" -o "$scratch/list.ps" -f "$scratch/list-all.txt"
profile api "$scratch/apirun" "$scratch/api-list.txt"

# Where the instructions go: each function's own instructions (code inlined
# into it included) by the part of the program it belongs to.
summarise() {
  python3 - "$out" pfb2pfa pfa2pfb subset-large subset-lm list list-all api <<'PY'
import re, sys
out, names = sys.argv[1], sys.argv[2:]
parts = [
    ("start-up", lambda f, fn, obj: f.startswith("./elf/") or "ld-linux" in obj),
    ("heap", lambda f, fn, obj: f.startswith("./malloc/")),
    ("arena", lambda f, fn, obj: "Arena::" in fn or f.endswith("memory/Memory.cpp")),
    ("writing", lambda f, fn, obj: re.search(r"FontWriter|EncryptBlock|SubsetOutput|ReencodeWholeFont|WriteSubsetFont|OutWrite|DrainOutStream", fn) is not None),
    ("reading", lambda f, fn, obj: re.search(r"LineReader|FontSource|StreamGetByte|RefillInStream|FoldDigits|IsEexecEndLine|PeekRaw|ReopenFontFile", fn) is not None),
    ("loading", lambda f, fn, obj: re.search(r"Font::|ReadDecimal|Encoding|EndsWithKey", fn) is not None),
    ("selection", lambda f, fn, obj: re.search(r"Walker|SubsetFont|Selection|Glyph|CharString|CompactArray", fn) is not None),
    ("hash tables", lambda f, fn, obj: re.search(r"_Hashtable|_Hash_bytes|_Prime_rehash", fn) is not None),
    ("libc", lambda f, fn, obj: "libc.so" in obj),
    # Code inlined from elsewhere: by the source file it comes from.
    ("reading", lambda f, fn, obj: "src/input/" in f),
    ("writing", lambda f, fn, obj: "src/output/" in f or f.endswith("SubsetWriter.cpp")),
    ("loading", lambda f, fn, obj: f.endswith(("FontLoader.cpp", "Numbers.cpp"))),
    ("selection", lambda f, fn, obj: f.endswith(("Selection.cpp", "CharStringWalker.cpp"))),
]
line = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(.*?):(.*?)(?: \[(.*)\])?$")
with open(out + "/summary.txt", "w") as summary:
    for name in names:
        shares, total = {}, None
        try:
            text = open("%s/%s.self.txt" % (out, name)).read().splitlines()
        except OSError:
            continue
        table = False
        for l in text:
            if l.endswith("PROGRAM TOTALS"):
                total = int(l.split()[0].replace(",", ""))
                continue
            if l.endswith("file:function"):
                table = True
                continue
            if table and not l.strip():
                break  # the per-function table ends; annotated sources follow
            m = line.match(l) if table else None
            if not m or total is None:
                continue
            ir = int(m.group(1).replace(",", ""))
            # The function's name without its parameters (which name types).
            fn = m.group(3).replace("(anonymous namespace)::", "").split("(")[0]
            f, obj = m.group(2), m.group(4) or ""
            part = next((p for p, test in parts if test(f, fn, obj)), "other")
            shares[part] = shares.get(part, 0) + ir
        shares["other"] = shares.get("other", 0) + total - sum(shares.values())
        text = ", ".join("%s %.0f%%" % (p, 100.0 * v / total)
                         for p, v in sorted(shares.items(), key=lambda kv: -kv[1]) if v * 200 >= total)
        row = "%-13s %13s instructions: %s" % (name, "{:,}".format(total), text)
        print(row)
        summary.write(row + "\n")
PY
}
echo
echo "Where the instructions go (a function's own instructions, the code inlined into it included):"
summarise
