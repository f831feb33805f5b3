// Ghostscript as the judge of written fonts: each glyph drawn on a raster
// page of its own, so that a subset can be compared with its original page
// by page.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Draws each of glyphs (names without the slash) of the font fontName in the
// font file at fontPath, 72 points at 100 dpi on a 200x200 grey page. A PFA
// is run before the drawing program; a PFB is found through the font path
// (Ghostscript cannot run one). A font of another name, or a glyph it lacks,
// is a failure. Returns the pages (pgmraw), or an empty list after a failure.
std::vector<std::string> RenderGlyphs(const std::string& gs, const std::string& fontPath, bool pfb,
                                      const std::string& fontName, const std::vector<std::string>& glyphs,
                                      const std::string& work);

}   // namespace testsupport
