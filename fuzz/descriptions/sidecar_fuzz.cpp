// Fuzzes the sidecar reader with arbitrary files; for some inputs what it read is written and
// read again, which must give the same descriptive fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "descriptions/opis.h"
#include "descriptions/sidecar.h"
#include "fuzzdrive.h"

using namespace descriptions;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdrive::put("A.DAT", data, size);
    SygnalType s;
    s.FileName = "F:\\A.WAV";
    OpisType first;
    ReadSidecar(s, first);
    for (const OpisFieldInfo& f : kOpisFields)
        FUZZ_CHECK((first.*f.Member).size() <= (first.*f.Member).capacity());

    // The write goes to the disk with an fsync; one input in four is enough to check the
    // round trip and leaves time for the reader.
    if (size % 4 != 0) return 0;
    WriteSidecar(s, first);
    SygnalType s2;
    s2.FileName = s.FileName;
    OpisType second;
    ReadSidecar(s2, second);
    // Plain text fields survive a write and a read, except that the writer turns every
    // control character (a zero byte too) into a space so that no value starts a line of its
    // own; a value with spaces at its ends comes back without them (the reader strips them).
    for (OpisMember m : {&OpisType::Pta, &OpisType::Wyk, &OpisType::Kom, &OpisType::Tmc,
                         &OpisType::Nas, &OpisType::Jak}) {
        std::string expected = (first.*m).str();
        for (char& c : expected) {
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        if (expected.empty() || expected.front() == ' ' || expected.back() == ' ') continue;
        FUZZ_CHECK((second.*m).str() == expected);
    }
    return 0;
}
