// Test helper: a temporary host directory mapped as a drive letter of the platform layer.
//
//   TempDrive drive('T');                         // mkdtemp under $TMPDIR, mapped as T:
//   drive.writeFile("NAGR/take1.wav", bytes);     // host-relative UTF-8 path, dirs made
//   platform::File f; f.open(drive.winPath("NAGR\\TAKE1.WAV"));   // "T:\NAGR\TAKE1.WAV"
//   std::string back = drive.readFile("NAGR/take1.wav");
//
// The destructor unmaps the letter and removes the directory with everything in it.
// TempDriveTest is a GoogleTest fixture owning one TempDrive (letter T). Each test starts from
// the default drive map (C: is "/", current directories taken from the host working directory)
// plus T:, with the fault injector off and the read-write shared file access mode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

class TempDrive {
public:
    explicit TempDrive(char letter = 'T', const std::string& label = {});
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    char letter() const { return letter_; }
    const std::filesystem::path& root() const { return root_; }

    // Host path of a relative UTF-8 path ("NAGR/take1.wav") inside the drive.
    std::filesystem::path hostPath(const std::string& relUtf8) const;
    // The XDG data directory the tests use (the desktop's trash lives there): beside the
    // drive, removed with it.
    std::filesystem::path dataHome() const;
    // Windows path on this drive: winPath("NAGR\\TAKE1.WAV") == "T:\\NAGR\\TAKE1.WAV" (the
    // argument is taken as Windows-1250 bytes, as the program would write it).
    std::string winPath(const std::string& relWin = {}) const;

    // Writes bytes to a host file, creating missing parent directories; returns its path.
    std::filesystem::path writeFile(const std::string& relUtf8, const std::string& bytes) const;
    // Whole content of a host file; throws std::runtime_error when it cannot be read.
    std::string readFile(const std::string& relUtf8) const;
    std::filesystem::path makeDir(const std::string& relUtf8) const;
    bool exists(const std::string& relUtf8) const;
    // Maps the letter again (after platform::resetDriveMap, for instance).
    void remap() const;

private:
    char letter_;
    std::string label_;
    std::filesystem::path root_;
};

class TempDriveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDrive drive{'T'};
};

}  // namespace testsupport
