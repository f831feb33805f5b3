// A font written whole, in the output's form.
#pragma once

class Run;

int ReencodeWholeFont(Run& run);
