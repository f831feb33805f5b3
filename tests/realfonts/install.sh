#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts the tool in bin/ and its
# manual page in share/man/man1/: the installed tool starts (its usage
# screen, exit status 1, when run without arguments), the installed page is
# the one of the source tree, groff formats it without a warning, and man
# finds it under the prefix.
#
# The build folder of $GLYPHCUT is installed from when it has one; otherwise
# the tool is configured and built afresh in the work folder.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

command -v cmake >/dev/null 2>&1 || skip "cmake is not installed"
command -v groff >/dev/null 2>&1 || skip "groff is not installed (Debian package groff-base)"

src=$(cd "${GLYPHCUT_SOURCE_DIR:-$REALFONTS_DIR/../..}" && pwd)
[ -f "$src/glyphcut.1" ] || { echo "FAIL: no manual page $src/glyphcut.1"; exit 1; }
start_work

install_build "$src"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

bin=$prefix/bin/glyphcut
page=$prefix/share/man/man1/glyphcut.1

if [ ! -x "$bin" ]; then
  fail "no executable $bin; installed: $(cd "$prefix" && find . -type f | tr '\n' ' ')"
else
  rc=0
  "$bin" >"$WORK/usage.out" 2>"$WORK/usage.err" </dev/null || rc=$?
  [ "$rc" -eq 1 ] || fail "installed glyphcut without arguments: exit status $rc, not 1"
  grep -q '^Usage: Glyphcut \[options\] ' "$WORK/usage.err" ||
    fail "installed glyphcut without arguments printed no usage screen: $(head -c 200 "$WORK/usage.err")"
  [ ! -s "$WORK/usage.out" ] || fail "installed glyphcut wrote to standard output without arguments"
fi

if [ ! -f "$page" ]; then
  fail "no manual page $page; installed: $(cd "$prefix" && find . -type f | tr '\n' ' ')"
else
  cmp -s "$src/glyphcut.1" "$page" || fail "installed $page differs from $src/glyphcut.1"
  rc=0
  groff -ww -man -Tutf8 "$page" >"$WORK/page.txt" 2>"$WORK/groff.err" || rc=$?
  [ "$rc" -eq 0 ] || fail "groff exit status $rc on $page"
  [ ! -s "$WORK/groff.err" ] || fail "groff warnings on $page: $(head -5 "$WORK/groff.err" | tr '\n' '|')"
  grep -q 'glyphcut' "$WORK/page.txt" || fail "groff output of $page has no 'glyphcut'"
  if command -v man >/dev/null 2>&1; then
    # man looks the page up by name under the prefix, as a user's MANPATH would.
    MANWIDTH=80 man -M "$prefix/share/man" glyphcut >"$WORK/man.txt" 2>"$WORK/man.err" </dev/null ||
      fail "man -M $prefix/share/man glyphcut failed: $(head -3 "$WORK/man.err" | tr '\n' '|')"
    grep -q 'GLYPHCUT(1)' "$WORK/man.txt" || fail "man -M $prefix/share/man glyphcut shows no GLYPHCUT(1) page"
  else
    echo "note: man is not installed (Debian package man-db); the lookup by name is not checked"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "install: $failures failed"
  exit 1
fi
echo "install: passed (prefix $prefix, from $build)"
