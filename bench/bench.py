#!/usr/bin/env python3
"""Side-by-side benchmark of glyphcut against t1ascii, t1binary and cat.

Run it through bench/run.sh, which checks the requirements, builds the tool
and the measuring wrapper.  Every case runs its commands in paired rounds
(one run of each command per round, the order rotated from round to round),
so that a change in the machine's load hits all of them alike.  Each run
goes through the small static wrapper bench/runone.c, which takes the wall
time around posix_spawn() and wait4(). The peak resident set size comes from
separate runs in which runone traces the command and reads its VmHWM at the
exit stop, where the kernel counts the resident pages exactly (wait4's
maxrss, the figure `/usr/bin/time -f %M` prints, may lag them by a batch of
pages per CPU); address randomisation is off for both, so that the peak is
the same from run to run.
Instruction counts are callgrind's total for the whole process, start-up
(and the dynamic loader, where there is one) included.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

GLYPHS = "/A/B/C/a/b/c/d/e/f/g/"  # ten glyphs; .notdef comes along
# The glyphs of list lines: 20 to 60 of these per font, as documents use them.
LIST_NAMES = ([chr(c) for c in range(ord("A"), ord("Z") + 1)]
              + [chr(c) for c in range(ord("a"), ord("z") + 1)]
              + "zero one two three four five six seven eight nine".split())
LMODERN = "/usr/share/texmf/fonts/type1/public/lm"
URW = "/usr/share/fonts/X11/Type1"
REFERENCE = "lmvtko10.pfb"  # the reference font of the whole-font targets

ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
RUNONE = None  # the compiled bench/runone.c
LAYOUT_FIXED = True  # address randomisation was off in every run


def note(msg):
    print(msg, file=sys.stderr, flush=True)


class Cmd:
    """One command line, where its standard output goes, and the wait
    status it must end with."""

    def __init__(self, argv, stdout=os.devnull, status=0):
        self.argv = argv
        self.stdout = stdout
        self.status = status
        self.exe = shutil.which(argv[0])
        if self.exe is None:
            raise FileNotFoundError(argv[0])

    def run_once(self, traced=False):
        """(wall ms, peak KiB) of one run; traced: the exact peak (the wall
        time then includes the tracer's stops)."""
        global LAYOUT_FIXED
        r = subprocess.run([RUNONE] + (["-m"] if traced else []) + [self.stdout, self.exe]
                           + self.argv[1:], stdout=subprocess.PIPE, env=ENV)
        if r.returncode != 0:
            sys.exit("bench: runone could not run '%s'" % " ".join(self.argv))
        status, ns, rss, _, _, fixed = (int(x) for x in r.stdout.split())
        LAYOUT_FIXED = LAYOUT_FIXED and fixed == 1
        if status != self.status:
            sys.exit("bench: '%s' ended with wait status %d, not %d; rerun it by hand"
                     % (" ".join(self.argv), status, self.status))
        return ns / 1e6, rss


class Sample:
    def __init__(self):
        self.wall = []
        self.rss = []

    def med(self):
        return statistics.median(self.wall)

    def iqr(self):
        q = statistics.quantiles(self.wall, n=4, method="inclusive")
        return q[0], q[2]

    def rss_med(self):
        return statistics.median(self.rss)


PEAK_RUNS = 3  # traced runs per command for its peak memory


def measure(cmds, runs, warmup):
    """Paired rounds over cmds, then the traced runs for the peak; one
    Sample per command."""
    samples = [Sample() for _ in cmds]
    for rnd in range(warmup + runs):
        k = rnd % len(cmds)
        order = list(range(len(cmds)))
        for i in order[k:] + order[:k]:
            wall, _ = cmds[i].run_once()
            if rnd >= warmup:
                samples[i].wall.append(wall)
    for _ in range(PEAK_RUNS):
        for i, cmd in enumerate(cmds):
            samples[i].rss.append(cmd.run_once(traced=True)[1])
    return samples


def paired_ratio(a, b):
    """Median and interquartile range of the per-round ratios a/b."""
    ratios = [x / y for x, y in zip(a.wall, b.wall)]
    q = statistics.quantiles(ratios, n=4, method="inclusive")
    return statistics.median(ratios), q[0], q[2]


def callgrind(cmd, outdir, tag):
    """Instructions of the whole process under callgrind, and the profile."""
    out = os.path.join(outdir, "callgrind.%s.out" % tag)
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd.argv
    with open(cmd.stdout, "wb") as so:
        r = subprocess.run(argv, stdout=so, stderr=subprocess.PIPE, env=ENV)
    if r.returncode != cmd.status >> 8:
        sys.exit("bench: callgrind run of '%s' failed:\n%s"
                 % (" ".join(cmd.argv), r.stderr.decode(errors="replace")[-2000:]))
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1]), out
    sys.exit("bench: no total in " + out)


DYNAMIC = None  # (the tool linked dynamically, the tool) when the tool is static


def heap_peak(cmd):
    """Bytes of heap in use at the process's peak (valgrind's DHAT, t-gmax):
    exact and the same from run to run. DHAT sees the heap of a dynamically
    linked program only."""
    argv = ["valgrind", "--tool=dhat", "--dhat-out-file=" + os.devnull]
    tool = DYNAMIC is not None and os.path.realpath(cmd.exe) == os.path.realpath(DYNAMIC[1])
    argv += ([DYNAMIC[0]] + cmd.argv[1:]) if tool else cmd.argv
    with open(cmd.stdout, "wb") as so:
        r = subprocess.run(argv, stdout=so, stderr=subprocess.PIPE, env=ENV)
    for line in r.stderr.decode(errors="replace").splitlines():
        if "At t-gmax:" in line:
            return int(line.split("At t-gmax:")[1].split()[0].replace(",", ""))
    sys.exit("bench: no heap peak from DHAT for '%s'" % " ".join(cmd.argv))


def fmt_ms(s):
    lo, hi = s.iqr()
    return "%.2f [%.2f–%.2f]" % (s.med(), lo, hi)


def fmt_ratio(r):
    return "%.2f× [%.2f–%.2f]" % r


def verdict(ok):
    return "met" if ok else "**not met**"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" if i < 2 else "---:" for i in range(len(header))) + "|"]
    for r in rows:
        lines.append("| " + " | ".join(str(c) for c in r) + " |")
    return "\n".join(lines)


def grouped(n):
    return "{:,}".format(n)


def list_glyphs(k):
    """The glyph list of the k-th font of a list: 20 to 60 names, a
    different count and start for each font, the same from run to run."""
    count = 20 + (k * 17) % 41
    start = (k * 7) % len(LIST_NAMES)
    names = [LIST_NAMES[(start + i) % len(LIST_NAMES)] for i in range(count)]
    return "/" + "/".join(names) + "/"


def package_cases(case, gc, out, size, stem, lm_fonts, urw_fonts, lmodern, urw, apirun):
    """The runs over many fonts in one process beyond the lmodern list: a
    list of every font of both packages, and the lmodern fonts through the
    library's API (bench/apirun.c), each against cat of the same files."""
    fonts = lm_fonts + urw_fonts
    if lm_fonts and urw_fonts:
        path = out("list-all.txt")
        with open(path, "w") as fh:
            fh.writelines("%s%s\n" % (stem(f), list_glyphs(k)) for k, f in enumerate(fonts))
        case("list-all", "list run, one process", "%d fonts of both packages" % len(fonts),
             sum(size(f) for f in fonts), size(max(fonts, key=size)),
             Cmd([gc, "-I%s;%s" % (lmodern, urw), "-o", out("list-all.ps"), "-f", path]), "", None,
             Cmd(["cat"] + fonts, stdout=out("c.out")))
    if apirun and lm_fonts:
        path = out("api-list.txt")
        with open(path, "w") as fh:
            fh.writelines("%s\t%s\n" % (f, list_glyphs(k)) for k, f in enumerate(lm_fonts))
        case("api", "library API, one process", "%d lmodern fonts" % len(lm_fonts),
             sum(size(f) for f in lm_fonts), size(max(lm_fonts, key=size)),
             Cmd([apirun, path], stdout=out("api.ps")), "", None,
             Cmd(["cat"] + lm_fonts, stdout=out("c.out")))
    elif lm_fonts:
        note("bench: no bench/apirun built: the run through the library API is skipped")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--glyphcut", required=True)
    ap.add_argument("--runone", required=True, help="the compiled bench/runone.c")
    ap.add_argument("--glyphcut-dynamic", help="the same code linked dynamically, for DHAT "
                    "(when the tool is linked statically)")
    ap.add_argument("--work", required=True, help="scratch folder")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--warmup", type=int, default=3)
    ap.add_argument("--no-callgrind", action="store_true")
    ap.add_argument("--profile", metavar="DIR",
                    help="keep the callgrind profiles and callgrind_annotate reports in DIR")
    ap.add_argument("--lmodern", default=LMODERN)
    ap.add_argument("--urw", default=URW)
    ap.add_argument("--apirun", help="the compiled bench/apirun.c (the run through the library)")
    args = ap.parse_args()

    global RUNONE, DYNAMIC
    RUNONE = os.path.abspath(args.runone)
    if args.glyphcut_dynamic:
        DYNAMIC = (os.path.abspath(args.glyphcut_dynamic), os.path.abspath(args.glyphcut))
    began = time.time()
    gc = os.path.abspath(args.glyphcut)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    have_t1ascii = shutil.which("t1ascii") is not None
    have_t1binary = shutil.which("t1binary") is not None
    have_valgrind = not args.no_callgrind and shutil.which("valgrind") is not None
    if not have_t1ascii:
        note("bench: t1ascii not found (Debian package t1utils): its column is skipped")
    if not have_t1binary:
        note("bench: t1binary not found (Debian package t1utils): its column is skipped")
    if not args.no_callgrind and not have_valgrind:
        note("bench: valgrind not found (Debian package valgrind): instruction counts are skipped")

    def pfbs(folder, skip_links):
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, f) for f in os.listdir(folder)
                      if f.endswith(".pfb")
                      and not (skip_links and os.path.islink(os.path.join(folder, f))))

    lm_fonts = pfbs(args.lmodern, False)
    urw_fonts = pfbs(args.urw, True)  # the folder also links to lmodern files
    if not lm_fonts:
        note("bench: fonts-lmodern not found in %s: the reference font and the list run "
             "are skipped" % args.lmodern)
    if not urw_fonts:
        note("bench: fonts-urw-base35 not found in %s: its fonts are skipped" % args.urw)
    if not lm_fonts and not urw_fonts:
        sys.exit("bench: no real fonts to measure (install fonts-lmodern and fonts-urw-base35)")

    size = os.path.getsize

    def out(name):
        return os.path.join(work, name)

    def stem(p):
        return os.path.splitext(os.path.basename(p))[0]

    # Whole fonts, both ways: the reference font and the largest real font.
    whole = []
    ref = os.path.join(args.lmodern, REFERENCE)
    if os.path.exists(ref):
        whole.append(ref)
    if urw_fonts:
        whole.append(max(urw_fonts, key=size))
    # Subsetting: the two largest fonts of fonts-urw-base35 and the largest
    # of fonts-lmodern.
    subset_fonts = sorted(urw_fonts, key=size, reverse=True)[:2]
    if lm_fonts:
        subset_fonts.append(max(lm_fonts, key=size))

    # The PFA inputs of the PFA to PFB path are our own PFA of each font.
    pfa = {}
    for f in whole:
        pfa[f] = out(stem(f) + ".pfa")
        subprocess.run([gc, "-o", pfa[f], f], check=True, stderr=subprocess.DEVNULL)

    # List files: a line per lmodern font with 20 to 60 glyphs; the first 10
    # lines; all lines, twice and three times over.
    lists = {}
    if lm_fonts:
        lines = ["%s%s\n" % (stem(f), list_glyphs(k)) for k, f in enumerate(lm_fonts)]
        for fonts, body in ((lm_fonts[:10], lines[:10]), (lm_fonts, lines),
                            (lm_fonts * 2, lines * 2), (lm_fonts * 3, lines * 3)):
            path = out("list%d.txt" % len(body))
            with open(path, "w") as fh:
                fh.writelines(body)
            lists[len(body)] = (path, sum(size(f) for f in fonts))

    def gc_list(n):
        return Cmd([gc, "-I" + args.lmodern, "-o", out("list.ps"), "-f", lists[n][0]])

    cases = []

    def case(key, title, label, nbytes, font_bytes, ours, peer_name, peer, cat, path=""):
        cases.append(dict(key=key, title=title, label=label, bytes=nbytes,
                          font_bytes=font_bytes, ours=ours, peer_name=peer_name,
                          peer=peer, cat=cat, path=os.path.abspath(path) if path else ""))

    for f in whole:
        case("pfb2pfa", "PFB→PFA whole font", os.path.basename(f), size(f), size(f),
             Cmd([gc, "-o", out("o.pfa"), f]), "t1ascii",
             Cmd(["t1ascii", f, out("p.pfa")]) if have_t1ascii else None,
             Cmd(["cat", f], stdout=out("c.out")))
    for f in whole:
        p = pfa[f]
        case("pfa2pfb", "PFA→PFB whole font", os.path.basename(p), size(p), size(f),
             Cmd([gc, "-b", out("o.pfb"), p]), "t1binary",
             Cmd(["t1binary", p, out("p.pfb")]) if have_t1binary else None,
             Cmd(["cat", p], stdout=out("c.out")))
    for f in subset_fonts:
        case("subset", "subset to 10 glyphs", os.path.basename(f), size(f), size(f),
             Cmd([gc, "-n" + GLYPHS, "-o", out("o.pfa"), f]), "", None,
             Cmd(["cat", f], stdout=out("c.out")), path=f)
    n_lm = len(lm_fonts)
    if lm_fonts:
        case("list", "list run, one process", "%d lmodern fonts" % n_lm, lists[n_lm][1],
             size(max(lm_fonts, key=size)), gc_list(n_lm), "", None,
             Cmd(["cat"] + lm_fonts, stdout=out("c.out")))

    package_cases(case, gc, out, size, stem, lm_fonts, urw_fonts, args.lmodern, args.urw,
                  args.apirun and os.path.abspath(args.apirun))

    # Process start alone: the usage screen reads no font (and exits 1).
    start_gc = Cmd([gc, "-v"], status=256)
    start_cat = Cmd(["cat", os.devnull], stdout=out("c.out"))

    # --- wall time and peak memory --------------------------------------
    note("bench: timing %d cases, %d paired rounds each (+%d warm-up)"
         % (len(cases) + 1, args.runs, args.warmup))
    for c in cases:
        cmds = [c["ours"]] + ([c["peer"]] if c["peer"] else []) + [c["cat"]]
        s = measure(cmds, args.runs, args.warmup)
        c["s_ours"], c["s_cat"] = s[0], s[-1]
        c["s_peer"] = s[1] if c["peer"] else None
    s_start_gc, s_start_cat = measure([start_gc, start_cat], args.runs, args.warmup)
    start_rss = s_start_gc.rss_med()

    flat = []
    for n in sorted(lists):
        s = measure([gc_list(n)], max(5, args.runs // 3), 1)[0]
        flat.append((n, lists[n][1], s))

    # --- instructions ---------------------------------------------------
    ir_start = None
    heap_start = None
    if have_valgrind:
        note("bench: counting instructions under callgrind")
        cg_dir = args.profile or work
        os.makedirs(cg_dir, exist_ok=True)
        ir_start, _ = callgrind(start_gc, cg_dir, "startup.glyphcut")
        ir_start_cat, _ = callgrind(start_cat, cg_dir, "startup.cat")
        for i, c in enumerate(cases):
            tag = "%d-%s-%s" % (i, c["key"], stem(c["label"]).replace(" ", "_"))
            c["ir_ours"], c["cg"] = callgrind(c["ours"], cg_dir, tag + ".glyphcut")
            if c["peer"]:
                c["ir_peer"], _ = callgrind(c["peer"], cg_dir, tag + "." + c["peer_name"])
            c["ir_cat"], _ = callgrind(c["cat"], cg_dir, tag + ".cat")
        if args.profile:
            for c in cases:
                for mode, suffix in (("no", "self"), ("yes", "inclusive")):
                    with open(c["cg"].replace(".out", ".%s.txt" % suffix), "w") as fh:
                        subprocess.run(["callgrind_annotate", "--inclusive=" + mode,
                                        "--threshold=99", c["cg"]],
                                       stdout=fh, stderr=subprocess.DEVNULL)
            note("bench: profiles and callgrind_annotate reports in %s" % args.profile)
        note("bench: measuring heap peaks under DHAT")
        heap_start = heap_peak(start_gc)
        for c in cases:
            c["heap"] = heap_peak(c["ours"])
        flat = [(n, nbytes, s, heap_peak(gc_list(n))) for n, nbytes, s in flat]
    else:
        flat = [(n, nbytes, s, None) for n, nbytes, s in flat]

    # --- report ---------------------------------------------------------
    targets = []  # (target, figure, met)
    rev = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "describe",
                          "--always", "--dirty"], capture_output=True, text=True).stdout.strip()
    cpu = platform.machine()
    try:
        with open("/proc/cpuinfo") as fh:
            for line in fh:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    print("Glyphcut benchmark of %s (glyphcut %s), %s, %d CPUs, Linux %s."
          % (time.strftime("%Y-%m-%d"), rev or "?", cpu, os.cpu_count() or 0,
             platform.release()))
    print()
    print("Wall time of the whole process in ms: median [interquartile range] of %d paired "
          "rounds; the ratios are medians [IQR] of the per-round ratios." % args.runs)
    print()
    rows = []
    for c in cases:
        to_cat = paired_ratio(c["s_ours"], c["s_cat"])
        to_peer = paired_ratio(c["s_ours"], c["s_peer"]) if c["peer"] else None
        if c["key"] in ("pfb2pfa", "pfa2pfb"):
            target = "≤ 1× %s" % c["peer_name"]
            ok = None if to_peer is None else to_peer[0] <= 1.0
            if ok is not None:
                targets.append(("%s %s: wall time no slower than %s" % (c["title"], c["label"],
                                c["peer_name"]), "%.2f×" % to_peer[0], ok))
        elif c["key"] == "list-all":
            target, ok = "—", None
        else:
            limit = 2.0 if c["key"] == "api" else 3.0
            target = "≤ %g× cat" % limit
            ok = to_cat[0] <= limit
            targets.append(("%s %s: wall time within %g× cat" % (c["title"], c["label"], limit),
                            "%.2f×" % to_cat[0], ok))
        if c["peer"]:
            peer = "%s %s" % (c["peer_name"], fmt_ms(c["s_peer"]))
        else:
            peer = "%s skipped" % c["peer_name"] if c["peer_name"] else "—"
        rows.append([c["title"], c["label"], grouped(c["bytes"]), fmt_ms(c["s_ours"]), peer,
                     fmt_ms(c["s_cat"]), fmt_ratio(to_peer) if to_peer else "—",
                     fmt_ratio(to_cat),
                     fmt_ratio(paired_ratio(c["s_peer"], c["s_cat"])) if c["peer"] else "—",
                     target, "" if ok is None else verdict(ok)])
    rows.append(["process start", "`glyphcut -v`, no font", "0", fmt_ms(s_start_gc), "—",
                 fmt_ms(s_start_cat) + " (/dev/null)", "—",
                 fmt_ratio(paired_ratio(s_start_gc, s_start_cat)), "—", "—", ""])
    print(table(["path", "input", "bytes", "glyphcut", "peer", "cat", "glyphcut/peer",
                 "glyphcut/cat", "peer/cat", "target", ""], rows))
    print()

    if ir_start is not None:
        print("Instructions per input byte (callgrind, whole process, start-up included). "
              "Start-up alone: `glyphcut -v` %s instructions, `cat /dev/null` %s."
              % (grouped(ir_start), grouped(ir_start_cat)))
        print()
        rows = []
        for c in cases:
            n = c["bytes"]
            ours = c["ir_ours"] / n
            peer = c["ir_peer"] / n if c["peer"] else None
            if c["key"] in ("pfb2pfa", "pfa2pfb"):
                target = "≤ 0.4× %s" % c["peer_name"]
                ok = None if peer is None else ours <= 0.4 * peer
                if ok is not None:
                    targets.append(("%s %s: at most 0.4× the instructions per byte of %s"
                                    % (c["title"], c["label"], c["peer_name"]),
                                    "%.1f vs %.1f (%.2f×)" % (ours, peer, ours / peer), ok))
            elif c["key"] == "subset":
                # The largest fonts of fonts-urw-base35 at most 15, the
                # lmodern font (a long Subrs array, written whole) at most 20.
                limit = 20 if os.path.dirname(c["path"]) == os.path.abspath(args.lmodern) else 15
                target, ok = "≤ %d" % limit, ours <= limit
                targets.append(("%s %s: at most %d instructions per byte"
                                % (c["title"], c["label"], limit), "%.1f" % ours, ok))
            else:
                target, ok = "—", None
            rows.append([c["title"], c["label"], grouped(c["ir_ours"]), "%.1f" % ours,
                         "%.1f" % ((c["ir_ours"] - ir_start) / n),
                         ("%s %.1f" % (c["peer_name"], peer)) if peer is not None else "—",
                         "%.2f" % (c["ir_cat"] / n), target, "" if ok is None else verdict(ok)])
        print(table(["path", "input", "glyphcut instructions", "glyphcut per byte",
                     "less start-up", "peer per byte", "cat per byte", "target", ""], rows))
        print()

    print("Peak memory in KiB: the peak resident set size (VmHWM read at the process's exit "
          "stop, where the kernel counts resident pages exactly; median of %d traced runs) and, "
          "under valgrind's DHAT, the heap in use at its peak (DHAT runs the same code linked "
          "dynamically where the tool is static). Start-up is `glyphcut -v` (usage screen, no "
          "font): peak %d KiB%s. The target is at most 3× the largest font above start-up. "
          "Code and library pages count as they are mapped, in windows of up to 64 KiB around "
          "each fault."
          % (PEAK_RUNS, start_rss, "" if heap_start is None else ", heap %.0f KiB" % (heap_start / 1024)))
    print()
    rows = []
    for c in cases:
        above = c["s_ours"].rss_med() - start_rss
        limit = 3 * c["font_bytes"] / 1024
        ok = above <= limit
        if c["key"] == "api":
            # Another program: its start-up is not glyphcut's, and it holds
            # each font it reads in memory.
            ok = None
        else:
            targets.append(("%s %s: peak memory above start-up ≤ 3× the largest font"
                            % (c["title"], c["label"]), "%d of %d KiB" % (above, limit), ok))
        heap = "—"
        if heap_start is not None:
            heap = "%.0f (%+.0f)" % (c["heap"] / 1024, (c["heap"] - heap_start) / 1024)
        rows.append([c["title"], c["label"], "%d" % c["s_ours"].rss_med(), "%d" % above, heap,
                     "%d (3 × %s B)" % (limit, grouped(c["font_bytes"])),
                     ("%s %d" % (c["peer_name"], c["s_peer"].rss_med())) if c["peer"] else "—",
                     "%d" % c["s_cat"].rss_med(), "—" if ok is None else verdict(ok)])
    print(table(["path", "input", "glyphcut peak", "above start-up",
                 "glyphcut heap (above start-up)", "limit", "peer peak", "cat peak", ""],
                rows))
    print()

    if flat:
        big = max(lm_fonts, key=size)
        limit = 3 * size(big) / 1024
        print("List runs of growing length, 20 to 60 glyphs per font: the first 10 lmodern fonts, "
              "all %d, and all %d twice and three times over (%d and %d lines). Memory must not "
              "grow with the list: the %d- and %d-line lists hold the same fonts, each read "
              "again after all of them have been read once. (A run keeps 16 bytes for each "
              "distinct file it has read, so that a later output option cannot name one of "
              "them: that record is full only after the first pass.)"
              % (n_lm, n_lm, 2 * n_lm, 3 * n_lm, 2 * n_lm, 3 * n_lm))
        print()
        rows = []
        for n, nbytes, s, heap in flat:
            above = s.rss_med() - start_rss
            rows.append(["%d lines" % n, grouped(nbytes), fmt_ms(s), "%d" % s.rss_med(),
                         "%d" % above,
                         "—" if heap is None else "%s (%+.0f)" % (grouped(heap),
                                                                 (heap - heap_start) / 1024),
                         "%d" % limit, verdict(above <= limit)])
        print(table(["list", "bytes read", "glyphcut ms", "peak KiB", "above start-up",
                     "heap bytes (KiB above start-up)", "limit KiB", ""], rows))
        print()
        same = [f for f in flat if f[0] in (2 * n_lm, 3 * n_lm)]
        if len(same) == 2 and same[0][3] is not None:
            # Flat: less than a byte per added line (a leak of anything per
            # font would show as at least one byte per font).
            growth = same[1][3] - same[0][3]
            added = n_lm
            targets.append(("memory flat across list length: heap peak, %d vs %d lines "
                            "(less than 1 byte per added line)" % (2 * n_lm, 3 * n_lm),
                            "%+d bytes" % growth, growth < added))
        elif len(same) == 2:
            # Pages are mapped around a fault in windows of up to 64 KiB.
            growth = same[1][2].rss_med() - same[0][2].rss_med()
            targets.append(("memory flat across list length: peak, %d vs %d lines"
                            % (2 * n_lm, 3 * n_lm), "%+d KiB" % growth, growth <= 128))

    if not LAYOUT_FIXED:
        print("Address randomisation could not be turned off: peak figures move more "
              "from run to run.")
        print()
    print("Targets:")
    print()
    print(table(["target", "figure", ""], [[t, f, verdict(ok)] for t, f, ok in targets]))
    print()
    note("bench: done in %.0f s" % (time.time() - began))


if __name__ == "__main__":
    main()
