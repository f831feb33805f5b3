"""Helpers of the suites that take fonts of any writer (foreign.sh, writers.sh).

Glyph names come from Ghostscript (probe.ps) as hexadecimal text, one
"KEY hex" line each, so that no byte of a name ever passes through the
shell unquoted or into PostScript as program text.

Commands:
  kind FILE          "type1", or what the file is when it is not a Type 1
                     font (the words the tool's message uses)
  plan KEYS          the glyph sets to try on a font whose CharStrings keys
                     (hexadecimal, one a line) are in KEYS; one line per set:
                     NAME, -n-LIST, NAMES-TO-DRAW, ABSENT-LIST
                     (parted by the byte 0x1f)
                     (a set named "whole" has no list: whole-font rewriting)
  union PLAN         the glyphs that any set of a plan draws, once each
  judge FORM OUT OUTPROBE REFPROBE MODE DRAWN UNION
                     judges an output (OUT) by Ghostscript's view of it
                     (the probe results OUTPROBE.*, see common.bash's
                     probe) against the original's (REFPROBE.*, drawn with
                     the glyphs UNION): the outer form (see "form"), the
                     font name, the operands left on the stack, the keys
                     (MODE "whole" wants the same keys; "subset" every
                     drawn glyph and /.notdef when the original has it,
                     and nothing that is not in the original) and every
                     page drawn.  Prints one line per problem.
  form FILE FORM     checks the outer form of an output: "hex" (PFA with
                     the eexec part in hexadecimal), "pfb", "clear"
  fontname FILE      /FontName of a Type 1 font file in any form (PFB, PFA,
                     clear part with LF, CR LF or CR line ends)
"""

import re
import sys

# Bytes a glyph name may hold to be given in a "-n/a/b/" list: printable
# ASCII but "/" (the list's separator).
LISTABLE = re.compile(rb"^[!-.0-~]+$")
# Separates the fields of a plan line (no glyph list can hold it).
SEP = "\x1f"
ABSENT = [b"nonexistentglyph", b"Zz.absent_glyph"]


def hexname(name):
    return "<" + name.hex() + ">"


def read_keys(path):
    keys = set()
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line:
                keys.add(bytes.fromhex(line))
    return keys


def spread(names, count):
    if len(names) <= count:
        return list(names)
    step = (len(names) - 1) / (count - 1)
    return [names[round(i * step)] for i in range(count)]


def plan(keys):
    names = sorted(k for k in keys if k != b".notdef")
    listable = [k for k in names if LISTABLE.match(k)]
    sets = []
    if listable:
        # The first glyphs by name (letters come before the rest); then a
        # spread of the font's glyphs with two that it lacks among them.
        letters = [k for k in listable if k[:1].isalpha()] or listable
        sets.append(("first", letters[:3], []))
        absent = [a for a in ABSENT if a not in keys]
        some = spread(listable, 5)
        sets.append(("absent", some[:2] + absent[:1] + some[2:] + absent[1:], absent))
        # Names with bytes that a shell or PostScript program text would
        # take specially, when the font has them.
        odd = [k for k in listable if not re.match(rb"^[A-Za-z0-9._-]+$", k)]
        if odd:
            sets.append(("odd", odd[:16], []))
    drawn = spread(names, 12)
    lines = []
    for name, chosen, absent in sets:
        seen = []
        for c in chosen:
            if c not in seen:
                seen.append(c)
        nlist = b"/" + b"/".join(seen) + b"/"
        draw = [c for c in seen if c in keys]
        lines.append(SEP.join((
            name, nlist.decode("ascii"), " ".join(hexname(c) for c in draw),
            ("/" + "/".join(a.decode("ascii") for a in absent) + "/") if absent else "")))
    lines.append(SEP.join(("whole", "", " ".join(hexname(c) for c in drawn), "")))
    return lines


def kind(data):
    if not data:
        return "empty file"
    if data[:1] == b"\x80":
        return "type1"
    if data.lstrip(b" \t\r\n\f\0")[:2] == b"%!":
        return "type1"
    head = data[:4]
    if head == b"OTTO":
        return "OpenType font"
    if head in (b"\x00\x01\x00\x00", b"true", b"typ1"):
        return "TrueType font"
    if head == b"ttcf":
        return "TrueType collection"
    if head == b"wOFF":
        return "WOFF font"
    if head == b"wOF2":
        return "WOFF2 font"
    if data.lstrip(b" \t\r\n\f\0")[:5] == b"%PDF-":
        return "PDF file"
    if len(data) >= 4 and data[0] == 1 and data[1] == 0 and 4 <= data[2] <= 255 and 1 <= data[3] <= 4:
        return "bare CFF font"
    return "no PFB header or %! at its start"


def compare(orig, out, mode, drawn):
    problems = []
    extra = sorted(out - orig)
    if extra:
        problems.append("keys not in the original: " + " ".join(
            e.decode("latin-1") for e in extra[:8]))
    if mode == "whole":
        lost = sorted(orig - out)
        if lost:
            problems.append("%d keys of the original lost: %s" % (
                len(lost), " ".join(e.decode("latin-1") for e in lost[:8])))
    else:
        want = set(drawn)
        if b".notdef" in orig:
            want.add(b".notdef")
        lost = sorted(want - out)
        if lost:
            problems.append("glyphs to keep are missing: " + " ".join(
                e.decode("latin-1") for e in lost[:8]))
        # Seac components may be kept beside the chosen glyphs, never more
        # than two for each.
        if len(out) > 3 * len(want) + 1:
            problems.append("%d keys kept for %d chosen glyphs" % (len(out), len(want)))
    return problems


def hexlist(text):
    return [bytes.fromhex(h.strip("<>")) for h in text.split()]


def probe_result(prefix):
    result = {"keys": read_keys(prefix + ".keys"), "stack": None}
    with open(prefix + ".name") as f:
        result["name"] = bytes.fromhex(f.read().strip())
    with open(prefix + ".log", errors="replace") as f:
        for line in f:
            if line.startswith("STACK "):
                result["stack"] = int(line.split()[1])
    return result


def page(prefix, number):
    try:
        with open("%s.%d" % (prefix, number), "rb") as f:
            return f.read()
    except OSError:
        return None


RESOLUTIONS = 3  # probe.ps draws at 72, 100 and 150 dpi


def judge(which, out, outprobe, refprobe, mode, drawn, union):
    with open(out, "rb") as f:
        problems = form(f.read(), which)
    got, ref = probe_result(outprobe), probe_result(refprobe)
    if got["name"] != ref["name"]:
        problems.append("the output defines the font %s, not %s" % (
            printable(got["name"]), printable(ref["name"])))
    if got["stack"] is not None and ref["stack"] is not None and got["stack"] > ref["stack"]:
        problems.append("loading it leaves %d operands on the stack, the original %d" % (
            got["stack"], ref["stack"]))
    problems += compare(ref["keys"], got["keys"], mode, drawn)
    differ = []
    for i, name in enumerate(drawn):
        j = union.index(name)
        for r in range(RESOLUTIONS):
            a = page(refprobe, r * len(union) + j + 1)
            b = page(outprobe, r * len(drawn) + i + 1)
            if a is None or b is None or a != b:
                differ.append(printable(name))
                break
    if differ:
        problems.append("Ghostscript draws /%s/ differently from the original" % "/".join(differ[:8]))
    return problems


def fontname(data):
    if data[:2] == b"\x80\x01":
        size = int.from_bytes(data[2:6], "little")
        data = data[6:6 + size]
    m = re.search(rb"/FontName[ \t\r\n]*/([^ \t\r\n/\[\]{}()<>%]+)", data[:65536])
    return m.group(1).decode("latin-1") if m else ""


def form(data, which):
    problems = []
    if which == "pfb":
        pos, types = 0, []
        while pos < len(data):
            if data[pos] != 0x80 or pos + 2 > len(data):
                problems.append("PFB framing broken at byte %d" % pos)
                break
            t = data[pos + 1]
            types.append(t)
            if t == 3:
                if pos + 2 != len(data):
                    problems.append("%d bytes after the PFB end marker" % (len(data) - pos - 2))
                break
            if t not in (1, 2) or pos + 6 > len(data):
                problems.append("bad PFB segment type %d at byte %d" % (t, pos))
                break
            size = int.from_bytes(data[pos + 2:pos + 6], "little")
            if pos + 6 + size > len(data):
                problems.append("PFB segment at byte %d runs past the end" % pos)
                break
            pos += 6 + size
        else:
            problems.append("no PFB end marker")
        if not problems and (types[:2] != [1, 2] or 2 not in types):
            problems.append("PFB segments %s, not text then binary" % types)
        return problems
    if data[:1] == b"\x80":
        return ["the output is PFB"]
    if which == "clear":
        if not data.startswith(b"mark %%\n"):
            problems.append('clear-text output does not begin with "mark %%\\n"')
        if re.search(rb"currentfile[ \t\r\n]+eexec", data):
            problems.append("clear-text output has an eexec part")
        return problems
    m = re.search(rb"currentfile[ \t\r\n]+eexec[ \t\r\n]+", data)
    if not m:
        return ["no \"currentfile eexec\" in the output"]
    body = data[m.end():m.end() + 512]
    bad = re.sub(rb"[0-9A-Fa-f\r\n]", b"", body)
    if len(body) < 8 or bad:
        problems.append("the eexec part does not start as hexadecimal lines")
    return problems


def printable(name):
    return "".join(chr(b) if 33 <= b <= 126 else "\\x%02x" % b for b in name)


def main(argv):
    cmd = argv[1]
    if cmd == "kind":
        with open(argv[2], "rb") as f:
            print(kind(f.read()))
    elif cmd == "plan":
        for line in plan(read_keys(argv[2])):
            print(line)
    elif cmd == "union":
        union = []
        with open(argv[2]) as f:
            for line in f:
                for name in hexlist(line.rstrip("\n").split(SEP)[2]):
                    if name not in union:
                        union.append(name)
        print(" ".join(hexname(n) for n in union))
    elif cmd == "judge":
        problems = judge(argv[2], argv[3], argv[4], argv[5], argv[6],
                         hexlist(argv[7]), hexlist(argv[8]))
        for p in problems:
            print(p)
        return 1 if problems else 0
    elif cmd == "form":
        with open(argv[2], "rb") as f:
            problems = form(f.read(), argv[3])
        for p in problems:
            print(p)
        return 1 if problems else 0
    elif cmd == "fontname":
        with open(argv[2], "rb") as f:
            print(fontname(f.read()))
    else:
        sys.exit("unknown command " + cmd)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
