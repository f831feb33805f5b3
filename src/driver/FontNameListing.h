// The -z listing: one font-map line per font file.
#pragma once

#include "io/Stream.h"

class Run;

int FontNameLine(Run& run, const char* name, OutStream* out);
