// Fuzzes the save journal's proof with genuine journals over files that have moved on: the
// journal is what a real save of A.WAV writes (prepared or committed, its new sidecar in a
// temporary file or rewritten in place), and the input changes the recording or the sidecar
// as a new take copied over the name or a colleague's edit would, always so that some region,
// the size or the sidecar is neither the old nor the new one. Whatever the input, neither a
// reader nor a writer acts on the journal: the recording, the sidecar, the temporary sidecar
// and the journal stay exactly as they were. The writer refuses, except over a save that had
// written nothing yet (prepared, the recording as before it): that one it leaves standing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "descriptions/riffchunks.h"
#include "descriptions/savejournal.h"
#include "descriptions/savetransaction.h"
#include "descriptions/wavewriter.h"
#include "fuzzdrive.h"
#include "platform/file.h"
#include "platform/filesystem.h"

using namespace descriptions;

namespace {

std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string infoList(const std::string& title) {
    std::string item = "INAM" + le32(static_cast<uint32_t>(title.size() + 1)) + title + '\0';
    if (item.size() % 2 != 0) item.push_back('\0');
    return "LIST" + le32(static_cast<uint32_t>(4 + item.size())) + "INFO" + item;
}

// A canonical 16-bit stereo WAVE file with a little audio and an old description.
std::string oldWave() {
    std::string audio;
    for (int i = 0; i < 600; ++i) audio.push_back(static_cast<char>(i * 37 + 11));
    const std::string fmt = std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(176400) +
                            std::string("\x04\x00\x10\x00", 4);
    const std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(600) + audio +
                             infoList("Stary tytul nagrania");
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

const std::string kOldSidecar = "Tyt=Stary tytul nagrania\r\nWyk=Stary wykonawca\r\n";
const std::string kNewSidecar = "Tyt=Nowy\r\nWyk=Stary wykonawca\r\n";
const std::string kTemp = ".A.DAT.0123456789abcdef.tmp";

void put(const std::string& name, const std::string& bytes) {
    fuzzdrive::put(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct Base {
    std::string before, after;  // the recording before and after the save
    WavePlan plan;
};

// The save's own plan over the old recording, and the recording it leaves.
Base makeBase() {
    Base b;
    b.before = oldWave();
    put("A.WAV", b.before);
    platform::File f;
    if (f.open("F:\\A.WAV", platform::FileAccess::ReadWrite) != 0) abort();
    if (PlanWaveRewrite(f, infoList("Nowy"), {}, b.plan) != 0) abort();
    if (ApplyWavePlan(f, b.plan) != 0) abort();
    (void)f.close();
    b.after = fuzzdrive::read("A.WAV");
    return b;
}

// The journal the save writes, built as the save builds it, naming the files as they are.
std::string journalBytes(const Base& b, bool committed, bool inPlace) {
    platform::FileInfo rec, side;
    if (platform::entryInfo("F:\\A.WAV", rec) != 0) abort();
    if (platform::entryInfo("F:\\A.DAT", side) != 0) abort();
    journal::Journal j;
    j.Committed = committed;
    j.RecordingName = "A.WAV";
    j.Recording = {true, rec.device, rec.inode, static_cast<int64_t>(b.before.size())};
    j.Sidecar = {true, side.device, side.inode, side.size};
    j.TempName = inPlace ? std::string() : kTemp;
    j.SidecarText = kNewSidecar;
    j.IsWave = true;
    journal::ProveWavePlan(b.plan, j);
    j.OldSidecarPresent = true;
    j.OldSidecarSize = static_cast<int64_t>(kOldSidecar.size());
    j.OldSidecar = Sha256Of(kOldSidecar);
    if (inPlace) j.OldSidecarText = kOldSidecar;
    return journal::Encode(j);
}

// Whether some region of the undo holds neither its old nor its new bytes.
bool someRegionIsNeither(const Base& b, const std::string& wave) {
    for (const FileRegion& r : b.plan.Undo) {
        const std::size_t at = static_cast<std::size_t>(r.Offset);
        if (r.Bytes.empty() || at + r.Bytes.size() > wave.size()) continue;
        const std::string now = wave.substr(at, r.Bytes.size());
        const std::string after = at + r.Bytes.size() <= b.after.size()
                                      ? b.after.substr(at, r.Bytes.size())
                                      : r.Bytes;
        if (now != r.Bytes && now != after) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdrive::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Base base = makeBase();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const bool committed = (mode & 1) != 0;
    const bool changeSidecar = (mode & 2) != 0;
    const bool inPlace = (mode & 4) != 0;
    const bool newTake = (mode & 8) != 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    // The files as the save left them when it was cut off, then changed by the input.
    std::string wave = committed ? base.after : base.before;
    std::string sidecar = kOldSidecar;
    if (changeSidecar) {
        // A first byte neither text has: not the old text, not the new, nor between them.
        sidecar = "\xff" + input;
    } else if (newTake) {
        // A new take of another length over the same name.
        wave = input;
        while (wave.size() == base.before.size() || wave.size() == base.after.size())
            wave.push_back('\0');
    } else {
        // Bytes of the input put over the recording at places the input names; then, unless
        // that already left a region neither old nor new, one byte of the first region is.
        for (std::size_t i = 0; i + 2 < input.size(); i += 3) {
            const std::size_t at =
                (static_cast<uint8_t>(input[i]) | static_cast<uint8_t>(input[i + 1]) << 8) %
                wave.size();
            wave[at] = input[i + 2];
        }
        if (!someRegionIsNeither(base, wave)) {
            const auto at = static_cast<std::size_t>(base.plan.Undo.front().Offset);
            char c = 0;
            while (c == base.before[at] || (at < base.after.size() && c == base.after[at])) ++c;
            wave[at] = c;
        }
    }
    // What a writer left last time (its mark of a journal it went past) goes too.
    for (const auto& e : std::filesystem::directory_iterator(fuzzdrive::hostDir()))
        if (e.path().extension() == ".settled") std::filesystem::remove(e.path());
    fuzzdrive::remove(".A.WAV.svjournal");
    fuzzdrive::remove(kTemp);
    // Written in place, as cp writes over a name: the recording keeps the inode the journal
    // names.
    put("A.WAV", wave);
    put("A.DAT", kOldSidecar);
    const std::string journal = journalBytes(base, committed, inPlace);
    put(".A.WAV.svjournal", journal);
    if (!inPlace) put(kTemp, kNewSidecar);
    put("A.DAT", sidecar);

    const JournalCheck check = InspectSaveJournal("F:\\A.WAV");
    FUZZ_CHECK(check.Verdict == JournalVerdict::Foreign);
    (void)RecoverInterruptedSave("F:\\A.WAV", JournalRole::Reader);
    const bool untouched = !committed && changeSidecar;
    FUZZ_CHECK(RecoverInterruptedSave("F:\\A.WAV", JournalRole::Writer) ==
               (untouched ? platform::errNone : platform::errForeignJournal));
    FUZZ_CHECK(fuzzdrive::read("A.WAV") == wave);
    FUZZ_CHECK(fuzzdrive::read("A.DAT") == sidecar);
    FUZZ_CHECK(fuzzdrive::read(".A.WAV.svjournal") == journal);
    if (!inPlace) FUZZ_CHECK(fuzzdrive::read(kTemp) == kNewSidecar);
    return 0;
}
