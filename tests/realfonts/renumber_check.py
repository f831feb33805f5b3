#!/usr/bin/python3
"""Checks of subsets written with --renumber-subrs (renumber.sh).

Commands:
  pick KEYS FONT   the glyphs to subset: a spread of the font's glyphs (from
                   Ghostscript's CharStrings keys, hexadecimal, one a line,
                   in KEYS; KEYS "-": the font's CharStrings as read here)
                   and, when the font uses them, glyphs built with seac,
                   glyphs that replace hints and glyphs with flex.  Prints
                   two lines: the -n list and the glyphs to draw
                   (hexadecimal strings for probe.ps); nothing when KEYS is
                   "-" and the font cannot be read here.
  check ORIG LIST FORM:OUT...
                   each OUT (of FORM hex, pfb or clear) is ORIG subset to
                   the -n list LIST with its Subrs renumbered: the array
                   has no gap past entry 2; each kept glyph, with every subroutine call
                   expanded in place, is the same program as in ORIG, the
                   numbers that name subroutines aside; for the PFA and PFB
                   forms fontTools' pen draws each kept glyph as from ORIG.
                   One line per problem, "FORM: problem", status 1 when
                   there is any; "NOTE ..." lines tell what was not judged.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import t1check  # noqa: E402

# Only the programs are compared here, not the layout: the end of the
# private part may also be "mark" and "currentfile closefile" on two lines
# (AFDKO's tx writes it so).
t1check.CLOSEFILE = re.compile(rb"[ \t]*mark\s+currentfile closefile(\r\n|\n|\r)")

LISTABLE = re.compile(rb"^[!-.0-~]+$")
MAX_EXPANDED = 200000


def tokens(body, leniv):
    """The charstring as (kind, value) pairs: 'n' numbers, 'op' commands,
    'esc' two-byte commands; a cut-off number or escape ends the list."""
    code = t1check.charstring_plain(body, leniv) if leniv >= 0 else body
    out = []
    i = 0
    while i < len(code):
        v = code[i]
        i += 1
        if v >= 32:
            if v <= 246:
                out.append(("n", v - 139))
            elif v <= 254:
                if i >= len(code):
                    break
                w = code[i]
                i += 1
                out.append(("n", (v - 247) * 256 + w + 108 if v <= 250 else -(v - 251) * 256 - w - 108))
            else:
                if i + 4 > len(code):
                    break
                out.append(("n", int.from_bytes(code[i:i + 4], "big", signed=True)))
                i += 4
        elif v == 12:
            if i >= len(code):
                break
            out.append(("esc", code[i]))
            i += 1
        else:
            out.append(("op", v))
    return out


def expand(font, body):
    """The glyph's program with every callsubr replaced by the subroutine it
    calls (to its return), as a list of [kind, value]; a number that some
    callsubr takes, directly or through othersubr 3 and pop, becomes
    ['subr', None]: a renumbered font differs from its original only there."""
    subrs, count = font.subrs()
    out = []
    stack = []   # (value, index in out or None)
    other = []

    def run(body, depth):
        for kind, value in tokens(body, font.leniv):
            if len(out) > MAX_EXPANDED:
                return
            if kind == "n":
                out.append(["n", value])
                stack.append((value, len(out) - 1))
                continue
            out.append([kind, value])
            if kind == "op" and value == 10:
                n, at = stack.pop() if stack else (None, None)
                if at is not None:
                    out[at] = ["subr", None]
                if n is not None and 0 <= n < count and n in subrs and depth < 32:
                    run(subrs[n], depth + 1)
                continue
            if kind == "op" and value == 11:
                return
            if kind == "esc" and value == 16:
                which = stack.pop() if stack else (None, None)
                n = stack.pop() if stack else (0, None)
                k = n[0] if isinstance(n[0], int) and 0 <= n[0] <= 32 else 0
                other[:] = [stack.pop() if stack else (0, None) for _ in range(k)]
                del which
                continue
            if kind == "esc" and value == 17:
                stack.append(other.pop() if other else (0, None))
                continue
            if kind == "esc" and value == 12:
                b = stack.pop() if stack else (1, None)
                a = stack.pop() if stack else (0, None)
                stack.append((int(a[0] / b[0]) if b[0] else 0, None))
                continue
            if kind == "esc" and value == 33:
                del stack[-2:]
                continue
            if kind == "esc" and value == 6:
                del stack[-5:]
                continue
            # Every other command takes all its operands.
            stack.clear()

    run(body, 0)
    return out


def read_keys(path):
    with open(path) as f:
        return [bytes.fromhex(line.strip()) for line in f if line.strip()]


def uses(font, body, pred):
    return any(pred(k, v) for k, v in tokens(body, font.leniv))


def cmd_pick(keys_path, font_path):
    font = None
    try:
        font = t1check.Font(font_path)
    except (t1check.FontError, ValueError, IndexError, KeyError):
        if keys_path == "-":
            return
    if keys_path == "-":
        keys = [n.encode("latin-1") for n, _ in font.charstrings]
    else:
        keys = read_keys(keys_path)
    names = sorted(set(k for k in keys if k != b".notdef" and LISTABLE.match(k)))
    chosen = t1check.spread(names, 8)
    try:
        if font is None:
            raise ValueError("unread")
        glyphs = {n.encode("latin-1"): b for n, b in font.charstrings}
        subrs, _ = font.subrs()

        def reaches(body, pred, depth=0):
            # The glyph or a subroutine it calls (by a literal) uses pred.
            toks = tokens(body, font.leniv)
            if any(pred(k, v) for k, v in toks):
                return True
            if depth >= 4:
                return False
            for (k0, v0), (k1, v1) in zip(toks, toks[1:]):
                if k0 == "n" and (k1, v1) == ("op", 10) and v0 in subrs and reaches(subrs[v0], pred, depth + 1):
                    return True
            return False

        seac = [n for n in names if n in glyphs and reaches(glyphs[n], lambda k, v: (k, v) == ("esc", 6))]
        hints = [n for n in names if n in glyphs and reaches(glyphs[n], lambda k, v: (k, v) == ("esc", 17))]
        flex = [n for n in names if n in glyphs and reaches(glyphs[n], lambda k, v: (k, v) == ("esc", 33))]
        for extra in (seac[:2], hints[:2], flex[:1]):
            for n in extra:
                if n not in chosen:
                    chosen.append(n)
    except (t1check.FontError, ValueError, IndexError, KeyError):
        pass
    print("/" + "/".join(n.decode("latin-1") for n in chosen) + "/")
    draw = [n for n in chosen]
    if b".notdef" in keys:
        draw.append(b".notdef")
    print(" ".join("<" + n.hex() + ">" for n in draw))


def pens(path, names):
    from fontTools.t1Lib import T1Font
    from fontTools.pens.recordingPen import RecordingPen
    font = T1Font(path)
    gs = font.getGlyphSet()
    out = {}
    for n in names:
        pen = RecordingPen()
        gs[n].draw(pen)
        out[n] = pen.value
    return out


def read_tolerantly(path):
    """t1check.Font of an original, also of the forms other writers use that
    t1check leaves to its own checks: the eexec part starting on the
    "currentfile eexec" line itself (AFDKO), bytes after a PFB's end
    marker."""
    try:
        return t1check.Font(path)
    except t1check.FontError as first:
        data = open(path, "rb").read()
        fixed = re.sub(rb"currentfile eexec[ \t]+(?=[0-9A-Fa-f])", b"currentfile eexec\n", data, count=1)
        end = data.find(b"\x80\x03") if data[:1] == b"\x80" else -1
        if data[:1] == b"\x80":
            pos = 0
            while pos + 6 <= len(data) and data[pos] == 0x80 and data[pos + 1] in (1, 2):
                pos += 6 + int.from_bytes(data[pos + 2:pos + 6], "little")
            if data[pos:pos + 2] == b"\x80\x03":
                fixed = data[:pos + 2]
        del end
        if fixed == data:
            raise first
        import tempfile
        with tempfile.NamedTemporaryFile(suffix=os.path.splitext(path)[1]) as f:
            f.write(fixed)
            f.flush()
            return t1check.Font(f.name)


class Original:
    """The original font, read once for all outputs."""

    def __init__(self, path):
        self.path = path
        self.read_error = None
        try:
            self.font = read_tolerantly(path)
            self.glyphs = dict(self.font.charstrings)
        except t1check.FontError as e:
            self.font = None
            self.glyphs = {}
            self.read_error = str(e)
        self.expanded = {}
        self.pen_error = None
        self.pen_values = {}
        try:
            from fontTools.t1Lib import T1Font
            self.glyph_set = T1Font(path).getGlyphSet()
        except Exception as e:   # fontTools cannot read every writer's fonts
            self.glyph_set = None
            self.pen_error = "%s: %s" % (type(e).__name__, str(e)[:80])

    def expand(self, name):
        if name not in self.expanded:
            self.expanded[name] = expand(self.font, self.glyphs[name])
        return self.expanded[name]

    def pen(self, name):
        from fontTools.pens.recordingPen import RecordingPen
        if name not in self.pen_values:
            pen = RecordingPen()
            self.glyph_set[name].draw(pen)
            self.pen_values[name] = pen.value
        return self.pen_values[name]


def check_output(original, out_path, form, listed):
    problems = []
    orig = original.font
    if orig is None:
        # What t1check cannot read in the original it cannot read in the
        # output either: fontTools alone judges the glyphs asked for.
        return check_pens(original, out_path, form, listed + [".notdef"], missing_ok=True)
    out = t1check.Font(out_path)
    kept = [n for n, _ in out.charstrings]
    # The Subrs: no gap past the conventional entries 0 to 2 (which clear
    # text leaves out when nothing reaches them).
    for count, entries in out.subr_arrays:
        missing = set(range(count)) - set(i for i, _ in entries)
        if len(out.subr_arrays) == 1 and any(m >= 3 for m in missing):
            problems.append("Subrs array of %d without the entries %s" % (count, sorted(missing)[:20]))
    if len(orig.subr_arrays) == 1 and len(out.subr_arrays) == 1:
        if out.subr_arrays[0][0] > orig.subr_arrays[0][0]:
            problems.append("Subrs array grew from %d to %d" % (orig.subr_arrays[0][0], out.subr_arrays[0][0]))
    for name, body in out.charstrings:
        if name not in original.glyphs:
            problems.append("glyph /%s is not in the original" % name)
            continue
        a = original.expand(name)
        b = expand(out, body)
        if a != b:
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            problems.append("glyph /%s expanded differs at token %d: %s / %s" %
                            (name, at, a[at:at + 6], b[at:at + 6]))
    return problems + check_pens(original, out_path, form, kept)


def check_pens(original, out_path, form, kept, missing_ok=False):
    problems = []
    if form in ("hex", "pfb") and original.glyph_set is not None:
        try:
            if missing_ok:
                kept = [n for n in kept if n in original.glyph_set]
            got = pens(out_path, kept)
            for n in kept:
                if original.pen(n) != got[n]:
                    problems.append("fontTools draws /%s otherwise" % n)
        except Exception as e:
            problems.append("fontTools: %s: %s" % (type(e).__name__, str(e)[:120]))
    return problems


def cmd_check(orig_path, glyph_list, outputs):
    listed = [n for n in glyph_list.split("/") if n]
    original = Original(orig_path)
    if original.read_error is not None:
        # Ghostscript and fontTools still judge what they draw.
        print("NOTE the programs are not compared: the original: %s" % original.read_error)
    if original.pen_error is not None:
        print("NOTE fontTools does not read the original: %s" % original.pen_error)
    failed = False
    for item in outputs:
        form, path = item.split(":", 1)
        try:
            problems = check_output(original, path, form, listed)
        except t1check.FontError as e:
            problems = ["cannot read: %s" % e]
        for p in problems:
            print("%s: %s" % (form, p))
        failed = failed or bool(problems)
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[0] == "pick":
        cmd_pick(argv[1], argv[2])
        return 0
    if len(argv) >= 4 and argv[0] == "check":
        return cmd_check(argv[1], argv[2], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
