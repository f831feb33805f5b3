// The library reads the caller's font where it lies: bytes in read-only
// memory, ending at the last byte before an unmapped page, and one buffer
// read by several calls at once, give what a call on a private copy gives.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ApiSupport.h"
#include "FontBuilder.h"
#include "glyphcut/glyphcut.h"

using namespace apitest;

namespace {

// The bytes in read-only pages, the last of them just before a page that is
// not mapped: a write faults, and so does a read past the end.
class ReadOnlyBytes {
  public:
    explicit ReadOnlyBytes(const std::string& bytes) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t pages = (bytes.size() + page - 1) / page + 1;
        length_ = pages * page;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            map_ = nullptr;
            return;
        }
        map_ = static_cast<unsigned char*>(map);
        unsigned char* guard = map_ + length_ - page;
        data_ = guard - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
        EXPECT_EQ(mprotect(map_, length_ - page, PROT_READ), 0);
        EXPECT_EQ(mprotect(guard, page, PROT_NONE), 0);
        size_ = bytes.size();
    }
    ~ReadOnlyBytes() {
        if (map_ != nullptr) munmap(map_, length_);
    }
    ReadOnlyBytes(const ReadOnlyBytes&) = delete;
    ReadOnlyBytes& operator=(const ReadOnlyBytes&) = delete;

    const void* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    unsigned char* map_ = nullptr;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
    size_t length_ = 0;
};

const int kForms[] = {GLYPHCUT_PFA, GLYPHCUT_PFB, GLYPHCUT_CLEAR};

Outcome CallOn(const void* font, size_t size, const char* list, int form) {
    void* out = nullptr;
    size_t outLen = 0;
    char* messages = nullptr;
    Outcome o;
    o.status = glyphcut_subset(font, size, list, form, &out, &outLen, &messages);
    o.outNull = out == nullptr;
    o.messagesNull = messages == nullptr;
    if (out != nullptr) o.font.assign(static_cast<const char*>(out), outLen);
    if (messages != nullptr) o.messages = messages;
    glyphcut_free(out);
    glyphcut_free(messages);
    return o;
}

void ExpectEqual(const Outcome& got, const Outcome& expected, const std::string& label) {
    EXPECT_EQ(got.status, expected.status) << label;
    EXPECT_TRUE(got.font == expected.font) << label;
    EXPECT_EQ(got.outNull, expected.outNull) << label;
    EXPECT_EQ(got.messages, expected.messages) << label;
    EXPECT_EQ(got.messagesNull, expected.messagesNull) << label;
}

struct Input {
    std::string label;
    std::string bytes;
};

std::vector<Input> Inputs() {
    fixture::Font font = fixture::SimpleFont({"A", "B", "a", "Aacute", "acute"});
    font.fontName = "InPlace";
    font.AddStandardSubrs();
    font.Glyph("Aacute").body = fixture::CharString().Nums({0, 500}).Op("hsbw").Seac(0, 100, 200, "A", "acute");
    fixture::Font crlf = font;
    crlf.clearLineEnd = "\r\n";
    std::string pfb = fixture::ToText(fixture::WritePfb(font));
    std::string pfa = fixture::ToText(fixture::WritePfa(font));
    std::vector<Input> inputs = {
        {"pfb", pfb},
        {"pfa", pfa},
        {"crlf pfa", fixture::ToText(fixture::WritePfa(crlf))},
        {"binary eexec pfa", fixture::ToText(fixture::WritePfaBinary(font))},
        {"pfb cut in half", pfb.substr(0, pfb.size() / 2)},
        {"pfa cut in the eexec section", pfa.substr(0, pfa.size() * 2 / 3)},
        {"one byte", "%"},
        {"not a font", "hello\r"},
    };
    // A real font writes a whole font of many times the first block of a
    // memory output.
    const char* real = "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb";
    if (testsupport::PathExists(real)) inputs.push_back({"lmr10.pfb", testsupport::ReadWholeFile(real)});
    return inputs;
}

TEST(InPlaceApi, ReadOnlyBytesGiveWhatACopyGives) {
    for (const Input& in : Inputs()) {
        ReadOnlyBytes bytes(in.bytes);
        for (const char* list : {static_cast<const char*>(nullptr), "/A/", "/Aacute/a/"}) {
            for (int form : {GLYPHCUT_PFA, GLYPHCUT_PFB, GLYPHCUT_CLEAR}) {
                std::string label = in.label + ", list " + (list ? list : "none") + ", form " + FormName(form);
                ExpectEqual(CallOn(bytes.data(), bytes.size(), list, form), CallApi(in.bytes, list, form), label);
            }
        }
    }
}

// Eight threads at once on one buffer, each with a form of its own.
TEST(InPlaceApi, ThreadsShareOneFont) {
    for (const Input& in : Inputs()) {
        ReadOnlyBytes bytes(in.bytes);
        std::vector<Outcome> expected;
        for (int i = 0; i < 8; ++i) expected.push_back(CallApi(in.bytes, i % 2 ? "/A/a/" : nullptr, kForms[i % 3]));
        std::vector<std::vector<Outcome>> got(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < 5; ++round) {
                    got[i].push_back(CallOn(bytes.data(), bytes.size(), i % 2 ? "/A/a/" : nullptr, kForms[i % 3]));
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < 8; ++i) {
            for (const Outcome& o : got[i]) ExpectEqual(o, expected[i], in.label + ", thread " + std::to_string(i));
        }
    }
}

}   // namespace
