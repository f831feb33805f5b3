#!/usr/bin/python3
"""Judges a FontFile program written with --pdf and its --report against the
original font, with this suite's own reader (t1check.py), and writes the
parameters of the two test PDFs (the subset, and the whole original font).

Commands (each prints one line per problem and exits 1 if there is any):
  check ORIG OUT REPORT TEXT CODES AFM
      OUT and REPORT (one object) as --pdf --report=REPORT --text=TEXT
      --codes=CODES must write them for ORIG; AFM ("-" for none) is the
      font's metrics file, against which the widths are checked too
  params OUT REPORT REFPFB SUBSET_PARAMS WHOLE_PARAMS
      the make_test_pdf parameters of a page that shows every kept glyph
      with a code, in the subset (OUT, by the report's lengths) and in the
      whole font (REFPFB, the original as a PFB)
"""

import json
import re
import sys

import t1check
from t1check import StandardEncoding

# The glyph names of the characters the suite asks for (the Adobe Glyph
# List's names of them).
CHAR_NAMES = {" ": "space", "(": "parenleft", ")": "parenright", ".": "period", "1": "one", "4": "four",
              "\u00e9": "eacute", "\u00e0": "agrave", "\u00df": "germandbls"}

TRAILER = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"


def pdf_name(name):
    out = ""
    for b in name.encode("latin-1"):
        c = chr(b)
        if b < 0x21 or b > 0x7E or c in "()<>[]{}/%#":
            out += "#%02X" % b
        else:
            out += c
    return out


def numbers(text):
    return [float(x) for x in text.split()]


def font_encoding(font):
    """code -> glyph name, from the clear part."""
    if re.search(rb"/Encoding\s+StandardEncoding\s+def", font.clear):
        return {c: n for c, n in enumerate(StandardEncoding) if n != ".notdef"}
    enc = {}
    for m in re.finditer(rb"dup\s+(\d+)\s*/([^\s/\[\]{}()<>%]+)\s+put", font.clear):
        enc[int(m.group(1))] = m.group(2).decode("latin-1")
    return enc


def metrics(body, leniv):
    """[sidebearing, advance] from the hsbw or sbw that starts a charstring."""
    p = t1check.charstring_plain(body, leniv)
    stack = []
    i = 0
    while i < len(p):
        v = p[i]
        if v >= 32:
            if v <= 246:
                stack.append(v - 139)
                i += 1
            elif v <= 250:
                stack.append((v - 247) * 256 + p[i + 1] + 108)
                i += 2
            elif v <= 254:
                stack.append(-(v - 251) * 256 - p[i + 1] - 108)
                i += 2
            else:
                stack.append(int.from_bytes(p[i + 1:i + 5], "big", signed=True))
                i += 5
            continue
        if v == 12:
            e = p[i + 1]
            if e == 12:   # div
                b = stack.pop()
                stack[-1] = stack[-1] / b
                i += 2
                continue
            if e == 7:    # sbw
                return [stack[-4], stack[-2]]
            return None
        if v == 13:       # hsbw
            return [stack[-2], stack[-1]]
        return None
    return None


def read_afm(path):
    widths = {}
    for line in open(path, encoding="latin-1"):
        if not line.startswith("C "):
            continue
        m = re.search(r"WX\s+([-\d.]+)\s*;\s*N\s+(\S+)", line)
        if m:
            widths[m.group(2)] = float(m.group(1))
    return widths


def cmd_check(orig_path, out_path, report_path, text, codes, afm_path):
    problems = []
    orig = t1check.Font(orig_path)
    data = open(out_path, "rb").read()
    report = json.load(open(report_path, encoding="utf-8"))
    if len(report) != 1:
        return ["report: %d objects, not 1" % len(report)]
    r = report[0]
    for key in ("file", "fontName", "subsetName", "form", "lengths", "glyphs", "subrs", "charSet", "widths",
                "fontBBox", "warnings", "status"):
        if key not in r:
            problems.append("report: no member %r" % key)
    if problems:
        return problems
    fontname = orig.fontname()
    if r["status"] != 0 or r["form"] != "pdf" or r["fontName"] != fontname:
        problems.append("report: status %r, form %r, fontName %r" % (r["status"], r["form"], r["fontName"]))
    sub = r["subsetName"] or ""
    if not re.fullmatch(r"[A-Z]{6}\+" + re.escape(fontname), sub):
        problems.append("report: subsetName %r is not TAG+%s" % (sub, fontname))

    # The three parts by the lengths.
    l1, l2, l3 = (r["lengths"]["Length%d" % k] for k in (1, 2, 3))
    if l1 + l2 + l3 != len(data):
        return problems + ["lengths %d+%d+%d are not the %d bytes written" % (l1, l2, l3, len(data))]
    clear, binary, trailer = data[:l1], data[l1:l1 + l2], data[l1 + l2:]
    if data[:1] == b"\x80" or b"\x80\x01" in clear[:6] or trailer[:1] == b"\x80":
        problems.append("a PFB segment marker in the program")
    if not re.search(rb"currentfile eexec(\r\n|\r|\n)\Z", clear):
        problems.append("Length1 does not end right after 'currentfile eexec' and its line end")
    plain = t1check.eexec_decrypt(binary, 55665)
    if not plain.rstrip().endswith(b"closefile"):
        problems.append("the Length2 part does not decrypt to a font ending in closefile: %r" % plain[-40:])
    if l3 != 0 and not (trailer.startswith(TRAILER) and trailer[len(TRAILER):] == orig.tail()):
        problems.append("the Length3 part is not the zeros, cleartomark and the font's own tail: %r" % trailer[:80])
    if b"/FontName /%s def" % sub.encode("latin-1") not in clear:
        problems.append("no '/FontName /%s def' in the clear part" % sub)
    for part, what in ((clear, "clear part"), (plain, "private part")):
        for line in part.splitlines():
            code = line.split(b"%")[0]
            if re.search(rb"/(UniqueID\s+-?\d+|XUID\s*\[[\d\s-]*\])\s+(readonly\s+)?def", code):
                problems.append("%s keeps %r" % (what, line[:80]))

    # The glyphs: what the text and the codes ask for, and what seac reaches.
    names = [n for n, _ in orig.charstrings]
    asked = []
    for ch in text:
        n = CHAR_NAMES.get(ch, ch)
        if n in names and n not in asked:
            asked.append(n)
    enc = font_encoding(orig)
    for c in codes.split(","):
        n = enc.get(int(c))
        if n in names and n not in asked:
            asked.append(n)
    walker = t1check.expected_subset(orig, "/" + "/".join(asked) + "/")
    kept = []
    for k, (n, _) in enumerate(orig.charstrings):
        if walker.used_glyphs[k] and n not in kept:
            kept.append(n)
    if r["glyphs"]["kept"] != kept:
        problems.append("report: kept %s, not %s" % (r["glyphs"]["kept"], kept))
    if sorted(r["glyphs"]["asked"]) != sorted(asked):
        problems.append("report: asked %s, not %s" % (r["glyphs"]["asked"], asked))
    seac = [n for n in kept if n != ".notdef" and n not in asked]
    if r["glyphs"]["seac"] != seac:
        problems.append("report: seac %s, not %s" % (r["glyphs"]["seac"], seac))
    out = t1check.Font(out_path)
    if [n for n, _ in out.charstrings] != kept:
        problems.append("the program holds %s, not %s" % ([n for n, _ in out.charstrings], kept))
    bodies = dict(orig.charstrings)
    for n, body in out.charstrings:
        if bodies.get(n) != body:
            problems.append("/%s: charstring changed" % n)
    charset = "".join("/" + pdf_name(n) for n in kept if n != ".notdef")
    if r["charSet"] != charset:
        problems.append("report: charSet %r, not %r" % (r["charSet"], charset))

    # Widths: the original's hsbw or sbw, and its AFM.
    afm = read_afm(afm_path) if afm_path != "-" else {}
    matrix = r.get("fontMatrix") or [0.001]
    if list(r["widths"]) != kept:
        problems.append("report: widths of %s, not of %s" % (list(r["widths"]), kept))
    for n in kept:
        want = metrics(bodies[n], orig.leniv)
        got = r["widths"].get(n)
        if want is None or got is None or any(abs(a - b) > 1e-9 for a, b in zip(want, got)):
            problems.append("report: /%s width %r, the charstring says %r" % (n, got, want))
            continue
        if n in afm and abs(got[1] * matrix[0] * 1000 - afm[n]) > 0.5:
            problems.append("report: /%s advance %r, the AFM says %r" % (n, got[1], afm[n]))
    m = re.search(rb"/FontBBox\s*[{\[]([^}\]]*)[}\]]", orig.clear)
    if m and r["fontBBox"] != numbers(m.group(1).decode()):
        problems.append("report: fontBBox %r, the font says %r" % (r["fontBBox"], m.group(1)))
    return problems


def cmd_params(out_path, report_path, ref_pfb, subset_params, whole_params):
    r = json.load(open(report_path, encoding="utf-8"))[0]
    codes = sorted(int(c) for c in r["encoding"])
    if not codes:
        return ["no kept glyph has a code"]
    scale = (r["fontMatrix"] or [0.001])[0] * 1000
    first, last = codes[0], codes[-1]
    widths = []
    for c in range(first, last + 1):
        name = r["encoding"].get(str(c))
        widths.append(r["widths"][name][1] * scale if name else 0)
    bbox = r["fontBBox"]
    info = r["fontInfo"] or {}
    flags = 32 if "a" in r["glyphs"]["kept"] or "A" in r["glyphs"]["kept"] else 4
    if info.get("isFixedPitch"):
        flags |= 1
    if r["italicAngle"]:
        flags |= 64
    common = [
        "firstchar=%d" % first,
        "widths=" + " ".join("%.6g" % w for w in widths),
        "bbox=" + " ".join("%.6g" % v for v in bbox),
        "italic=%.6g" % r["italicAngle"],
        "ascent=%.6g" % bbox[3],
        "descent=%.6g" % bbox[1],
        "capheight=%.6g" % bbox[3],
        "stemv=%.6g" % (r["stdVW"] or 80),
        "flags=%d" % flags,
        "text=" + bytes(codes).hex(),
    ]
    lengths = r["lengths"]
    with open(subset_params, "w", encoding="latin-1") as f:
        f.write("\n".join(["program=" + out_path,
                           "lengths=%d %d %d" % (lengths["Length1"], lengths["Length2"], lengths["Length3"]),
                           "basefont=" + r["subsetName"],
                           "charset=" + r["charSet"].encode("latin-1").hex()] + common) + "\n")
    with open(whole_params, "w", encoding="latin-1") as f:
        f.write("\n".join(["pfb=" + ref_pfb, "basefont=" + r["fontName"], "charset="] + common) + "\n")
    return []


def main(argv):
    try:
        if len(argv) == 8 and argv[1] == "check":
            problems = cmd_check(*argv[2:])
        elif len(argv) == 7 and argv[1] == "params":
            problems = cmd_params(*argv[2:])
        else:
            print(__doc__)
            return 2
    except (t1check.FontError, OSError, ValueError, KeyError, IndexError, TypeError) as e:
        problems = ["%s: %s" % (type(e).__name__, e)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
