// Turning a recording file into a filled SygnalType plus CurrentOpis and back: loading WAVE
// and MPEG files, the duration, the order of the cue times, saving, and the check made before
// the description dialog opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/opis.h"
#include "platform/filesystem.h"

namespace descriptions {

// Sets one of the two placeholders (variant 1: a missing ".SIG", variant 2: an empty WAVE);
// other variant numbers change nothing.
void MakePlaceholder(SygnalType& sygnal, int variant);

// The sample-rate family of a WAVE file's rate: 32000/44100/48000 as they are, the half and
// quarter rates raised by 2 and 4; any other rate counts as 44100.
struct RateFamily {
    uint16_t SampleRate;
    uint16_t PlayRate;
    uint8_t RateFactor;
    bool Known;  // the rate is one of the nine of the table
};
RateFamily RateFamilyOf(uint32_t rate);

// Loads sygnal.FileName (".WAV", ".MP2", ".MP3"; anything else keeps the placeholder):
// format, audio position, duration (TotMs), cue times put in order. With withDescription
// also CurrentOpis and Title from the description chunk and the sidecar (the sidecar wins
// for the keys it has; what only the description chunk carries is kept), and the cue times
// from the sidecar. Files are opened read-only while it loads. Sets LastIoError. A sidecar
// that cannot be read throws services::EInOutError.
void LoadRecording(SygnalType& sygnal, bool withDescription);
// LoadRecording without the description, and for a WAVE file that loaded also its
// description chunk into chunk (as ReadInfoChunk reads it) from the same open: chunkError is
// errNone when it was read, else the read's error or platform::errBadFormat (no WAVE layout
// to read it from).
// stamp gets the file's size and time as that open found them (nothing for MPEG files).
void LoadRecordingAndChunk(SygnalType& sygnal, OpisType& chunk, platform::DosError& chunkError,
                           std::optional<platform::FileStamp>& stamp);
void LoadWave(SygnalType& sygnal, bool withDescription);
void LoadMpeg(SygnalType& sygnal, uint8_t kind, bool withDescription);

// Duration in ms from the filled fields.
int32_t RecordingDuration(const SygnalType& sygnal);
// What a load does to the cue times read (TotMs known): an outro under half the duration is a
// distance from the end and becomes a position; then every time is brought inside the
// recording and into order. A time that changes here does not read back as it was stored.
void SettleCueTimes(SygnalType& sygnal);
// 0 when no file of that name exists, else the duration of the file loaded with its
// description (which refills CurrentOpis).
int32_t RecordingDurationOf(const std::string& path);

// Writes the description of sygnal and CurrentOpis back: a WAVE file gets its format fields,
// a new description chunk and its sidecar (SaveWave), an MPEG file its sidecar; other kinds
// nothing. All or nothing (savetransaction.h), under the recording's lock: on failure
// LastIoError holds the error, services::EInOutError is thrown with it and neither file has
// changed. A caller that loads, edits and saves holds a RecordingLock around all three.
void SaveRecording(const SygnalType& sygnal);
void SaveWave(const SygnalType& sygnal);

// Why the description dialog refuses a recording that loaded, box by box in the order shown:
// "Zbiór 8-śladowy" (an information, alone), else for a WAVE file not PCM and not 16 bits
// (errors, both when both hold). Texts in Windows-1250. Empty: it may be described.
struct DescriptionRefusal {
    bool Error;         // an error box, else an information box
    std::string Line1;  // Windows-1250
    std::string Line2;
};
std::vector<DescriptionRefusal> DescriptionRefusals(const SygnalType& loaded);

// True when the file may be described; otherwise the reason has been shown through the
// dialogs (an error number, or the refusals above).
bool CheckRecordingFile(const std::string& path);

}  // namespace descriptions
