#!/usr/bin/env bash
# Mutable state at namespace scope, in function-local statics or in class
# statics, as the linker sees it: every data object of the libraries that
# lies in a writable section (.data, .bss and their thread-local forms;
# .data.rel.ro is read-only once relocated) is listed, demangled, and must be
# in allowed.txt, which in turn must name nothing that is gone. Guard
# variables of function-local statics are data objects in .bss too.
# Usage: mutable_globals.sh LIBRARY...   (the static and the shared library)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v objdump >/dev/null 2>&1 || { echo "SKIP: objdump is not installed"; exit 77; }
command -v c++filt >/dev/null 2>&1 || { echo "SKIP: c++filt is not installed"; exit 77; }
[ $# -gt 0 ] || { echo "usage: $0 LIBRARY..."; exit 2; }

allowed=$(grep -v '^#' "$here/allowed.txt" | sed '/^$/d' | sort -u)
# The mutable data objects of one library, demangled. Left out: the
# toolchain's own objects (the unwinder's references DW.ref.*, filled in by
# the dynamic loader, the start files' __dso_handle, __TMC_END__ and
# completed.0, and libgcc's processor features __cpu_model and
# __cpu_features2, filled in once before main for __builtin_cpu_supports;
# in the shared library, the C++ runtime linked into it, see below); the
# suffixes the link-time optimiser gives local names are taken off.
mutable_objects() {
  objdump -t "$1" | awk '
    / O / {
      section = ""
      for (i = 1; i <= NF; ++i) if ($i ~ /^\.(data|bss|tdata|tbss)([.]|$)/) section = $i
      if (section != "" && section !~ /^\.data\.rel\.ro/) print $NF
    }' | sed -E 's/\.(lto_priv|constprop|isra|part)\.[0-9]+$//' |
    grep -vE '^(DW\.ref\..*|__dso_handle|__TMC_END__|completed\.[0-9]+|__cpu_model|__cpu_features2)$' | c++filt | sort -u
}

# The shared library carries the C++ runtime (its handlers, the emergency
# exception pool, the unwinder's registry): those objects are the runtime's,
# found by name among the data objects of the runtime's own archives.
cxx=${CXX:-c++}
runtime=""
if command -v "$cxx" >/dev/null 2>&1; then
  for name in libstdc++.a libgcc_eh.a libgcc.a; do
    archive=$("$cxx" -print-file-name="$name")
    [ -f "$archive" ] && runtime=$(printf '%s\n%s\n' "$runtime" "$(mutable_objects "$archive" 2>/dev/null)")
  done
fi
runtime=$(printf '%s\n' "$runtime" | sed '/^$/d' | sort -u)

failures=0
all=""
for library in "$@"; do
  found=$(mutable_objects "$library")
  if [ -n "$runtime" ] && objdump -p "$library" 2>/dev/null | grep -q 'SONAME'; then
    found=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$runtime"))
  fi
  all=$(printf '%s\n%s\n' "$all" "$found" | sed '/^$/d' | sort -u)
  extra=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$allowed"))
  if [ -n "$extra" ]; then
    echo "FAIL: $(basename "$library"): mutable state not in allowed.txt:"
    printf '%s\n' "$extra" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "$(basename "$library"): $(printf '%s\n' "$found" | sed '/^$/d' | wc -l) mutable objects, all allowed"
  fi
done
gone=$(comm -13 <(printf '%s\n' "$all") <(printf '%s\n' "$allowed"))
if [ -n "$gone" ]; then
  echo "FAIL: allowed.txt names state that no library holds any more (take it out):"
  printf '%s\n' "$gone" | sed 's/^/  /'
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
