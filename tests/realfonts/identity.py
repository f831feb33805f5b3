#!/usr/bin/python3
"""The subset's own identity, read with this suite's reader (t1check.py).

Commands (each prints one line per problem and exits 1 if there is any):
  claims FONT          exit 0 when the font defines /UniqueID or /XUID or
                       names itself in code ("FontDirectory/X known"), else 3
  pick KEYS            print the -n list and the probe's hexadecimal names of
                       up to four glyphs of the font (KEYS: probe's key file)
  check ORIG OUT NAME  OUT (a subset of ORIG) is named NAME, defines no
                       /UniqueID or /XUID, keeps every line of code that
                       only mentions them, and renames the font's own name
                       wherever its code names it
"""

import re
import sys

import t1check

DEFINITION = re.compile(rb"/(UniqueID\s+-?\d+|XUID\s*\[[\d\s-]*\])\s+((readonly|noaccess|executeonly)\s+)?def")


def code_lines(font):
    """The lines of the font's text outside comments."""
    lines = []
    for line in (font.clear + b"\n" + font.private).replace(b"\r", b"\n").split(b"\n"):
        code = line.split(b"%")[0].strip()
        if code:
            lines.append(code)
    return lines


def cmd_claims(path):
    font = t1check.Font(path)
    text = b"\n".join(code_lines(font))
    name = font.fontname().encode("latin-1")
    if DEFINITION.search(text) or re.search(rb"/" + re.escape(name) + rb"\s+(known|findfont)", text):
        return 0
    return 3


def cmd_pick(keys_path):
    names = sorted(bytes.fromhex(line.strip()) for line in open(keys_path) if line.strip())
    names = [n for n in names if n != b".notdef" and re.fullmatch(rb"[A-Za-z0-9._]+", n)]
    step = max(len(names) // 4, 1)
    chosen = names[::step][:4]
    print("/" + "/".join(n.decode() for n in chosen) + "/")
    print(" ".join("<" + n.hex() + ">" for n in chosen + [b".notdef"]))
    return 0


def cmd_check(orig_path, out_path, name):
    problems = []
    orig, out = t1check.Font(orig_path), t1check.Font(out_path)
    if out.fontname() != name:
        problems.append("FontName %s, not %s" % (out.fontname(), name))
    old = orig.fontname().encode("latin-1")
    new = name.encode("latin-1")
    mentions = lambda lines, n: [l for l in lines if re.search(rb"/" + re.escape(n) + rb"(?![^\s/\[\]{}()<>%])", l)]
    orig_lines, out_lines = code_lines(orig), code_lines(out)
    for line in out_lines:
        if DEFINITION.search(line):
            problems.append("keeps %r" % line[:80])
    if old != new and mentions(out_lines, old):
        problems.append("still names %s: %r" % (old.decode("latin-1"), mentions(out_lines, old)[0][:80]))
    if len(mentions(out_lines, new)) < len(mentions(orig_lines, old)):
        problems.append("names %s on %d lines, the original %s on %d" % (
            name, len(mentions(out_lines, new)), old.decode("latin-1"), len(mentions(orig_lines, old))))
    keep = lambda lines: [DEFINITION.sub(b"", l) for l in lines if re.search(rb"UniqueID|XUID", DEFINITION.sub(b"", l))]
    renamed = [l.replace(b"/" + old, b"/" + new) for l in keep(orig_lines)]
    if keep(out_lines) != renamed:
        problems.append("the code that tests UniqueID or XUID changed: %r" % (set(renamed) ^ set(keep(out_lines))))
    return problems


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "claims":
            return cmd_claims(argv[2])
        if len(argv) == 3 and argv[1] == "pick":
            return cmd_pick(argv[2])
        if len(argv) == 5 and argv[1] == "check":
            problems = cmd_check(*argv[2:])
        else:
            print(__doc__)
            return 2
    except (t1check.FontError, OSError, ValueError) as e:
        problems = ["%s: %s" % (type(e).__name__, e)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
