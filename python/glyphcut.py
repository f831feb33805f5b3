"""Glyphcut through its installed shared library (ctypes, no compiled code).

    import glyphcut
    pfb = glyphcut.subset(open("font.pfb", "rb").read(), ["A", "a"], form="pfb")

subset() gives the bytes the command line writes for the same font, glyph
list and form (glyphs None: the whole font re-encoded); where the command
line would exit with status 1 it raises glyphcut.GlyphcutError, whose
`messages` are what the command line prints on standard error and whose
`output` is what it leaves in its output file.

The library is looked for in $GLYPHCUT_LIBRARY (a path), then by
ctypes.util.find_library("glyphcut"), then in the usual install folders.
"""

import ctypes
import ctypes.util
import json
import os

__all__ = ["GlyphcutError", "subset", "version", "FORMS"]

FORMS = {"pfa": 0, "pfb": 1, "clear": 2, "pdf": 3}

# Flags of glyphcut_options.
_RENUMBER_SUBRS = 2
_PDF_NO_TRAILER = 4
_SUBSET_TAG = 8
_DROP_UNIQUEID = 16
_LIST_GLYPHS = 32


class _Options(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("form", ctypes.c_int), ("flags", ctypes.c_int),
                ("glyph_list", ctypes.c_char_p), ("name", ctypes.c_char_p), ("subset_tag", ctypes.c_char_p),
                ("text", ctypes.c_char_p), ("unicodes", ctypes.c_char_p), ("codes", ctypes.c_char_p)]

_PLACES = [
    "/usr/local/lib/libglyphcut.so.1",
    "/usr/local/lib64/libglyphcut.so.1",
    "/usr/local/lib/x86_64-linux-gnu/libglyphcut.so.1",
    "/usr/lib/libglyphcut.so.1",
    "/usr/lib64/libglyphcut.so.1",
    "/usr/lib/x86_64-linux-gnu/libglyphcut.so.1",
    "/opt/homebrew/lib/libglyphcut.dylib",
    "/usr/local/lib/libglyphcut.dylib",
]


class GlyphcutError(Exception):
    """A font the library could not cut: the messages say why."""

    def __init__(self, messages, output=b""):
        super().__init__(messages.rstrip("\n") or "glyphcut failed")
        self.messages = messages
        self.output = output


def _load():
    candidates = []
    env = os.environ.get("GLYPHCUT_LIBRARY")
    if env:
        candidates.append(env)
    found = ctypes.util.find_library("glyphcut")
    if found:
        candidates.append(found)
    candidates.extend(p for p in _PLACES if os.path.exists(p))
    errors = []
    for c in candidates:
        try:
            lib = ctypes.CDLL(c)
        except OSError as e:
            errors.append(f"{c}: {e}")
            continue
        lib.glyphcut_subset.argtypes = [
            ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_int,
            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
            ctypes.POINTER(ctypes.c_void_p)]
        lib.glyphcut_subset.restype = ctypes.c_int
        lib.glyphcut_subset_ex.argtypes = [
            ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_int,
            ctypes.c_char_p, ctypes.c_int,
            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
            ctypes.POINTER(ctypes.c_void_p)]
        lib.glyphcut_subset_ex.restype = ctypes.c_int
        lib.glyphcut_options_init.argtypes = [ctypes.POINTER(_Options)]
        lib.glyphcut_options_init.restype = None
        lib.glyphcut_subset_opt.argtypes = [
            ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Options),
            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p)]
        lib.glyphcut_subset_opt.restype = ctypes.c_int
        lib.glyphcut_free.argtypes = [ctypes.c_void_p]
        lib.glyphcut_free.restype = None
        lib.glyphcut_version.argtypes = []
        lib.glyphcut_version.restype = ctypes.c_char_p
        return lib
    raise OSError("libglyphcut not found (set GLYPHCUT_LIBRARY to its path)"
                  + ("".join("; " + e for e in errors)))


_lib = None


def _library():
    global _lib
    if _lib is None:
        _lib = _load()
    return _lib


def version():
    """The library's version, e.g. "1.4"."""
    return _library().glyphcut_version().decode("ascii")


def _list_text(value, what):
    """A --unicodes or --codes value from a string or a list of items."""
    if value is None or isinstance(value, str):
        return None if value is None else value.encode("ascii")
    items = []
    for v in value:
        if what == "unicodes" and isinstance(v, int):
            items.append(f"U+{v:04X}")
        else:
            items.append(str(v))
    return ",".join(items).encode("ascii")


def subset(font, glyphs, form="pfa", renumber_subrs=False, *, pdf_trailer=True, subset_tag=False, drop_uniqueid=False,
           text=None, unicodes=None, codes=None, list_glyphs=False, report=False, name=None):
    """The font (bytes) cut down to the glyphs (names without the slash), or
    re-encoded whole where glyphs is None (and no text, unicodes or codes
    is given), in the form "pfa", "pfb", "clear" or "pdf" (--pdf).
    renumber_subrs=True does what --renumber-subrs does: the kept Subrs
    numbered without gaps, and the Encoding entries of glyphs not kept left
    out.

    The keyword arguments are the long options of the same names:
    pdf_trailer=False is --pdf-trailer=none; subset_tag is True
    (--subset-tag) or a tag of six letters A-Z (--subset-tag=TAG);
    drop_uniqueid, list_glyphs; text (a str), unicodes ("U+0041,U+00C0-U+00FF"
    or a list of code points) and codes ("65,193" or a list of ints) choose
    glyphs beside glyphs. With report=True the result is (bytes, report),
    the report being the parsed --report document (a list with one dict)."""
    if form not in FORMS:
        raise ValueError(f"form must be one of {', '.join(FORMS)}, not {form!r}")
    font = bytes(font)
    glyph_list = None
    if glyphs is not None:
        if isinstance(glyphs, (str, bytes)):
            raise TypeError("glyphs is a list of names, not one string")
        names = []
        for g in glyphs:
            n = g.encode("latin-1") if isinstance(g, str) else bytes(g)
            if b"/" in n or b"\0" in n:
                raise ValueError(f"glyph name {g!r} holds '/' or NUL")
            names.append(n)
        glyph_list = b"/" + b"".join(n + b"/" for n in names)
    lib = _library()
    options = _Options()
    lib.glyphcut_options_init(ctypes.byref(options))
    options.form = FORMS[form]
    options.glyph_list = glyph_list
    if name is not None:
        options.name = name.encode("utf-8") if isinstance(name, str) else bytes(name)
    flags = _RENUMBER_SUBRS if renumber_subrs else 0
    if not pdf_trailer:
        flags |= _PDF_NO_TRAILER
    if subset_tag:
        flags |= _SUBSET_TAG
        if isinstance(subset_tag, str):
            options.subset_tag = subset_tag.encode("ascii")
    if drop_uniqueid:
        flags |= _DROP_UNIQUEID
    if list_glyphs:
        flags |= _LIST_GLYPHS
    options.flags = flags
    if text is not None:
        options.text = text.encode("utf-8")
    options.unicodes = _list_text(unicodes, "unicodes")
    options.codes = _list_text(codes, "codes")
    out = ctypes.c_void_p()
    out_len = ctypes.c_size_t()
    messages = ctypes.c_void_p()
    report_text = ctypes.c_void_p()
    buf = ctypes.create_string_buffer(font, len(font)) if font else None
    rc = lib.glyphcut_subset_opt(buf, len(font), ctypes.byref(options), ctypes.byref(out),
                                 ctypes.byref(out_len), ctypes.byref(messages),
                                 ctypes.byref(report_text) if report else None)
    try:
        data = ctypes.string_at(out.value, out_len.value) if out.value else b""
        text_out = ctypes.string_at(messages.value).decode("latin-1") if messages.value else ""
        document = ctypes.string_at(report_text.value).decode("utf-8") if report_text.value else None
    finally:
        lib.glyphcut_free(out)
        lib.glyphcut_free(messages)
        lib.glyphcut_free(report_text)
    if rc != 0:
        raise GlyphcutError(text_out, data)
    if report:
        return data, (json.loads(document) if document else [])
    return data
