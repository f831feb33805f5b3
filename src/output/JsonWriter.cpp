/*
 * Builds JSON text by appending to one string, while a stack of open containers decides where
 * commas, line ends and indentation go. Scalars and container starts both pass through
 * BeforeValue, which checks that a value may stand here. Inside an array it also writes the
 * separator; inside an object Key has already done so, and the value follows on the key's line.
 * Once a value ends with the stack empty, the document is complete and another value throws.
 */
#include "output/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the valid UTF-8 sequence at the start of bytes (2 to 4), or
// 0 when the bytes there are not one. Overlong forms and surrogates are not
// valid.
size_t Utf8SequenceLength(std::string_view bytes) {
    // bytes must not be empty: the lead byte is read before the size is tested.
    auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would spell U+07FF, which fits two bytes; ED A0 80 would be the surrogate
        // U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so that the second byte is read only when it is there.
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    out += '"';
    size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            size_t length = Utf8SequenceLength(bytes.substr(i));
            if (length > 0) {
                out.append(bytes.substr(i, length));
                i += length;
                continue;
            }
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

}   // namespace

std::string JsonString(std::string_view bytes) {
    std::string out;
    AppendEscaped(out, bytes);
    return out;
}

// A negative indent would turn into a huge count in NewLine's cast to size_t.
JsonWriter::JsonWriter(int indent) : indent_(indent < 0 ? 0 : indent) {}

void JsonWriter::NewLine() {
    if (indent_ == 0) return;
    text_ += '\n';
    // The depth is that of the stack at the time of the call, so callers push or pop first.
    text_.append(levels_.size() * static_cast<size_t>(indent_), ' ');
}

void JsonWriter::BeforeValue() {
    if (complete_) throw std::logic_error("JSON: a second value after the document");
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.object) {
        if (!level.keyWritten) throw std::logic_error("JSON: a value in an object without its key");
        // Uses up the key, so that a second value needs a new one.
        level.keyWritten = false;
        return;
    }
    if (level.count++ > 0) text_ += ',';
    NewLine();
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    if (levels_.empty() || !levels_.back().object) throw std::logic_error("JSON: a key outside an object");
    Level& level = levels_.back();
    if (level.keyWritten) throw std::logic_error("JSON: a key after a key");
    if (level.count++ > 0) text_ += ',';
    NewLine();
    AppendEscaped(text_, key);
    text_ += indent_ == 0 ? ":" : ": ";
    level.keyWritten = true;
    return *this;
}

JsonWriter& JsonWriter::Begin(bool object, char open) {
    // Must precede the push: the check and the comma concern the enclosing level.
    BeforeValue();
    text_ += open;
    levels_.push_back(Level{object, 0, false});
    return *this;
}

JsonWriter& JsonWriter::End(bool object, char close) {
    if (levels_.empty() || levels_.back().object != object) {
        throw std::logic_error(object ? "JSON: an object end without its begin"
                                      : "JSON: an array end without its begin");
    }
    if (levels_.back().keyWritten) throw std::logic_error("JSON: an object end after a key");
    // Read before the pop discards the level; an empty container closes on its opening line, as []
    // or {}.
    bool empty = levels_.back().count == 0;
    levels_.pop_back();
    if (!empty) NewLine();
    text_ += close;
    if (levels_.empty()) complete_ = true;
    return *this;
}

JsonWriter& JsonWriter::BeginObject() { return Begin(true, '{'); }
JsonWriter& JsonWriter::EndObject() { return End(true, '}'); }
JsonWriter& JsonWriter::BeginArray() { return Begin(false, '['); }
JsonWriter& JsonWriter::EndArray() { return End(false, ']'); }

JsonWriter& JsonWriter::Scalar(std::string_view token) {
    BeforeValue();
    text_ += token;
    if (levels_.empty()) complete_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) { return Scalar(JsonString(bytes)); }

JsonWriter& JsonWriter::Int(int64_t value) { return Scalar(std::to_string(value)); }

JsonWriter& JsonWriter::Number(double value) {
    // Going through Null still uses up a pending key.
    if (!std::isfinite(value)) return Null();
    char digits[64];
    // With no precision given, to_chars writes the shortest form that reads back the same, at most
    // 24 characters for a double: 0.1 gives 0.1, 2.0 gives 2.
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Scalar(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

JsonWriter& JsonWriter::Bool(bool value) { return Scalar(value ? "true" : "false"); }

JsonWriter& JsonWriter::Null() { return Scalar("null"); }
