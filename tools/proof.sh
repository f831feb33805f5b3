#!/usr/bin/env bash
# Draws every glyph of a Type 1 font file (PFA or PFB, a subset or a whole
# font) into one PNG picture: a grid of cells, each with one glyph and its
# name under it, in the sorted order of the font's CharStrings keys.
#
#   tools/proof.sh FONTFILE OUT.png
#
# Needs Ghostscript (apt-get install --no-install-recommends ghostscript),
# which is run on its PNG raster device only, with -dSAFER.  The font file is
# copied into a fresh temporary folder and handed to the PostScript program
# below as a string parameter (-sFONTFILE), so no file name ever becomes
# PostScript source, and Ghostscript may read nothing else of the user's.
set -euo pipefail

me=$(basename -- "$0")
if [ $# -ne 2 ]; then
  echo "usage: $me FONTFILE OUT.png" >&2
  exit 2
fi
font=$1
out=$2
if [ ! -f "$font" ] || [ ! -r "$font" ]; then
  echo "$me: cannot read the font file '$font'" >&2
  exit 1
fi
if ! command -v gs >/dev/null 2>&1; then
  echo "$me: Ghostscript is missing: apt-get install --no-install-recommends ghostscript" >&2
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/glyphcut-proof.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
tmp=$(cd -- "$tmp" && pwd -P)
cp -- "$font" "$tmp/font"

cat >"$tmp/proof.ps" <<'PS'
%!PS
% Parameters (-s): FONTFILE, the font file to load; TITLE, the text of the
% heading.  Messages go to standard output; a failure ends with status 1.
/fail { (proof: ) print print (\n) print flush null 1 .quit } bind def

% Cell geometry, in points.
/cellw 64 def /cellh 72 def    % one glyph with its name
/glyphh 50 def                 % height that the font's bounding box fills
/labelsize 8 def
/margin 10 def
/titlesize 9 def

% The label font is taken before the user's font is loaded, so that a font
% of the same name cannot take its place.
/labelfont /Helvetica findfont def

% Every font known by name, local and global, with its dictionary.
/fontsnow { << GlobalFontDirectory { } forall FontDirectory { } forall >> } bind def
/before fontsnow def

% Load the font: PFB files (first byte 128) through the PFB filter, PFA and
% any other PostScript as they are.  The font's leftovers on the operand and
% dictionary stacks are dropped.
/ispfb {
  FONTFILE (r) file dup read { exch closefile 128 eq } { closefile false } ifelse
} bind def
count /stackdepth exch def
/dictdepth countdictstack def
{ ispfb { FONTFILE (r) file true /PFBDecode filter cvx exec } { FONTFILE run } ifelse }
stopped {
  count stackdepth sub { pop } repeat
  (the font file does not load: ) $error /errorname get 64 string cvs concatstrings fail
} if
count stackdepth sub { pop } repeat
countdictstack dictdepth sub { end } repeat

% The fonts that loading defined or redefined, with charstrings.
/after fontsnow def
/newnames [
  after {
    /v exch def /k exch def
    before k known { before k get v ne } { true } ifelse
    { v type /dicttype eq { v /CharStrings known { k } if } if } if
  } forall
] def

% Merge sort of an array of strings, into a new array.
/msort {
  dup length 1 gt {
    12 dict begin
      /a exch def
      /h a length 2 idiv def
      /l a 0 h getinterval msort def
      /r a h a length h sub getinterval msort def
      /o a length array def
      /i 0 def /j 0 def
      0 1 o length 1 sub {
        /n exch def
        j r length ge { true } { i l length lt { l i get r j get le } { false } ifelse } ifelse
        { o n l i get put /i i 1 add def } { o n r j get put /j j 1 add def } ifelse
      } for
      o
    end
  } if
} def
/tostring { dup type /stringtype ne { dup length 1 add string cvs } if } bind def

newnames length 0 eq { (the file defines no Type 1 font (no font with CharStrings)) fail } if
/fontkeys [ newnames { tostring } forall ] msort def
fontkeys length 1 gt {
  (proof: the file defines several fonts; drawing ) print fontkeys 0 get print (\n) print flush
} if
/F after fontkeys 0 get cvn get def
/fontname F /FontName known { F /FontName get tostring } { fontkeys 0 get } ifelse def

% The glyph names, sorted.
/glyphs [ F /CharStrings get { pop tostring } forall ] msort def
/count# glyphs length def

% Scale: the font's bounding box, in text space for a 1-point font, fills
% glyphh; a missing or empty box counts as a usual one.
/fm F /FontMatrix known { F /FontMatrix get } { [0.001 0 0 0.001 0 0] } ifelse cvlit def
/bbox F /FontBBox known { F /FontBBox get } { [0 0 0 0] } ifelse cvlit def
bbox length 4 eq { bbox aload pop } { 0 0 0 0 } ifelse
/ury exch def /urx exch def /lly exch def /llx exch def
llx lly fm transform /b0y exch def /b0x exch def
urx ury fm transform /b1y exch def /b1x exch def
b1y b0y sub 0.05 lt { /b0y -0.25 def /b1y 1.0 def } if
/size glyphh b1y b0y sub div def

% Columns: one row for a few glyphs, otherwise a grid close to square.
/cols count# 12 le { count# } { count# sqrt ceiling cvi 12 max } ifelse def
/rows count# cols add 1 sub cols idiv def
/title TITLE (: ) concatstrings fontname concatstrings (, ) concatstrings
  count# 10 string cvs concatstrings count# 1 eq { ( glyph) } { ( glyphs) } ifelse concatstrings def
labelfont titlesize scalefont setfont
/titlew title stringwidth pop def
/gridw cols cellw mul def
/pagew gridw titlew max margin 2 mul add ceiling def
/pageh rows cellh mul titlesize 2 mul add margin 2 mul add ceiling def
<< /PageSize [pagew pageh] >> setpagedevice

1 setgray clippath fill
0 setgray
labelfont titlesize scalefont setfont
margin pageh margin sub titlesize sub moveto title show

/failed 0 def
0 1 count# 1 sub {
  /gi exch def
  /g glyphs gi get def
  /x0 margin gi cols mod cellw mul add def
  /y0 pageh margin sub titlesize 2 mul sub gi cols idiv 1 add cellh mul sub def
  gsave
    0.8 setgray 0.5 setlinewidth x0 y0 cellw cellh rectstroke
    x0 y0 cellw cellh rectclip
    F size scalefont setfont
    % The advance width, measured without painting, centres the glyph.
    count /depth exch def
    gsave nulldevice
      { 0 0 moveto g cvn glyphshow currentpoint pop } stopped
      { count depth sub { pop } repeat 0 } if
      /adv exch def
    grestore
    x0 cellw adv sub 2 div add  y0 cellh add 4 sub size b1y mul sub moveto
    0 setgray
    { g cvn glyphshow } stopped {
      count depth sub { pop } repeat
      /failed failed 1 add def
      (proof: cannot draw the glyph ) print g print (\n) print flush
      1 0 0 setrgbcolor labelfont 24 scalefont setfont
      x0 cellw 2 div add 6 sub y0 cellh 2 div add moveto (?) show
    } if
    0 setgray
    labelfont labelsize scalefont setfont
    /lw g stringwidth pop def
    lw cellw 4 sub gt { labelfont labelsize cellw 4 sub lw div mul scalefont setfont /lw cellw 4 sub def } if
    x0 cellw lw sub 2 div add y0 4 add moveto g show
  grestore
} for
showpage
failed 0 ne { failed 10 string cvs ( glyphs could not be drawn) concatstrings fail } if
PS

# A % in the output name would be read by Ghostscript as a page number field.
rc=0
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 \
  -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
  "--permit-file-read=$tmp/*" -sFONTFILE="$tmp/font" -sTITLE="$(basename -- "$font")" \
  -sOutputFile="${tmp//%/%%}/proof.png" "$tmp/proof.ps" </dev/null >"$tmp/log" 2>&1 || rc=$?
# Ghostscript's own closing line after a failure adds nothing to the reason.
grep -v '^GPL Ghostscript .*: Unrecoverable error, exit code' "$tmp/log" >&2 || true
if [ "$rc" -ne 0 ] || [ ! -s "$tmp/proof.png" ]; then
  echo "$me: no picture made of '$font'" >&2
  exit 1
fi
mv -f -- "$tmp/proof.png" "$out"
