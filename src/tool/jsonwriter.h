// JSON as sonvera-tool writes it: one writer puts in the commas, escapes every name and string
// and breaks lines only where a command asks (one object per line in the arrays of show,
// analyse and scan), so that every command's document parses the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tool::internal {

// A JSON string literal of UTF-8 text: quote, backslash and control characters escaped; a byte
// that belongs to no UTF-8 character (a host file name in another code page) becomes
// U+FFFD, so that the document stays readable as UTF-8.
std::string jsonString(std::string_view utf8);

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the object open.
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view utf8);
    JsonWriter& number(long long value);
    JsonWriter& null();
    // A value already written as JSON: a figure ("-23.00", "null"), another writer's text.
    JsonWriter& raw(std::string_view json);
    // A line break before whatever comes next: an item, a member, or the closing bracket.
    JsonWriter& lineBreak();

    const std::string& text() const { return text_; }

private:
    // The comma and line break before an item or a member.
    void separate();
    void open(char bracket);
    void close(char bracket);

    std::string text_;
    std::vector<bool> empty_;  // per container open: nothing written into it yet
    bool afterKey_ = false;
    bool lineBreak_ = false;
};

}  // namespace tool::internal
