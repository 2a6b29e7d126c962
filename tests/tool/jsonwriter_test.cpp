// The tool's JSON writer: strings escaped so that any file name gives a readable document,
// commas and line breaks where the commands' documents have them.
#include "tool/jsonwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tempdrive.h"

namespace {

using tool::internal::jsonString;
using tool::internal::JsonWriter;

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "abc", "\"abc\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line ends and tab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"other control characters", std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
        {"Polish letters as they are", "Zażółć „x”", "\"Zażółć „x”\""},
        {"a four-byte character as it is", "\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
        {"a byte of another code page",
         "a\xFF"
         "b",
         "\"a\\ufffdb\""},
        {"a character cut short at the end", "a\xC5", "\"a\\ufffd\""},
        {"a character cut short by ASCII",
         "\xE2\x80"
         "x",
         "\"\\ufffd\\ufffdx\""},
        {"an overlong form", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"a surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"DEL needs no escape", "\x7F", "\"\x7F\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.what;
}

TEST(JsonWriter, PutsCommasBetweenItemsAndMembersOnly) {
    JsonWriter w;
    w.beginObject().key("a").beginArray().number(1).string("x").null().beginObject().endObject();
    w.endArray().key("b").beginObject().endObject().key("c").raw("-23.00").endObject();
    EXPECT_EQ(w.text(), "{\"a\":[1,\"x\",null,{}],\"b\":{},\"c\":-23.00}");
}

TEST(JsonWriter, EscapesMemberNames) {
    JsonWriter w;
    w.beginObject().key("a\"b").number(-5).endObject();
    EXPECT_EQ(w.text(), "{\"a\\\"b\":-5}");
}

TEST(JsonWriter, BreaksLinesWhereAskedAfterTheComma) {
    // The shape of scan's document: one finding a line, the summary on a line of its own.
    JsonWriter w;
    w.beginObject().key("findings").beginArray();
    w.lineBreak().beginObject().key("n").number(1).endObject();
    w.lineBreak().beginObject().key("n").number(2).endObject();
    w.endArray().lineBreak().key("summary").number(2).endObject();
    EXPECT_EQ(w.text(), "{\"findings\":[\n{\"n\":1},\n{\"n\":2}],\n\"summary\":2}");

    // A break before the closing bracket: analyse's and show's arrays.
    JsonWriter list;
    list.beginArray().lineBreak().raw("{}").lineBreak().raw("{}").lineBreak().endArray();
    EXPECT_EQ(list.text(), "[\n{},\n{}\n]");
}

// Whatever bytes a host file name holds, the document reads as JSON.
TEST(JsonString, AnyBytesGiveADocumentThatParses) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    testsupport::TempDrive drive;
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    JsonWriter w;
    w.beginArray().string(all).string(all + "\xC5").string("\xF0\x9F\x8E\xB5" + all).endArray();
    const std::string file = drive.root().string() + "/all.json";
    std::ofstream(file, std::ios::binary) << w.text();
    const std::string cmd =
        "python3 -c 'import json,sys; "
        "json.loads(open(sys.argv[1],\"rb\").read().decode(\"utf-8\"))' '" +
        file + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << w.text();
}

}  // namespace
