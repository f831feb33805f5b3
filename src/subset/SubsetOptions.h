// What a subset run reports back about the font it wrote.
#pragma once

#include <string>

struct SubsetOutcome {
    bool SubrsRenumbered = false;
    // Why the Subrs were not renumbered although it was asked for; empty
    // otherwise.
    std::string SubrsNotRenumbered;
};
