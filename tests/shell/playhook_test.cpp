// The play hook: the local-drive rule with its message, the files it passes over, and the
// monitor window it opens (on the Capture output, so nothing is heard).
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "audio/captureoutput.h"
#include "audio/dsmixer.h"
#include "audio/soundsystem.h"
#include "catalog/catalogsettings.h"
#include "editors/dmagnet.h"
#include "platform/codepage.h"
#include "scriptedpresenter.h"
#include "services/paths.h"
#include "shell/hooks.h"
#include "tempdrive.h"

namespace {

// Appends v as four bytes, lowest first, which is the little-endian order a RIFF header uses:
// 0x0002B110 gives 10 B1 02 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Appends v as two bytes, lowest first: 16 (bits per sample) gives 10 00.
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A 16-bit stereo 44.1 kHz WAVE file of the given length whose audio is a hole (silence).
void writeWave(const std::filesystem::path& path, uint32_t ms) {
    // Bytes per millisecond come from integer division, 44100 * 4 / 1000 = 176, so 1000 ms gives
    // 176000 bytes, not 176400. Because 176 is a multiple of the 4-byte frame, the length still
    // holds whole frames.
    const uint32_t dataBytes = 44100 * 4 / 1000 * ms;
    std::string h = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk header and
    // body (8 + 16) and the data chunk header (8), which makes 36, plus the audio.
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    // Format tag 1 (PCM), then the channel count.
    put16(h, 1);
    put16(h, 2);
    put32(h, 44100);
    // Byte rate, then block align: 44100 frames per second of 4 bytes each (2 channels of 16
    // bits).
    put32(h, 44100 * 4);
    put16(h, 4);
    put16(h, 16);
    h += "data";
    put32(h, dataBytes);
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << h; }
    // The header is 44 bytes, and growing the file to 44 + dataBytes fills the audio with zero
    // bytes without writing them.
    std::filesystem::resize_file(path, h.size() + dataBytes);
}

// What the monitor window showed while the hook was running.
struct MonitorSeen {
    bool shown = false;
    std::string path;
    int mode = 0;
    // -1 stays when the monitor had no channel, so 0 in a test means a channel really stood at the
    // start.
    int32_t position = -1;
};

class PlayHook : public testsupport::TempDriveTest {
protected:
    // The Capture output is installed before each test, and TearDown removes it after settings are
    // reset, so no test reaches a real sound device and openDeviceCount() counts only this test's
    // opens.
    void SetUp() override {
        TempDriveTest::SetUp();
        capture_ = std::make_shared<audio::CaptureOutput>();
        audio::UseSoundOutput(capture_);
        catalog::ResetCatalogSettings();
    }
    void TearDown() override {
        catalog::ResetCatalogSettings();
        audio::UseSoundOutput(nullptr);
        TempDriveTest::TearDown();
    }

    // Calls the hook; if the monitor opens, notes what it shows and closes it.
    MonitorSeen play(const std::string& path) {
        MonitorSeen seen;
        // The zero-interval single-shot timer fires only when an event loop runs inside
        // shell::PlayHook. If the hook returns without one, the timer dies with this function
        // unfired, and seen keeps shown == false.
        QTimer watcher;
        watcher.setSingleShot(true);
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&seen] {
            editors::TDMagnetofon& monitor = editors::MonitorForm();
            seen.shown = monitor.isVisible();
            seen.path = monitor.AdresLabel->text().toStdString();
            seen.mode = monitor.MonitorMode();
            if (monitor.Channel() != nullptr) seen.position = monitor.Channel()->GetPosition();
            // Closing the window lets the hook return. The test at 147 relies on this to free the
            // monitor's channel.
            monitor.OpuscButtonClick();
        });
        watcher.start();
        // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
        // becomes the base name.
        const std::string base = path.substr(path.find_last_of('\\') + 1);
        shell::PlayHook(base, path);
        return seen;
    }

    std::shared_ptr<audio::CaptureOutput> capture_;
    testsupport::ScriptedPresenter presenter_;
};

TEST_F(PlayHook, NetworkDriveIsRefusedWithTheLastLocalDriveNamed) {
    // A second mapped drive, H:, beside the fixture's T:. Each case below makes H: lie past the
    // last local drive.
    testsupport::TempDrive network('H');
    writeWave(network.hostPath("TAKE.WAV"), 1000);
    struct Case {
        char last;
        const char* text;
    } cases[] = {
        {'G', "Można grać nagrania tylko z dysku lokalnego (do G:)"},
        {'D', "Można grać nagrania tylko z dysku lokalnego (do D:)"},
    };
    // Both last letters, G and D, come before H, so each case is refused, and the message names
    // the configured letter, not H.
    for (const Case& c : cases) {
        catalog::Settings.DyskOstatni = c.last;
        catalog::Settings.CzyGranieSiec = false;
        presenter_.clear();
        const MonitorSeen seen = play(network.winPath("TAKE.WAV"));
        EXPECT_FALSE(seen.shown);
        ASSERT_EQ(presenter_.shown().size(), 1u);
        EXPECT_EQ(presenter_.last().Kind, testsupport::BoxKind::Error);
        // The box text is compared as Windows-1250 bytes, so the expected UTF-8 literal is
        // converted first.
        EXPECT_EQ(presenter_.last().Line1, platform::utf8ToWin1250(c.text));
        EXPECT_EQ(presenter_.last().Line2, "");
    }
    // No refused case may have opened an output device.
    EXPECT_EQ(capture_->openDeviceCount(), 0);
}

TEST_F(PlayHook, PlaysFromTheStartWithTheElapsedTime) {
    testsupport::TempDrive network('H');
    writeWave(drive.hostPath("NAGR/LOCAL.WAV"), 3000);
    writeWave(network.hostPath("NET.WAV"), 3000);
    struct Case {
        std::string path;
        char last;
        bool networkAllowed;
    } cases[] = {
        {drive.winPath("NAGR\\LOCAL.WAV"), 'Z', false},  // the default: every letter is local
        {network.winPath("NET.WAV"), 'H', false},        // the last local drive itself
        {network.winPath("NET.WAV"), 'G', true},         // playing from the network allowed
    };
    for (const Case& c : cases) {
        catalog::Settings.DyskOstatni = c.last;
        catalog::Settings.CzyGranieSiec = c.networkAllowed;
        presenter_.clear();
        const MonitorSeen seen = play(c.path);
        EXPECT_TRUE(seen.shown) << c.path;
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.mode, editors::mmElapsed);
        // Playback starts at position 0 in elapsed-time mode, whatever the file's length.
        EXPECT_EQ(seen.position, 0);
        EXPECT_TRUE(presenter_.shown().empty()) << c.path;
        EXPECT_EQ(editors::MonitorForm().Channel(), nullptr);  // freed when the window closed
    }
}

TEST_F(PlayHook, FilesThatCannotPlayArePassedOverSilently) {
    drive.writeFile("EMPTY.WAV", "");
    writeWave(drive.hostPath("NOAUDIO.WAV"), 0);
    writeWave(drive.hostPath("NOTES.TXT"), 2000);  // sound inside, but not a recording's name
    drive.makeDir("KATALOG.WAV");
    // Each of these is passed over: an empty file, a valid header with no audio, a missing file, a
    // non-WAV name holding audio, and a directory with a WAV name. None may throw, show a box or
    // open a device.
    for (const char* name :
         {"EMPTY.WAV", "NOAUDIO.WAV", "MISSING.WAV", "NOTES.TXT", "KATALOG.WAV"}) {
        presenter_.clear();
        MonitorSeen seen;
        EXPECT_NO_THROW(seen = play(drive.winPath(name))) << name;
        EXPECT_FALSE(seen.shown) << name;
        EXPECT_TRUE(presenter_.shown().empty()) << name;
    }
    EXPECT_EQ(capture_->openDeviceCount(), 0);
}

TEST_F(PlayHook, LocalDriveRule) {
    catalog::Settings.DyskOstatni = 'G';
    struct Case {
        const char* path;
        bool local;
    } cases[] = {
        {"C:\\NAGR\\A.WAV", true}, {"G:\\A.WAV", true},  {"g:\\A.WAV", true},
        {"H:\\A.WAV", false},      {"Z:\\A.WAV", false},
    };
    // The rule is the negation of IsOnNetworkDrive. The lowercase "g:" counts like "G:", and C:
    // lies before G: and is local.
    for (const Case& c : cases)
        EXPECT_EQ(!services::IsOnNetworkDrive(c.path, catalog::Settings.DyskOstatni), c.local)
            << c.path;
}

}  // namespace
