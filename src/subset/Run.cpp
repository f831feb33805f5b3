/*
 * Ties a run's streams and arena to its diagnostics and sets the starting marker spellings.
 */
#include "subset/Run.h"

#include <cstring>

Run::Run(Options& options) : Opt(options), Streams(Diag), RunArena(Diag, options.Verbose) {
    std::strcpy(RunMarkerTokens.RDToken, "RD");
    std::strcpy(RunMarkerTokens.NDToken, "noaccess def");
    std::strcpy(RunMarkerTokens.NPToken, "noaccess put");
}
