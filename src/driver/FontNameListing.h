// The -z listing: one font-map line per font file.
#pragma once

#include "io/Stream.h"

int FontNameLine(const char* name, OutStream* out);
