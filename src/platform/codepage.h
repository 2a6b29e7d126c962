// Windows-1250 <-> UTF-8 conversion at the boundary between the program and the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Every byte of Windows-1250 maps to one Unicode character (undefined bytes map to U+FFFD
// on the way out and are never produced on the way in).
std::string win1250ToUtf8(std::string_view text);

// Characters without a Windows-1250 code become '?'; ok (when given) turns false then,
// and also for malformed UTF-8.
std::string utf8ToWin1250(std::string_view text, bool* ok = nullptr);

// The program's Polish texts are written in UTF-8 in the sources: pl("Błąd") is the
// Windows-1250 text the program shows.
inline std::string pl(std::string_view utf8) { return utf8ToWin1250(utf8); }

// The length of the UTF-8 sequence starting at text[i]: 1 for ASCII, 2 to 4 for a strict
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF), 0 where the bytes there
// are no such sequence (a stray or cut-short byte, text of another code page).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Case folding used for name comparison: ASCII letters and Polish letters (both cases of
// ą ć ę ł ń ó ś ź ż) fold to upper case, as the Windows file system compares names.
std::string foldNameCase(std::string_view win1250Name);

}  // namespace platform
