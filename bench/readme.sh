#!/usr/bin/env bash
# Runs bench/run.sh and puts its tables into README.md in place of the
# previous run: everything between the lines "<!-- bench:begin -->" and
# "<!-- bench:end -->". The tables name the commit they were measured on.
#
#   bench/readme.sh [bench/run.sh options]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
readme=$top/README.md
grep -q '^<!-- bench:begin -->$' "$readme" && grep -q '^<!-- bench:end -->$' "$readme" ||
  { echo "bench/readme.sh: README.md has no <!-- bench:begin --> and <!-- bench:end --> lines" >&2; exit 1; }
tables=$(mktemp "${TMPDIR:-/tmp}/glyphcut-bench-tables.XXXXXX")
trap 'rm -f "$tables" "$readme.new"' EXIT
"$top/bench/run.sh" "$@" >"$tables"
awk -v tables="$tables" '
  /^<!-- bench:begin -->$/ { print; print ""; while ((getline line < tables) > 0) print line; skip = 1; next }
  /^<!-- bench:end -->$/ { skip = 0 }
  !skip { print }' "$readme" >"$readme.new"
mv "$readme.new" "$readme"
echo "bench/readme.sh: README.md updated" >&2
