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
import os

__all__ = ["GlyphcutError", "subset", "version", "FORMS"]

FORMS = {"pfa": 0, "pfb": 1, "clear": 2}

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


# Flags of glyphcut_subset_ex.
_RENUMBER_SUBRS = 2


def subset(font, glyphs, form="pfa", renumber_subrs=False):
    """The font (bytes) cut down to the glyphs (names without the slash), or
    re-encoded whole where glyphs is None, in the form "pfa", "pfb" or
    "clear". renumber_subrs=True does what --renumber-subrs does: the kept
    Subrs numbered without gaps, and the Encoding entries of glyphs not kept
    left out."""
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
    out = ctypes.c_void_p()
    out_len = ctypes.c_size_t()
    messages = ctypes.c_void_p()
    buf = ctypes.create_string_buffer(font, len(font)) if font else None
    if renumber_subrs:
        rc = lib.glyphcut_subset_ex(buf, len(font), glyph_list, FORMS[form], None, _RENUMBER_SUBRS,
                                    ctypes.byref(out), ctypes.byref(out_len), ctypes.byref(messages))
    else:
        rc = lib.glyphcut_subset(buf, len(font), glyph_list, FORMS[form],
                                 ctypes.byref(out), ctypes.byref(out_len), ctypes.byref(messages))
    try:
        data = ctypes.string_at(out.value, out_len.value) if out.value else b""
        text = ctypes.string_at(messages.value).decode("latin-1") if messages.value else ""
    finally:
        lib.glyphcut_free(out)
        lib.glyphcut_free(messages)
    if rc != 0:
        raise GlyphcutError(text, data)
    return data
