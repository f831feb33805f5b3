// The -z listing: one font-map line per font file.
#pragma once

#include "input/Stream.h"

int FontNameLine(const char* name, OutStream* out);
