#include "EexecMutator.h"

#include <cstring>
#include <optional>
#include <random>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

enum class Form { Pfb, PfaHex, PfaBinary };

// A font cut around its eexec section: the bytes before it, the cipher
// bytes, and the bytes after it (for a PFB: the data of the text segments
// before and after, and what follows the end marker).
struct Split {
    Form Kind;
    std::string Head;
    std::string Cipher;
    std::string Tail;
    std::string AfterEnd;
};

void Crypt(std::string& bytes, bool encrypt) {
    uint16_t r = 55665;
    for (char& ch : bytes) {
        uint8_t in = static_cast<uint8_t>(ch);
        uint8_t out = static_cast<uint8_t>(in ^ (r >> 8));
        uint8_t cipher = encrypt ? out : in;
        r = static_cast<uint16_t>((cipher + r) * 52845u + 22719u);
        ch = static_cast<char>(out);
    }
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A PFB of the usual shape: text segments, binary segments, text segments,
// the end marker.
std::optional<Split> SplitPfb(const std::string& in) {
    Split s{Form::Pfb, {}, {}, {}, {}};
    size_t pos = 0;
    int phase = 0;   // 0 before the binary segments, 1 in them, 2 after
    for (;;) {
        if (in.size() - pos < 2 || static_cast<unsigned char>(in[pos]) != 0x80) return std::nullopt;
        int type = static_cast<unsigned char>(in[pos + 1]);
        if (type == 3) {
            s.AfterEnd = in.substr(pos + 2);
            break;
        }
        if ((type != 1 && type != 2) || in.size() - pos < 6) return std::nullopt;
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + 2 + i])) << (8 * i);
        pos += 6;
        if (in.size() - pos < n) return std::nullopt;
        std::string data = in.substr(pos, n);
        pos += n;
        if (type == 2) {
            if (phase == 2) return std::nullopt;
            phase = 1;
            s.Cipher += data;
        } else if (phase == 0) {
            s.Head += data;
        } else {
            phase = 2;
            s.Tail += data;
        }
    }
    if (phase == 0) return std::nullopt;
    return s;
}

// A PFA: the section starts after "currentfile eexec" and white space and
// ends where the trailer's zeros (and the white space among them) before
// the last "cleartomark" begin, or at the end of the file.
std::optional<Split> SplitPfa(const std::string& in) {
    static const std::string start = "currentfile eexec";
    size_t at = in.find(start);
    if (at == std::string::npos) return std::nullopt;
    size_t begin = at + start.size();
    while (begin < in.size() && IsSpace(static_cast<unsigned char>(in[begin]))) ++begin;
    size_t end = in.rfind("cleartomark");
    if (end == std::string::npos || end < begin) end = in.size();
    while (end > begin && (in[end - 1] == '0' || IsSpace(static_cast<unsigned char>(in[end - 1])))) --end;
    bool hex = in.size() - begin >= 4;
    for (size_t i = begin; i < begin + 4 && hex; ++i) hex = HexValue(static_cast<unsigned char>(in[i])) >= 0;
    Split s{hex ? Form::PfaHex : Form::PfaBinary, in.substr(0, begin), {}, in.substr(end), {}};
    if (!hex) {
        s.Cipher = in.substr(begin, end - begin);
        return s;
    }
    int high = -1;
    for (size_t i = begin; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (IsSpace(c)) continue;
        int v = HexValue(c);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            s.Cipher.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return s;
}

void AppendPfbSegment(std::string& out, int type, const std::string& data) {
    out.push_back(static_cast<char>(0x80));
    out.push_back(static_cast<char>(type));
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += data;
}

std::string Join(const Split& s) {
    std::string out;
    if (s.Kind == Form::Pfb) {
        if (!s.Head.empty()) AppendPfbSegment(out, 1, s.Head);
        AppendPfbSegment(out, 2, s.Cipher);
        if (!s.Tail.empty()) AppendPfbSegment(out, 1, s.Tail);
        out += "\x80\x03";
        out += s.AfterEnd;
        return out;
    }
    out = s.Head;
    if (s.Kind == Form::PfaBinary) {
        out += s.Cipher;
    } else {
        static const char digits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < s.Cipher.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(s.Cipher[i]);
            if (i > 0 && i % 32 == 0) out.push_back('\n');
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        if (!s.Cipher.empty() && (s.Tail.empty() || !IsSpace(static_cast<unsigned char>(s.Tail[0]))))
            out.push_back('\n');
    }
    out += s.Tail;
    return out;
}

}   // namespace

size_t MutateFontInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0 || size == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::string in(reinterpret_cast<const char*>(data), size);
    std::optional<Split> split = data[0] == 0x80 ? SplitPfb(in) : SplitPfa(in);
    if (!split || split->Cipher.size() < 5) return LLVMFuzzerMutate(data, size, maxSize);

    // Room for the cleartext: what the file may grow by, in cipher bytes.
    size_t fixed = size - (split->Kind == Form::PfaHex ? split->Cipher.size() * 2 : split->Cipher.size());
    size_t perByte = split->Kind == Form::PfaHex ? 3 : 1;   // two digits and, at most, a share of a line end
    size_t room = maxSize > fixed + 16 ? (maxSize - fixed - 16) / perByte : 0;
    std::string plain = split->Cipher;
    Crypt(plain, false);
    std::string body = plain.substr(4);
    if (room < plain.size()) room = plain.size();
    body.resize(room - 4);
    size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(body.data()), plain.size() - 4, body.size());
    body.resize(n);
    split->Cipher = plain.substr(0, 4) + body;
    Crypt(split->Cipher, true);
    std::string out = Join(*split);
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}
