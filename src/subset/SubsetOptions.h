// Choices about what a subset font holds besides its glyphs, and what a
// subset run reports back about them.
#pragma once

#include <string>

struct SubsetOptions {
    // --renumber-subrs: the kept Subrs entries numbered without gaps, every
    // reference to them rewritten, and the Encoding entries of glyphs that
    // are not kept left out.
    bool RenumberSubrs = false;
};

struct SubsetOutcome {
    bool SubrsRenumbered = false;
    // Why the Subrs were not renumbered although it was asked for; empty
    // otherwise.
    std::string SubrsNotRenumbered;
};
