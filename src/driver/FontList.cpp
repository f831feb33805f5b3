/*
 * Processes a list of fonts, one per line with its glyph names, and finds each file through a name
 * map and a search path. RunFontList splits the line, the map from LoadFontMap may turn the font
 * name into a file name, and FindFontFile tries the path's entries in order. The open stream
 * travels in run.FontInput, where null means not found, while FoundFont carries the names. A map
 * has to be loaded before the list that uses it. Missing and refused fonts are skipped and the
 * list goes on.
 */
#include "driver/FontList.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/CommandLine.h"
#include "driver/PdfRun.h"
#include "input/ByteSource.h"
#include "io/Diagnostics.h"
#include "io/Numbers.h"
#include "memory/Memory.h"
#include "subset/FontLoader.h"
#include "subset/Run.h"

namespace {

InStream* OpenTextInput(Run& run, const char* name) {
    if (std::strcmp(name, "-") == 0) {
        InStream* s = run.Streams.StdinStream();
        // Standard input may last have been used for plain bytes, so text mode is switched on
        // here; named files get it through OpenInStream's argument.
        s->TextMode = true;
        return s;
    }
    return run.Streams.OpenInStream(name, true);
}

bool TryOpen(Run& run, const std::string& path, FoundFont& found) {
    if (run.Opt.Verbose) run.Diag.Message("Try open '%s'\n", path.c_str());
    std::string opened;
    run.FontInput = nullptr;
    // errno is read straight after a failed open, so no other call may come in between. Only a
    // missing file starts the search by case; another failure ends this try.
    InStream* s = run.Streams.OpenInStream(path.c_str(), false);
    if (s != nullptr) {
        opened = path;
    } else if (errno == ENOENT) {
        // File names do not depend on case where the font names come from:
        // look for the last component in its folder regardless of case.
        size_t slash = path.rfind('/');
        // Keeps the slash so that a match can be appended: fonts/Abc.pfb splits into fonts/ and
        // Abc.pfb, and a match ABC.PFB gives fonts/ABC.PFB. A bare name is looked up in '.' but
        // opened without a prefix.
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!base.empty()) {
            for (const std::string& m : run.Folders.Matches(folder, base)) {
                std::string candidate = slash == std::string::npos ? m : folder + m;
                struct stat st;
                // A folder whose name matches is passed over, so that a later regular file can
                // still be found.
                if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                s = run.Streams.OpenInStream(candidate.c_str(), false);
                if (s != nullptr) {
                    opened = candidate;
                    break;
                }
            }
        }
    }
    if (s == nullptr) return false;
    run.FontInput = s;
    // Path keeps the name as tried, for messages; OpenedPath has the real spelling, which
    // ReopenFontFile needs on a case-sensitive file system.
    found.Path = path;
    found.OpenedPath = opened;
    return true;
}

void RecordMissingFont(Run& run, const std::string& fileName) {
    // Opened at the first missing font, so no file is created when none is missing. If the open
    // fails, the pointer stays null and the next missing font tries again.
    if (run.UndefinedFontList == nullptr && run.Opt.UndefinedFontListNamed) {
        RefuseInputAsOutput(run, run.Opt.UndefinedFontListName.c_str());
        run.UndefinedFontList = run.Streams.OpenOutStream(run.Opt.UndefinedFontListName.c_str(), WriteMode);
        if (run.UndefinedFontList == nullptr)
            run.Diag.Message("? Can't create file: '%s'\n", run.Opt.UndefinedFontListName.c_str());
    }
    if (run.UndefinedFontList != nullptr) OutPrintf(run.UndefinedFontList, "%s\n", fileName.c_str());
}

}   // namespace

std::string JoinTrialPath(const std::string& entry, const std::string& fileName) {
    std::string path = entry;
    // For C:\fonts and x.pfb the drive goes, a slash is added and backslashes turn, giving
    // /fonts/x.pfb. An empty entry gets no slash, which leaves the file name relative to the
    // current folder.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        path.erase(0, 2);
    }
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path.push_back('/');
    path += fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

InStream* OpenTrialPath(Run& run, const std::string& path) {
    FoundFont found;
    return TryOpen(run, path, found) ? run.FontInput : nullptr;
}

void FindFontFile(Run& run, const std::string& fontName, const std::string& fileName, FoundFont& found) {
    run.FontInput = nullptr;
    const std::string& sp = run.Opt.SearchPath;
    if (sp.empty() || IsBlankByte(static_cast<unsigned char>(sp[0]))) return;
    size_t pos = 0;
    for (;;) {
        size_t end = sp.find(';', pos);
        if (end == std::string::npos) end = sp.size();
        size_t next = end < sp.size() ? end + 1 : end;
        std::string trial = JoinTrialPath(sp.substr(pos, end - pos), fileName);
        if (TryOpen(run, trial, found)) return;
        // Suffixes are tried only when the map has not changed the name: Foo in d tries d/Foo,
        // d/Foo.pfb and d/Foo.pfa before the next entry.
        if (fileName == fontName && (TryOpen(run, trial + ".pfb", found) || TryOpen(run, trial + ".pfa", found)))
            return;
        // A blank where an entry would start ends the path. With a;b, pos is 0 and then 2, where
        // next reaches the size 3 and the search stops.
        if (next >= sp.size() || IsBlankByte(static_cast<unsigned char>(sp[next]))) return;
        pos = next;
    }
}

void RunFontList(Run& run, const char* name) {
    if (run.Opt.BinaryOutput) run.Diag.Fatal("Processing several fonts into one PFB not available.\n");
    if (run.Opt.Pdf.Pdf) run.Diag.Fatal("Processing several fonts into one PDF FontFile not available.\n");
    InStream* list = OpenTextInput(run, name);
    if (list == nullptr) run.Diag.Fatal("No file '%s'\n", name);
    RefuseOutputAsInput(run, list, name);
    // Makes even an empty list count as work, so Walk does not answer it with the usage screen.
    run.ProcessedCount += 10000;
    std::string line;
    while (StreamReadLine(list, line)) {
        size_t slash = line.find('/');
        // Foo/A/B has its slash at 3, giving font Foo and list /A/B. An empty line has no slash
        // and ends the run as invalid.
        if (slash == std::string::npos || slash == 0) run.Diag.Fatal("Invalid: '%s'\n", line.c_str());
        std::string fontName = line.substr(0, slash);
        run.Opt.GlyphList = line.substr(slash);
        run.Opt.GlyphListSet = true;
        std::string fileName = fontName;
        if (const char* mapped = run.FontMapByName.Find(fontName)) fileName = mapped;
        FoundFont found;
        FindFontFile(run, fontName, fileName, found);
        if (run.FontInput == nullptr) {
            run.Diag.Message("Can't found font '%s' in path '%s'\n", fileName.c_str(), run.Opt.SearchPath.c_str());
            RecordMissingFont(run, fileName);
            continue;
        }
        run.Diag.Message("Process font '%s' from file '%s'\n", fontName.c_str(), found.Path.c_str());
        RefuseOutputAsInput(run, run.FontInput, found.Path.c_str());
        if (!IsType1Input(run, run.FontInput, found.Path.c_str())) {
            run.Streams.CloseInStream(run.FontInput);
            run.FontInput = nullptr;
            continue;
        }
        // These two shifts hold for this font alone and are undone below; a new continue in
        // between would have to undo them too, or the settings drift with each font. The casts
        // bring the int results back to 16 bits.
        run.Opt.EncodingSharing = static_cast<int16_t>(run.Opt.EncodingSharing + 1);
        run.Opt.EexecOutput = static_cast<int16_t>(run.Opt.EexecOutput - 1);
        run.FontInputName = found.Path;
        run.FontInput = ReopenFontFile(run.FontInput, found.OpenedPath.c_str());
        if (!ProcessFontWithPdfOptions(run, true, run.Opt.GlyphList.c_str()))
            SubsetFont(run, run.Opt.GlyphList.c_str());
        run.Opt.EncodingSharing = static_cast<int16_t>(run.Opt.EncodingSharing - 1);
        run.Opt.EexecOutput = static_cast<int16_t>(run.Opt.EexecOutput + 1);
        run.Streams.CloseInStream(run.FontInput);
        run.FontInput = nullptr;
        ++run.ProcessedCount;
        CheckOutStream(run.FontOutput, run.Diag);
    }
    run.Streams.CloseInStream(list);
    CheckOutStream(run.FontOutput, run.Diag);
}

void LoadFontMap(Run& run, const char* name) {
    InStream* map = OpenTextInput(run, name);
    if (map == nullptr) run.Diag.Fatal("? Glyphcut: Can't found file '%s'\n", name);
    RefuseOutputAsInput(run, map, name);
    std::string line;
    while (StreamReadLine(map, line)) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(line.c_str());
        auto skipBlanks = [&]() {
            while (IsBlankByte(*p)) ++p;
        };
        // A run of characters up to a blank, the end, or (in parentheses) ")".
        auto takeRun = [&](bool parenthesised) {
            const unsigned char* start = p;
            while (*p != 0 && !IsBlankByte(*p) && !(parenthesised && *p == ')')) ++p;
            return std::string(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        };
        skipBlanks();
        if (*p == 0 || *p == '%') continue;
        std::string fontName;
        std::string fileName;
        // Both /Foo (foo.pfb) and Foo foo.pfb map Foo to foo.pfb; whatever follows the file name
        // is ignored.
        if (*p == '/') {
            ++p;
            fontName = takeRun(false);
            skipBlanks();
            if (*p == '(') {
                ++p;
                fileName = takeRun(true);
            } else {
                fileName = takeRun(false);
            }
        } else {
            fontName = takeRun(false);
            skipBlanks();
            fileName = takeRun(false);
        }
        // The entry and its strings live in the run's arena, as the local strings are gone at the
        // next line.
        FontMapEntry* entry = static_cast<FontMapEntry*>(run.RunArena.fAlloc(sizeof(FontMapEntry)));
        entry->Next = run.FontMap;
        entry->FontName = run.RunArena.fStrDup(fontName.c_str());
        entry->FileName = run.RunArena.fStrDup(fileName.c_str());
        run.FontMap = entry;
        run.FontMapByName.Add(entry->FontName, entry->FileName);
    }
    run.Streams.CloseInStream(map);
}
