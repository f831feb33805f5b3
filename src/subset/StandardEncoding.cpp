#include "subset/CharStringWalker.h"

namespace {

// The names in one array of their own, not as separate string literals: the
// linker may merge a short literal into the tail of any other string of the
// program, wherever that lies, and reading the name there would bring in
// read-only pages that nothing else of a subset needs.
constexpr char StandardNames[] =
    "space\0exclam\0quotedbl\0numbersign\0dollar\0percent\0ampersand\0quoteright\0parenleft\0parenright\0"
    "asterisk\0plus\0comma\0hyphen\0period\0slash\0zero\0one\0two\0three\0four\0five\0six\0seven\0eight\0"
    "nine\0colon\0semicolon\0less\0equal\0greater\0question\0at\0A\0B\0C\0D\0E\0F\0G\0H\0I\0J\0K\0L\0M\0N\0O\0"
    "P\0Q\0R\0S\0T\0U\0V\0W\0X\0Y\0Z\0bracketleft\0backslash\0bracketright\0asciicircum\0underscore\0"
    "quoteleft\0a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o\0p\0q\0r\0s\0t\0u\0v\0w\0x\0y\0z\0braceleft\0bar\0"
    "braceright\0asciitilde\0exclamdown\0cent\0sterling\0fraction\0yen\0florin\0section\0currency\0"
    "quotesingle\0quotedblleft\0guillemotleft\0guilsinglleft\0guilsinglright\0fi\0fl\0endash\0dagger\0"
    "daggerdbl\0periodcentered\0paragraph\0bullet\0quotesinglbase\0quotedblbase\0quotedblright\0"
    "guillemotright\0ellipsis\0perthousand\0questiondown\0grave\0acute\0circumflex\0tilde\0macron\0breve\0"
    "dotaccent\0dieresis\0ring\0cedilla\0hungarumlaut\0ogonek\0caron\0emdash\0AE\0ordfeminine\0Lslash\0"
    "Oslash\0OE\0ordmasculine\0ae\0dotlessi\0lslash\0oslash\0oe\0germandbls\0";

}   // namespace

// Adobe StandardEncoding: every code that carries a glyph name, in code
// order, then the end entry.
constexpr StandardEncodingPair StandardEncodingTable[150] = {
    {32, StandardNames + 0},      // space
    {33, StandardNames + 6},      // exclam
    {34, StandardNames + 13},     // quotedbl
    {35, StandardNames + 22},     // numbersign
    {36, StandardNames + 33},     // dollar
    {37, StandardNames + 40},     // percent
    {38, StandardNames + 48},     // ampersand
    {39, StandardNames + 58},     // quoteright
    {40, StandardNames + 69},     // parenleft
    {41, StandardNames + 79},     // parenright
    {42, StandardNames + 90},     // asterisk
    {43, StandardNames + 99},     // plus
    {44, StandardNames + 104},    // comma
    {45, StandardNames + 110},    // hyphen
    {46, StandardNames + 117},    // period
    {47, StandardNames + 124},    // slash
    {48, StandardNames + 130},    // zero
    {49, StandardNames + 135},    // one
    {50, StandardNames + 139},    // two
    {51, StandardNames + 143},    // three
    {52, StandardNames + 149},    // four
    {53, StandardNames + 154},    // five
    {54, StandardNames + 159},    // six
    {55, StandardNames + 163},    // seven
    {56, StandardNames + 169},    // eight
    {57, StandardNames + 175},    // nine
    {58, StandardNames + 180},    // colon
    {59, StandardNames + 186},    // semicolon
    {60, StandardNames + 196},    // less
    {61, StandardNames + 201},    // equal
    {62, StandardNames + 207},    // greater
    {63, StandardNames + 215},    // question
    {64, StandardNames + 224},    // at
    {65, StandardNames + 227},    // A
    {66, StandardNames + 229},    // B
    {67, StandardNames + 231},    // C
    {68, StandardNames + 233},    // D
    {69, StandardNames + 235},    // E
    {70, StandardNames + 237},    // F
    {71, StandardNames + 239},    // G
    {72, StandardNames + 241},    // H
    {73, StandardNames + 243},    // I
    {74, StandardNames + 245},    // J
    {75, StandardNames + 247},    // K
    {76, StandardNames + 249},    // L
    {77, StandardNames + 251},    // M
    {78, StandardNames + 253},    // N
    {79, StandardNames + 255},    // O
    {80, StandardNames + 257},    // P
    {81, StandardNames + 259},    // Q
    {82, StandardNames + 261},    // R
    {83, StandardNames + 263},    // S
    {84, StandardNames + 265},    // T
    {85, StandardNames + 267},    // U
    {86, StandardNames + 269},    // V
    {87, StandardNames + 271},    // W
    {88, StandardNames + 273},    // X
    {89, StandardNames + 275},    // Y
    {90, StandardNames + 277},    // Z
    {91, StandardNames + 279},    // bracketleft
    {92, StandardNames + 291},    // backslash
    {93, StandardNames + 301},    // bracketright
    {94, StandardNames + 314},    // asciicircum
    {95, StandardNames + 326},    // underscore
    {96, StandardNames + 337},    // quoteleft
    {97, StandardNames + 347},    // a
    {98, StandardNames + 349},    // b
    {99, StandardNames + 351},    // c
    {100, StandardNames + 353},   // d
    {101, StandardNames + 355},   // e
    {102, StandardNames + 357},   // f
    {103, StandardNames + 359},   // g
    {104, StandardNames + 361},   // h
    {105, StandardNames + 363},   // i
    {106, StandardNames + 365},   // j
    {107, StandardNames + 367},   // k
    {108, StandardNames + 369},   // l
    {109, StandardNames + 371},   // m
    {110, StandardNames + 373},   // n
    {111, StandardNames + 375},   // o
    {112, StandardNames + 377},   // p
    {113, StandardNames + 379},   // q
    {114, StandardNames + 381},   // r
    {115, StandardNames + 383},   // s
    {116, StandardNames + 385},   // t
    {117, StandardNames + 387},   // u
    {118, StandardNames + 389},   // v
    {119, StandardNames + 391},   // w
    {120, StandardNames + 393},   // x
    {121, StandardNames + 395},   // y
    {122, StandardNames + 397},   // z
    {123, StandardNames + 399},   // braceleft
    {124, StandardNames + 409},   // bar
    {125, StandardNames + 413},   // braceright
    {126, StandardNames + 424},   // asciitilde
    {161, StandardNames + 435},   // exclamdown
    {162, StandardNames + 446},   // cent
    {163, StandardNames + 451},   // sterling
    {164, StandardNames + 460},   // fraction
    {165, StandardNames + 469},   // yen
    {166, StandardNames + 473},   // florin
    {167, StandardNames + 480},   // section
    {168, StandardNames + 488},   // currency
    {169, StandardNames + 497},   // quotesingle
    {170, StandardNames + 509},   // quotedblleft
    {171, StandardNames + 522},   // guillemotleft
    {172, StandardNames + 536},   // guilsinglleft
    {173, StandardNames + 550},   // guilsinglright
    {174, StandardNames + 565},   // fi
    {175, StandardNames + 568},   // fl
    {177, StandardNames + 571},   // endash
    {178, StandardNames + 578},   // dagger
    {179, StandardNames + 585},   // daggerdbl
    {180, StandardNames + 595},   // periodcentered
    {182, StandardNames + 610},   // paragraph
    {183, StandardNames + 620},   // bullet
    {184, StandardNames + 627},   // quotesinglbase
    {185, StandardNames + 642},   // quotedblbase
    {186, StandardNames + 655},   // quotedblright
    {187, StandardNames + 669},   // guillemotright
    {188, StandardNames + 684},   // ellipsis
    {189, StandardNames + 693},   // perthousand
    {191, StandardNames + 705},   // questiondown
    {193, StandardNames + 718},   // grave
    {194, StandardNames + 724},   // acute
    {195, StandardNames + 730},   // circumflex
    {196, StandardNames + 741},   // tilde
    {197, StandardNames + 747},   // macron
    {198, StandardNames + 754},   // breve
    {199, StandardNames + 760},   // dotaccent
    {200, StandardNames + 770},   // dieresis
    {202, StandardNames + 779},   // ring
    {203, StandardNames + 784},   // cedilla
    {205, StandardNames + 792},   // hungarumlaut
    {206, StandardNames + 805},   // ogonek
    {207, StandardNames + 812},   // caron
    {208, StandardNames + 818},   // emdash
    {225, StandardNames + 825},   // AE
    {227, StandardNames + 828},   // ordfeminine
    {232, StandardNames + 840},   // Lslash
    {233, StandardNames + 847},   // Oslash
    {234, StandardNames + 854},   // OE
    {235, StandardNames + 857},   // ordmasculine
    {241, StandardNames + 870},   // ae
    {245, StandardNames + 873},   // dotlessi
    {248, StandardNames + 882},   // lslash
    {249, StandardNames + 889},   // oslash
    {250, StandardNames + 896},   // oe
    {251, StandardNames + 899},   // germandbls
    {0, nullptr},
};

namespace {

// Each entry names a whole string of the array.
constexpr bool EntriesStartNames() {
    for (const StandardEncodingPair* e = StandardEncodingTable; e->Name != nullptr; ++e)
        if (e->Name != StandardNames && e->Name[-1] != '\0') return false;
    return true;
}
static_assert(EntriesStartNames());

}   // namespace

namespace {

// The glyph name of every code, null where the code carries none; built by
// the compiler.
struct StandardEncodingIndexTable {
    const char* Names[256];
    constexpr StandardEncodingIndexTable() : Names() {
        for (const StandardEncodingPair* e = StandardEncodingTable; e->Name != nullptr; ++e) Names[e->Code] = e->Name;
    }
};
constexpr StandardEncodingIndexTable StandardEncodingIndex{};

}   // namespace

const char* StandardEncodingName(int code) {
    return code >= 0 && code < 256 ? StandardEncodingIndex.Names[code] : nullptr;
}
