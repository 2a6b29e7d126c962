// Temporary drive for tests: mkdtemp, mapDrive, and removal of everything at the end.
#include "tempdrive.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/testhooks.h"

namespace testsupport {

TempDrive::TempDrive(char letter, const std::string& label) : letter_(letter), label_(label) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sonvera-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + tmpl);
    // Resolve symbolic links (e.g. /tmp -> /private/tmp) so host paths compare as they are.
    root_ = std::filesystem::canonical(tmpl);
    remap();
}

void TempDrive::remap() const {
    platform::mapDrive(letter_, root_.string(), label_);
}

TempDrive::~TempDrive() {
    platform::mapDrive(letter_, std::string());
    std::error_code ec;
    // Make read-only entries removable again before deleting the tree. A link is left as it
    // is: changing permissions through it would change whatever it points at.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code linkEc;
        if (it->is_symlink(linkEc)) continue;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
    std::filesystem::remove_all(dataHome(), ec);
}

std::filesystem::path TempDrive::dataHome() const {
    return root_.string() + "-data";
}

std::filesystem::path TempDrive::hostPath(const std::string& relUtf8) const {
    return relUtf8.empty() ? root_ : root_ / relUtf8;
}

std::string TempDrive::winPath(const std::string& relWin) const {
    std::string p{letter_, ':', '\\'};
    return p + relWin;
}

std::filesystem::path TempDrive::writeFile(const std::string& relUtf8,
                                           const std::string& bytes) const {
    std::filesystem::path p = hostPath(relUtf8);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string TempDrive::readFile(const std::string& relUtf8) const {
    std::filesystem::path p = hostPath(relUtf8);
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path TempDrive::makeDir(const std::string& relUtf8) const {
    std::filesystem::path p = hostPath(relUtf8);
    std::filesystem::create_directories(p);
    return p;
}

bool TempDrive::exists(const std::string& relUtf8) const {
    std::error_code ec;
    return std::filesystem::exists(hostPath(relUtf8), ec);
}

void TempDriveTest::SetUp() {
    // A trash of the test's own: what the tests delete never reaches the user's.
    setenv("XDG_DATA_HOME", drive.dataHome().c_str(), 1);
    platform::resetDriveMap();
    drive.remap();
    platform::failNthFileOperation(0);
    platform::setFileAccessMode(platform::FileAccess::ReadWrite);
}

void TempDriveTest::TearDown() {
    platform::failNthFileOperation(0);
    platform::setFileAccessMode(platform::FileAccess::ReadWrite);
}

}  // namespace testsupport
