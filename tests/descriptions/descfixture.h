// Shared fixture of the descriptions tests: a temporary drive T: and a clean CurrentOpis.
#pragma once

#include <string>

#include "descriptions/opis.h"
#include "tempdrive.h"
#include "wavebuilder.h"

namespace desctest {

class DescriptionsTest : public testsupport::TempDriveTest {
protected:
    void SetUp() override {
        TempDriveTest::SetUp();
        descriptions::ClearOpis(descriptions::CurrentOpis);
        descriptions::LastIoError = platform::errNone;
    }
    // Writes a file at the drive's root; returns its Windows path ("T:\NAME").
    std::string put(const std::string& name, const std::string& bytes) {
        drive.writeFile(name, bytes);
        return drive.winPath(name);
    }
    std::string get(const std::string& name) const { return drive.readFile(name); }
    std::string win(const std::string& name) const { return drive.winPath(name); }
};

}  // namespace desctest
