// Fuzzes the MPEG header reader (ID3v2 skip, frame search, Xing/Info/VBRI) through the loader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "descriptions/mpegheader.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "fuzzdrive.h"
#include "platform/file.h"

using namespace descriptions;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

// The input is planted as A.MP3, loaded once as a recording and then read a second time directly
// by ReadMpegInfo, so both paths see the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzdrive::put("A.MP3", data, size);
    SygnalType s;
    s.FileName = path;
    LoadRecording(s, false);
    // The loader's bounds are checked only when it reports no I/O error through LastIoError.
    if (LastIoError == 0) {
        FUZZ_CHECK(s.DataLength >= 0 && s.DataStart >= 0);
        // A successful load must place the audio region within half the input size plus one byte.
        FUZZ_CHECK(s.DataStart + s.DataLength <= static_cast<int64_t>(size / 2) + 1);
        FUZZ_CHECK(s.TotMs >= 0);
    }

    platform::File f;
    FUZZ_CHECK(f.open(path, platform::FileAccess::ReadOnly) == 0);
    const MpegInfo info = ReadMpegInfo(f);
    FUZZ_CHECK(info.AudioStart >= 0 && info.AudioStart <= static_cast<int64_t>(size));
    // The header offset is held inside the input only for inputs of 764 bytes or more.
    if (info.Error == 0) FUZZ_CHECK(info.HeaderOffset < static_cast<int64_t>(size) || size < 764);
    return 0;
}
