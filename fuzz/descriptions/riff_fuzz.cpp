// Fuzzes the RIFF code with arbitrary files: chunk search, the description reader, the
// loader, and the writer. Besides crashes and sanitizer reports, a finding is a writer that
// changes an audio byte, leaves a file it accepted unreadable, or loses the new description.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "descriptions/infochunk.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/riffchunks.h"
#include "descriptions/wavewriter.h"
#include "fuzzdrive.h"

using namespace descriptions;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzdrive::put("A.WAV", data, size);
    const std::string original(reinterpret_cast<const char*>(data), size);

    uint32_t chunkSize = 0;
    int64_t dataPos = 0;
    FindChunk(path, "data", chunkSize, dataPos);
    FindChunk(path, "LIST", chunkSize, dataPos);
    // The speaker bits: only from an extensible format that holds them.
    const uint32_t mask = WaveChannelMask(path);
    FUZZ_CHECK(mask == 0 ||
               (size >= 44 && std::string(reinterpret_cast<const char*>(data), size).find("fmt ") !=
                                  std::string::npos));
    OpisType opis;
    ReadInfoChunk(path, opis);
    for (const OpisFieldInfo& f : kOpisFields)
        FUZZ_CHECK((opis.*f.Member).size() <= (opis.*f.Member).capacity());

    SygnalType s;
    s.FileName = path;
    LoadRecording(s, false);

    const RiffLayout before = ScanRiffLayout(path);
    FUZZ_CHECK(before.IoError == 0);
    std::string audio;
    int64_t audioAt = -1;
    if (before.data() != nullptr) {
        audioAt = before.data()->BodyOffset();
        audio =
            original.substr(static_cast<size_t>(audioAt), static_cast<size_t>(before.data()->Size));
    }

    // Write a description; a file the writer refuses must stay as it was.
    OpisType fresh;
    fresh.Tyt = "Fuzz";
    fresh.Prg = std::string(60, 'p');
    const platform::DosError err = WriteInfoChunk(path, fresh);
    const std::string after = fuzzdrive::read("A.WAV");
    if (!before.writable()) {
        FUZZ_CHECK(err != 0);
        FUZZ_CHECK(after == original);
        return 0;
    }
    FUZZ_CHECK(err == 0);
    if (audioAt >= 0)
        FUZZ_CHECK(after.compare(static_cast<size_t>(audioAt), audio.size(), audio) == 0);
    const RiffLayout written = ScanRiffLayout(path);
    FUZZ_CHECK(written.writable());
    FUZZ_CHECK(!written.Chunks.empty() && written.Chunks.back().IsInfoList());
    OpisType back;
    ReadInfoChunk(path, back);
    FUZZ_CHECK(back.Tyt == "Fuzz" && back.Prg == fresh.Prg.str());

    // Writing it again changes nothing; removing it leaves no description.
    FUZZ_CHECK(WriteInfoChunk(path, fresh) == platform::errNone);
    FUZZ_CHECK(fuzzdrive::read("A.WAV") == after);
    RemoveInfoChunk(path);
    OpisType none;
    ReadInfoChunk(path, none);
    FUZZ_CHECK(none.Tyt.empty());
    if (audioAt >= 0) {
        FUZZ_CHECK(fuzzdrive::read("A.WAV").compare(static_cast<size_t>(audioAt), audio.size(),
                                                    audio) == 0);
    }
    return 0;
}
