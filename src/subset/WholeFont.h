// A font written whole, in the output's form.
#pragma once

int ReencodeWholeFont();
