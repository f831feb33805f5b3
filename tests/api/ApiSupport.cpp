/*
 * Runs one font through the C API and through the command-line tool and turns both results into an
 * Outcome, so that a test can compare them field by field. The API side copies the returned
 * buffers and frees them; the tool side works in a scratch folder and edits its error text until
 * it reads as the API's messages should.
 */
#include "ApiSupport.h"

#include <gtest/gtest.h>

namespace apitest {

Outcome CallApi(const std::string& font, const char* list, int form, const char* name, int flags) {
    // Start values that are neither NULL nor zero, so an output the call leaves unset is not
    // mistaken for one it cleared.
    void* out = reinterpret_cast<void*>(1);
    size_t outLen = 12345;
    char* messages = reinterpret_cast<char*>(1);
    Outcome o;
    // Only a call with neither name nor flags takes the short entry point; flags with a null name
    // still go to glyphcut_subset_ex.
    o.status = name == nullptr && flags == 0
                   ? glyphcut_subset(font.data(), font.size(), list, form, &out, &outLen, &messages)
                   : glyphcut_subset_ex(font.data(), font.size(), list, form, name, flags, &out, &outLen, &messages);
    o.outNull = out == nullptr;
    o.messagesNull = messages == nullptr;
    if (out != nullptr) o.font.assign(static_cast<const char*>(out), outLen);
    if (out == nullptr) {
        EXPECT_EQ(outLen, 0u);
    }
    if (messages != nullptr) {
        o.messages = messages;
        EXPECT_FALSE(o.messages.empty()) << "an empty message text instead of NULL";
    }
    glyphcut_free(out);
    glyphcut_free(messages);
    return o;
}

Outcome RunCommandLine(const std::string& font, const char* list, int form, bool verbose, const char* name,
                       bool renumberSubrs) {
    testsupport::ScratchDir dir;
    std::string in = dir.File("font");
    std::string out = dir.File("out");
    testsupport::WriteWholeFile(in, font);
    std::vector<std::string> args;
    if (verbose) args.push_back("-v");
    if (renumberSubrs) args.push_back("--renumber-subrs");
    if (form == GLYPHCUT_CLEAR) args.push_back("-x0");
    if (list != nullptr) args.push_back(std::string("-n") + list);
    args.push_back(form == GLYPHCUT_PFB ? "-b" : "-o");
    args.push_back(out);
    args.push_back(in);
    testsupport::RunResult r = testsupport::RunGlyphcut(args);
    EXPECT_TRUE(r.Exited()) << r.Describe();
    Outcome o;
    o.status = r.Status;
    // A run that wrote no file leaves font empty, which ExpectSame pairs with a NULL out on the
    // API side.
    if (testsupport::PathExists(out)) o.font = testsupport::ReadWholeFile(out);
    std::string err = r.Err;
    // One font gives "Totaly 1"; a refused one (not a Type 1 font) "Totaly 0".
    for (const char* totals : {"Totaly 1 files are processed.\n", "Totaly 0 files are processed.\n"}) {
        size_t at = err.find(totals);
        if (at != std::string::npos) err.erase(at, std::string(totals).size());
    }
    // The search goes on behind the inserted name, so a name that itself contains the path is not
    // replaced again without end.
    for (size_t p = 0; (p = err.find(in, p)) != std::string::npos; p += std::string(name).size()) {
        err.replace(p, in.size(), name);
    }
    o.messages = err;
    return o;
}

void ExpectSame(const Outcome& api, const Outcome& cli, const std::string& label) {
    EXPECT_EQ(api.status, cli.status) << label << "\nAPI messages: " << testsupport::Printable(api.messages)
                                      << "\nCLI messages: " << testsupport::Printable(cli.messages);
    EXPECT_TRUE(api.font == cli.font) << label << ": output bytes differ (API " << api.font.size()
                                      << " bytes, command line " << cli.font.size() << ")";
    EXPECT_EQ(api.messages, cli.messages) << label;
    // These two look at the API alone: having no bytes or no text must show as NULL, never as an
    // empty buffer.
    EXPECT_EQ(api.outNull, api.font.empty()) << label;
    EXPECT_EQ(api.messagesNull, api.messages.empty()) << label;
}

}   // namespace apitest
