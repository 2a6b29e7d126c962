// JSON text of the tool's commands; see jsonwriter.h.
#include "tool/jsonwriter.h"

#include <cstdio>

#include "platform/codepage.h"

namespace tool::internal {

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = platform::utf8SequenceLength(utf8, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(utf8, i, n);
            i += n;
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// A value right after a key takes no comma; otherwise the top of empty_ says whether the open
// container has had an element yet, so only the second and later ones get a comma, followed by any
// pending line break.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) text_ += ',';
        empty_.back() = false;
    }
    if (lineBreak_) text_ += '\n';
    lineBreak_ = false;
}

// separate runs before the bracket so a nested container counts as one value of its parent and
// gets its comma.
void JsonWriter::open(char bracket) {
    separate();
    text_ += bracket;
    empty_.push_back(true);
}

// A pending line break goes before the bracket: with lineBreak before each item and before
// endArray, analyse's list reads "[\n{a},\n{b}\n]", and "[\n]" when empty.
void JsonWriter::close(char bracket) {
    if (lineBreak_) text_ += '\n';
    lineBreak_ = false;
    text_ += bracket;
    if (!empty_.empty()) empty_.pop_back();
}

JsonWriter& JsonWriter::beginObject() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    text_ += jsonString(name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8) {
    return raw(jsonString(utf8));
}

JsonWriter& JsonWriter::number(long long value) {
    return raw(std::to_string(value));
}

JsonWriter& JsonWriter::null() {
    return raw("null");
}

// The text is not checked: the caller must pass one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    text_ += json;
    return *this;
}

JsonWriter& JsonWriter::lineBreak() {
    lineBreak_ = true;
    return *this;
}

}  // namespace tool::internal
