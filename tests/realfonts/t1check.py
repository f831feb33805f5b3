#!/usr/bin/python3
"""Independent reader for the real-font checks of Glyphcut.

It reads a Type 1 font in any of the forms the checks meet (PFB, PFA with a
hexadecimal eexec part, the text form with a raw binary eexec part, and the
clear-text form written with -x0), splits it into clear part, private part
and trailer, parses the Subrs and CharStrings entries, and compares a
converted or subset font with its original.  Charstrings are decrypted here
only to follow callsubr, hint replacement (othersubr 3) and seac.

Commands (each prints one line per problem and exits 1 if there is any):
  info FONT                   print four lines: the /FontName, a few glyph
                              names worth drawing, a -n glyph list, and the
                              glyphs a subset to that list must keep
  whole ORIG OUT...           OUT is ORIG rewritten whole (PFA or PFB)
  subset ORIG LIST OUT...     OUT is ORIG subset to the -n list LIST
"""

import re
import sys

from fontTools.encodings.StandardEncoding import StandardEncoding

WHITE = b" \t\r\n\f\0"
HEX = b"0123456789abcdefABCDEF"
TRAILER = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
CLOSEFILE = re.compile(rb"[ \t]*mark currentfile closefile(\r\n|\n|\r)")
SEGMENT_MAX = 32000


class FontError(Exception):
    pass


def eexec_decrypt(data, key):
    out = bytearray(len(data))
    for i, c in enumerate(data):
        out[i] = c ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def read_pfb_segments(data):
    """Segments as (type, bytes) up to the end marker; raises on bad framing."""
    segs = []
    pos = 0
    while True:
        if pos + 2 > len(data) or data[pos] != 0x80:
            raise FontError("PFB: no segment marker at offset %d" % pos)
        kind = data[pos + 1]
        if kind == 3:
            if pos + 2 != len(data):
                raise FontError("PFB: %d bytes after the end marker"
                                % (len(data) - pos - 2))
            return segs
        if kind not in (1, 2):
            raise FontError("PFB: segment type %d at offset %d" % (kind, pos))
        if pos + 6 > len(data):
            raise FontError("PFB: segment header cut at offset %d" % pos)
        n = int.from_bytes(data[pos + 2:pos + 6], "little")
        if pos + 6 + n > len(data):
            raise FontError("PFB: segment at offset %d runs past the end" % pos)
        segs.append((kind, data[pos + 6:pos + 6 + n]))
        pos += 6 + n


class Font:
    """A Type 1 font split into its parts.

    form     'pfb', 'hex' (PFA), 'binary' (text with raw eexec) or 'clear'
    clear    the clear part through the line that starts the eexec part
             (for 'clear': the lines between "mark %%" and "systemdict begin")
    lead     the four decrypted lead bytes of the eexec part (None for 'clear')
    private  the decrypted private part after the lead bytes, through the
             "mark currentfile closefile" line (for 'clear': the text between
             "systemdict begin" and "end cleartomark%%")
    after    what follows the encrypted part (zeros, cleartomark, more)
    """

    def __init__(self, path):
        self.path = path
        self.data = open(path, "rb").read()
        self.segments = None
        data = self.data
        if data[:1] == b"\x80":
            self.form = "pfb"
            self.segments = read_pfb_segments(data)
            kinds = [k for k, _ in self.segments]
            first_bin = kinds.index(2) if 2 in kinds else len(kinds)
            end_bin = first_bin
            while end_bin < len(kinds) and kinds[end_bin] == 2:
                end_bin += 1
            self.clear = b"".join(s for _, s in self.segments[:first_bin])
            cipher = b"".join(s for _, s in self.segments[first_bin:end_bin])
            self.after = b"".join(s for _, s in self.segments[end_bin:])
            self._decrypt(cipher)
        elif data.startswith(b"mark %%\n"):
            self.form = "clear"
            start = data.find(b"\nsystemdict begin\n")
            end = data.find(b"\nend cleartomark%%\n")
            if start < 0 or end < start:
                raise FontError("clear text: no 'systemdict begin' ... "
                                "'end cleartomark%%' frame")
            self.clear = data[len(b"mark %%\n"):start + 1]
            self.lead = None
            self.private = data[start + len(b"\nsystemdict begin\n"):end + 1]
            self.after = data[end + len(b"\nend cleartomark%%\n"):]
        else:
            m = re.search(rb"currentfile eexec(\r\n|\n|\r)", data)
            if not m:
                raise FontError("no 'currentfile eexec' line")
            self.clear = data[:m.end()]
            pos = m.end()
            while pos < len(data) and data[pos] in b" \t\r\n":
                pos += 1
            if all(c in HEX for c in data[pos:pos + 4]):
                self.form = "hex"
                end = pos
                while end < len(data) and (data[end] in HEX or data[end] in WHITE):
                    end += 1
                digits = re.sub(rb"\s", b"", data[pos:end])
                cipher = bytes.fromhex(digits[:len(digits) // 2 * 2].decode())
                self.after = data[end:]
            else:
                self.form = "binary"
                cipher = data[pos:]
                self.after = b""
            self._decrypt(cipher)
        self.parse_private()

    def _decrypt(self, cipher):
        plain = eexec_decrypt(cipher, 55665)
        self.lead = plain[:4]
        self.private = plain[4:]   # cut at the closefile line by parse_private

    # -- private part -------------------------------------------------------

    def parse_private(self):
        p = self.private
        m = re.search(rb"/lenIV\s+(-?\d+)", p)
        self.leniv = int(m.group(1)) if m else 4
        self.subr_arrays = []   # [(declared count, [(index, body)])]
        self.charstrings = []   # [(name, body)]
        self.charstrings_declared = None
        self.skeleton = []      # tokens outside the entries
        pos = 0
        clear = self.form == "clear"
        # A header and the rest of its line; its entries follow.
        header = re.compile(rb"/Subrs\s+(\d+)([^\r\n]*)|/CharStrings\s+(\d+)([^\r\n]*)")
        while True:
            m = header.search(p, pos)
            if not m:
                break
            self.skeleton += p[pos:m.start()].split()
            if m.group(1) is not None:
                self.skeleton += [b"/Subrs", b"#"] + m.group(2).split() + [b"<SUBRS>"]
                entries, pos = self._entries(p, m.end(), clear, subrs=True)
                self.subr_arrays.append((int(m.group(1)), entries))
            else:
                if self.charstrings_declared is not None:
                    raise FontError("two CharStrings dictionaries")
                self.skeleton += [b"/CharStrings", b"#"] + m.group(4).split() + [b"<CHARSTRINGS>"]
                self.charstrings, pos = self._entries(p, m.end(), clear, subrs=False)
                self.charstrings_declared = int(m.group(3))
        if self.charstrings_declared is None:
            raise FontError("no /CharStrings dictionary in the private part")
        if clear:
            rest = p[pos:]
            self.private_end = len(p)
        else:
            m = CLOSEFILE.search(p, pos)
            if not m:
                raise FontError("no 'mark currentfile closefile' line")
            rest = p[pos:m.start()]
            self.private_end = m.end()
            self.private = p[:m.end()]
        self.skeleton += rest.split()

    @staticmethod
    def _entries(p, pos, clear, subrs):
        if clear:
            pat = (rb"\s*dup\s+(\d+)\s*<([0-9A-Fa-f\s]*)>\s*(noaccess put|readonly put|\S+)" if subrs else
                   rb"\s*/([^\s/\[\]{}()<>%]+)\s*<([0-9A-Fa-f\s]*)>\s*(noaccess def|readonly def|\S+)")
        else:
            pat = (rb"\s*dup\s+(\d+)\s+(\d+)\s+(\S+)\s" if subrs else
                   rb"\s*/([^\s/\[\]{}()<>%]+)\s+(\d+)\s+(\S+)\s")
        pat = re.compile(pat)
        close = re.compile(rb"\s*(NP|\||noaccess put|readonly put)" if subrs else
                           rb"\s*(ND|\|-|noaccess def|readonly def)")
        entries = []
        while True:
            m = pat.match(p, pos)
            if not m:
                return entries, pos
            key = int(m.group(1)) if subrs else m.group(1).decode("latin-1")
            if clear:
                body = bytes.fromhex(re.sub(rb"\s", b"", m.group(2)).decode())
                entries.append((key, body))
                pos = m.end()
                continue
            n = int(m.group(2))
            body = p[m.end():m.end() + n]
            c = close.match(p, m.end() + n)
            if len(body) != n or not c:
                raise FontError("entry %r: body or closing token broken" % (key,))
            entries.append((key, body))
            pos = c.end()

    def subrs(self):
        """The last Subrs array as {index: body} and its declared count."""
        if not self.subr_arrays:
            return {}, 0
        count, entries = self.subr_arrays[-1]
        return dict(entries), count

    def fontname(self):
        m = re.search(rb"/FontName\s*/([^\s/\[\]{}()<>%]+)", self.clear)
        if not m:
            raise FontError("no /FontName")
        return m.group(1).decode("latin-1")

    def tail(self):
        """PostScript after the font's own cleartomark, as a rewrite keeps it."""
        src = self.after if self.form == "pfb" else self.data
        i = src.rfind(b"cleartomark")
        if i < 0:
            return b""
        rest = src[i + len(b"cleartomark"):]
        for end in (b"\r\n", b"\n", b"\r"):
            if rest.startswith(end):
                rest = rest[len(end):]
                break
        return rest if rest.strip(WHITE) else b""


def charstring_plain(body, leniv):
    plain = eexec_decrypt(body, 4330)
    return plain[leniv:] if leniv > 0 else plain


CLEARING = {1, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 21, 22, 30, 31}
CLEARING_12 = {0, 1, 2, 7}


class Walker:
    """Marks what the chosen glyphs reach: callsubr targets, Subrs entry 3
    on hint replacement, and seac components (by StandardEncoding code)."""

    def __init__(self, font):
        self.font = font
        self.subrs, self.subr_count = font.subrs()
        self.glyphs = font.charstrings
        self.used_subrs = set()
        self.used_glyphs = [False] * len(self.glyphs)
        self.stack = []
        self.other = []
        self.problems = []

    def pop(self):
        return self.stack.pop() if self.stack else 0

    def walk(self, body, depth=0):
        code = charstring_plain(body, self.font.leniv)
        i = 0
        while i < len(code):
            v = code[i]
            i += 1
            if v >= 32:
                if v <= 246:
                    self.stack.append(v - 139)
                elif v <= 250:
                    self.stack.append((v - 247) * 256 + code[i] + 108)
                    i += 1
                elif v <= 254:
                    self.stack.append(-(v - 251) * 256 - code[i] - 108)
                    i += 1
                else:
                    n = int.from_bytes(code[i:i + 4], "big", signed=True)
                    i += 4
                    self.stack.append(n)
            elif v == 10:
                n = self.pop()
                if not 0 <= n < self.subr_count:
                    self.problems.append("call of subroutine %d outside the array" % n)
                    continue
                self.used_subrs.add(n)
                if n in self.subrs and depth < 32:
                    self.walk(self.subrs[n], depth + 1)
            elif v == 11:
                return
            elif v == 12:
                x = code[i]
                i += 1
                if x == 6:
                    accent, base = self.pop(), self.pop()
                    for _ in range(3):
                        self.pop()
                    for c in (accent, base):
                        self.seac_component(c, depth)
                elif x == 12:
                    b, a = self.pop(), self.pop()
                    self.stack.append(int(a / b) if b else 0)
                elif x == 16:
                    which, n = self.pop(), self.pop()
                    self.other = [self.pop() for _ in range(max(n, 0))]
                    if which == 3:
                        self.used_subrs.add(3)
                elif x == 17:
                    self.stack.append(self.other.pop() if self.other else 0)
                elif x == 33:
                    self.pop()
                    self.pop()
                elif x in CLEARING_12:
                    self.stack.clear()
            elif v in CLEARING:
                self.stack.clear()

    def seac_component(self, code, depth):
        name = StandardEncoding[code] if 0 <= code < 256 else ".notdef"
        if name == ".notdef":
            return
        for k, (gname, body) in enumerate(self.glyphs):
            if gname == name:
                if not self.used_glyphs[k]:
                    self.used_glyphs[k] = True
                    self.stack.clear()
                    self.walk(body, depth + 1)
                return

    def select(self, glyph_list):
        for k, (name, body) in enumerate(self.glyphs):
            if name == ".notdef" or ("/%s/" % name) in glyph_list:
                self.used_glyphs[k] = True
                self.stack.clear()
                self.walk(body)


# -- commands ----------------------------------------------------------------

NAMED = ["A", "a", "Aacute", "eacute", "nonexistentglyph"]
RENDER_FIRST = ["A", "g", "Aacute", "eacute", "ccedilla", "zero"]


def spread(names, count):
    """count names spread evenly over names."""
    if not names or count <= 0:
        return []
    step = max(len(names) // (count + 1), 1)
    return [names[min(step * (k + 1), len(names) - 1)] for k in range(count)]


def glyph_names(font):
    seen = []
    for name, _ in font.charstrings:
        if name != ".notdef" and name not in seen:
            seen.append(name)
    return seen


def pick(font):
    names = glyph_names(font)
    picked = [n for n in RENDER_FIRST if n in names]
    for n in spread([n for n in names if n not in picked], 6 - len(picked)):
        if n not in picked:
            picked.append(n)
    return picked


def plan_list(font):
    names = glyph_names(font)
    wanted = list(NAMED)
    if sum(n in names for n in NAMED) < 2:
        wanted[1:1] = spread(names, 2)
    return "/" + "/".join(wanted) + "/"


def expected_subset(font, glyph_list):
    w = Walker(font)
    w.select(glyph_list)
    return w


def cmd_info(font):
    glyph_list = plan_list(font)
    w = expected_subset(font, glyph_list)
    kept = []
    for k, (name, _) in enumerate(font.charstrings):
        if w.used_glyphs[k] and name not in kept:
            kept.append(name)
    print(font.fontname())
    print(" ".join(pick(font)))
    print(glyph_list)
    print(" ".join(kept))
    return ["original: " + p for p in sorted(set(w.problems))]


def normal_line_ends(text):
    return text.replace(b"\r\n", b"\n").replace(b"\r", b"\n")


def check_eexec_layout(orig, out, problems):
    """The outer form a rewrite must have: hexadecimal lines of 64 digits or
    PFB segments, the lead bytes, the trailer and the kept PostScript."""
    tail = orig.tail()
    if out.form not in ("hex", "pfb"):
        problems.append("output form is %s, not PFA (hex) or PFB" % out.form)
        return
    if not re.fullmatch(rb"[A-Z]{3}!", out.lead):
        problems.append("lead bytes %r are not three capitals and '!'" % out.lead)
    if out.form == "hex":
        if not out.clear.endswith(b"currentfile eexec\n"):
            problems.append("clear part does not end with 'currentfile eexec\\n'")
        data = out.data
        end = TRAILER + tail
        if not data.endswith(end):
            problems.append("does not end with 8 lines of zeros, 'cleartomark\\n'"
                            " and the font's own tail %r" % tail)
            return
        hexpart = data[len(out.clear):len(data) - len(end)]
        if not re.fullmatch(rb"([0-9A-F]{64}\n)*([0-9A-F]{2}){1,32}\n", hexpart):
            problems.append("eexec part is not upper-case hex in lines of 64 digits")
    else:
        kinds = "".join(str(k) for k, _ in out.segments)
        if not re.fullmatch(r"1+2+1", kinds):
            problems.append("PFB segment types %s, want text, binary, text" % kinds)
            return
        for k, (kind, seg) in enumerate(out.segments):
            last_of_run = k + 1 == len(out.segments) or out.segments[k + 1][0] != kind
            if len(seg) == 0 or len(seg) > SEGMENT_MAX or (
                    not last_of_run and len(seg) != SEGMENT_MAX):
                problems.append("PFB segment %d (type %d) holds %d bytes"
                                % (k, kind, len(seg)))
        if out.segments[-1][1] != TRAILER + tail:
            problems.append("last text segment is not the 532-byte trailer "
                            "followed by the font's own tail %r" % tail)
        first_bin = kinds.index("2")
        c = out.segments[first_bin][1][:4]
        if c[:1] and c[0] in WHITE:
            problems.append("first eexec byte 0x%02X is white space" % c[0])
        if len(c) == 4 and all(b in HEX for b in c):
            problems.append("first four eexec bytes %r are all hex digits" % c)


def cmd_whole(orig, outs):
    problems = []
    for path in outs:
        try:
            out = Font(path)
        except FontError as e:
            problems.append("%s: %s" % (path, e))
            continue
        p = []
        check_eexec_layout(orig, out, p)
        if out.clear != normal_line_ends(orig.clear):
            p.append("clear part differs from the original's")
        if out.private != orig.private:
            p.append("decrypted private part differs from the original's")
        problems += ["%s: %s" % (path, x) for x in p]
    return problems


def cmd_subset(orig, glyph_list, outs):
    w = expected_subset(orig, glyph_list)
    want_glyphs = [g for k, g in enumerate(orig.charstrings) if w.used_glyphs[k]]
    orig_subrs, orig_count = orig.subrs()
    used = w.used_subrs
    want_count = max(used) + 1 if used else 1
    if not orig.subr_arrays:
        want_count = None
    problems = ["original: " + p for p in sorted(set(w.problems))]
    for path in outs:
        p = []
        try:
            out = Font(path)
        except FontError as e:
            problems.append("%s: %s" % (path, e))
            continue
        if out.form == "clear":
            if out.clear != normal_line_ends(orig.clear)[:-len(b"currentfile eexec\n")]:
                p.append("clear part differs from the original's")
            if out.after:
                p.append("%d bytes after 'end cleartomark%%%%'" % len(out.after))
        else:
            check_eexec_layout(orig, out, p)
            if out.clear != normal_line_ends(orig.clear):
                p.append("clear part differs from the original's")
        if out.skeleton != orig.skeleton:
            p.append("private part outside Subrs and CharStrings differs")
        names = [n for n, _ in out.charstrings]
        want_names = [n for n, _ in want_glyphs]
        if names != want_names:
            extra = sorted(set(names) - set(want_names))
            missing = sorted(set(want_names) - set(names))
            p.append("CharStrings keys %s, want %s (extra %s, missing %s)"
                     % (names, want_names, extra, missing))
        elif out.charstrings != want_glyphs:
            bad = [n for (n, b), (_, c) in zip(out.charstrings, want_glyphs) if b != c]
            p.append("charstrings changed: %s" % bad)
        if out.charstrings_declared != len(out.charstrings):
            p.append("/CharStrings declares %d, holds %d"
                     % (out.charstrings_declared, len(out.charstrings)))
        if want_count is None:
            if out.subr_arrays:
                p.append("Subrs array appeared")
        elif len(out.subr_arrays) != len(orig.subr_arrays):
            p.append("%d Subrs arrays, want %d"
                     % (len(out.subr_arrays), len(orig.subr_arrays)))
        else:
            count, entries = out.subr_arrays[-1]
            if count != want_count:
                p.append("/Subrs declares %d, want %d (last used %d)"
                         % (count, want_count, want_count - 1))
            got = dict(entries)
            idx = [i for i, _ in entries]
            want_idx = (sorted(used) if out.form == "clear"
                        else list(range(want_count)))
            if idx != want_idx:
                p.append("Subrs indices %s, want %s" % (
                    _ranges(idx), _ranges(want_idx)))
            for i in sorted(used):
                if i in got and got[i] != orig_subrs.get(i):
                    p.append("used Subrs entry %d changed" % i)
            if out.form != "clear" and 3 in orig_subrs:
                for i in idx:
                    if i not in used and got[i] != orig_subrs[3]:
                        p.append("unused Subrs entry %d does not hold entry 3's body" % i)
                        break
        problems += ["%s: %s" % (path, x) for x in p]
    return problems


def _ranges(idx):
    if len(idx) <= 12:
        return str(idx)
    return "[%s ... %s] (%d entries)" % (
        ", ".join(map(str, idx[:5])), ", ".join(map(str, idx[-3:])), len(idx))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    cmd = argv[1]
    try:
        orig = Font(argv[2])
    except FontError as e:
        print("%s: %s" % (argv[2], e))
        return 1
    problems = []
    if cmd == "info":
        problems = cmd_info(orig)
    elif cmd == "whole":
        problems = cmd_whole(orig, argv[3:])
    elif cmd == "subset":
        problems = cmd_subset(orig, argv[3], argv[4:])
    else:
        print("unknown command %s" % cmd, file=sys.stderr)
        return 2
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
