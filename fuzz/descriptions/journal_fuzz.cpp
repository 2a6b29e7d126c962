// Fuzzes the save journal's checks with arbitrary files planted beside a recording: whatever
// the journal says, a reader that does not find it genuine leaves the recording, its sidecar
// and the journal itself exactly as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "descriptions/savetransaction.h"
#include "fuzzdrive.h"

using namespace descriptions;

namespace {

std::string wave() {
    // A canonical 16-bit stereo WAVE file with a little audio.
    std::string audio(400, '\x11');
    auto le32 = [](uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    const std::string fmt = std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(176400) +
                            std::string("\x04\x00\x10\x00", 4);
    const std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(400) + audio;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kWave = wave();
    static const std::string kSidecar = "Tyt=Raz\r\n";
    fuzzdrive::put("A.WAV", reinterpret_cast<const uint8_t*>(kWave.data()), kWave.size());
    fuzzdrive::put("A.DAT", reinterpret_cast<const uint8_t*>(kSidecar.data()), kSidecar.size());
    fuzzdrive::put(".A.WAV.svjournal", data, size);
    const JournalCheck check = InspectSaveJournal("F:\\A.WAV");
    FUZZ_CHECK(check.Verdict != JournalVerdict::None);
    (void)RecoverInterruptedSave("F:\\A.WAV");
    if (check.Verdict == JournalVerdict::Foreign) {
        FUZZ_CHECK(fuzzdrive::read("A.WAV") == kWave);
        FUZZ_CHECK(fuzzdrive::read("A.DAT") == kSidecar);
        FUZZ_CHECK(fuzzdrive::read(".A.WAV.svjournal") ==
                   std::string(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
