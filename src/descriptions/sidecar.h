// The sidecar description beside every recording: the same directory and name with the
// extension ".DAT", key=value lines ending in CR LF, values in the Mazovia code page as they
// are. It carries the disc-jockey fields and the twelve cue times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "descriptions/opis.h"

namespace descriptions {

// One line the writer writes: the key text with "=", and the field (nullptr for "Lit=" and
// for the time lines, whose values come from the cue times of the SygnalType).
struct SidecarLine {
    const char* Key;    // "Tyt="
    OpisMember Member;  // nullptr for "Lit=" and the time lines
    int TimeIndex;      // index into kCueTimeMembers for the time lines, else -1
    std::size_t Capacity;
};
constexpr std::size_t kSidecarLineCount = 36;
extern const std::array<SidecarLine, kSidecarLineCount> kSidecarLines;

// The reader keeps at most this many characters of a line and reads at most kMaxSidecarRead
// bytes of a file (a real sidecar is under 2 KB).
constexpr std::size_t kMaxSidecarLine = 255;
constexpr std::size_t kMaxSidecarRead = 1024 * 1024;

// The sidecar's path for a recording.
std::string SidecarPathOf(const std::string& recordingPath);

// The 36 lines for sygnal and opis, as WriteSidecar stores them (a control character in a
// value is written as a space).
std::string SidecarText(const SygnalType& sygnal, const OpisType& opis);

// Writes the sidecar of sygnal.FileName alone, through the save transaction (under the
// recording's lock; a new file put in place, or a rewrite in place that keeps the owner): on
// any failure the old sidecar stays whole and services::EInOutError is thrown with the error
// number.
void WriteSidecar(const SygnalType& sygnal, const OpisType& opis);

// Fills opis from the sidecar of sygnal.FileName (fields without a line keep their value),
// then the twelve cue times of sygnal from it. Without a sidecar: opis.Tyt := "Nie ma opisu"
// and nothing else changes. A file that cannot be read throws services::EInOutError.
// recordingSpeltExactly: sygnal.FileName was just opened by its name spelt exactly as on
// disk (platform::File::openedExactly), so a sidecar spelt exactly beside it is the one
// FindCompanion would find: it is opened straight away, with no search of the directory.
void ReadSidecar(SygnalType& sygnal, OpisType& opis, bool recordingSpeltExactly = false);
// A value as the sidecar gives it, in the Mazovia code page. Sidecars typed in the old dialog
// hold Windows-1250 text: a value with a byte that is a Polish letter only in Windows-1250
// and none that is a Polish letter only in Mazovia is taken as Windows-1250 and converted.
// Anything else (no Polish letter, or only the four bytes that are a letter in both) is
// taken as Mazovia, as it stands.
std::string SidecarValueAsMazovia(std::string_view value);
// The same for sidecar text already in memory (every line of it, as the reader takes it).
void ReadSidecarText(const std::string& text, OpisType& opis);

// Cue times of an hour and more: the time lines hold the text the old workstation reads
// (services::FormatStoredCueTime: 61:00.000, or 99:59.999 from 100 minutes on, which it reads
// as 59:59.xxx), and after the 36 lines one more line per such time gives its exact
// milliseconds under the time's own name ("OutMs=7500000"). The old workstation ignores
// those keys. On reading, an exact line counts while its time line still holds the text
// written with it; a time line changed since (the old workstation rewrote the sidecar) wins.
// The description chunk carries the same pairs (infochunk.h).
bool HasExactCueLine(int32_t ms);
// The value of an exact line: decimal digits that fit 32 bits, else nothing.
std::optional<int32_t> ExactCueValue(std::string_view text);
// The cue time opis holds for one index of kCueTimeMembers, by the rule above.
int32_t CueTimeOf(const OpisType& opis, std::size_t index);
// The cue text of opis for one index of kCueTimeMembers.
ShortText OpisType::*CueTextMember(std::size_t index);

// Cue times (ms) -> their texts in opis (services::FormatStoredCueTime, at most 9 characters)
// and the exact values of the long ones.
void TimesToOpis(const SygnalType& sygnal, OpisType& opis);
// Cue texts -> times, -1 for an empty or invalid text. A Mix of one or two characters is
// taken as whole seconds and widened to a cue-time text first (stored back into opis.Mix).
void OpisToTimes(OpisType& opis, SygnalType& sygnal);

}  // namespace descriptions
