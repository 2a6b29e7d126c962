// The port-I/O loader against a recording fake of the service manager.
#include "shell/portio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every call is recorded as one text line in calls, so a test can compare the exact order of
// service operations the loader made.
class FakeServiceManager : public shell::ServiceManager {
public:
    std::vector<uint32_t> openResults;  // consumed in order; 2 (not found) when exhausted
    uint32_t startResult = 0;
    std::vector<std::string> calls;

    uint32_t openDevice(const std::string& path) override {
        calls.push_back("open " + path);
        // An exhausted queue answers 2, which these tests script as "not found".
        if (openResults.empty()) return 2;
        uint32_t r = openResults.front();
        openResults.erase(openResults.begin());
        return r;
    }
    // stopService always answers 1062, and the expected call lists show the loader goes on to
    // delete anyway.
    uint32_t stopService(const std::string& n) override {
        calls.push_back("stop " + n);
        return 1062;  // not started: the loader ignores it
    }
    uint32_t deleteService(const std::string& n) override {
        calls.push_back("delete " + n);
        return 0;
    }
    uint32_t createKernelDriverService(const std::string& n, const std::string& d,
                                       const std::string& p) override {
        calls.push_back("create " + n + " " + d + " " + p);
        return 0;
    }
    uint32_t startService(const std::string& n) override {
        calls.push_back("start " + n);
        return startResult;
    }
    // The loader builds the driver file's path from this directory, giving
    // "C:\SONVERA\velport.sys" in the create call.
    std::string programDirectory() override { return "C:\\SONVERA"; }
};

TEST(PortDriver, OutsideNtFamilyMakesNoServiceCall) {
    FakeServiceManager fake;
    // PortDriverReady is a global that persists between tests. It is cleared first so the
    // assertion sees the loader set it.
    shell::PortDriverReady = false;
    shell::LoadPortDriver(&fake, false);
    EXPECT_TRUE(shell::PortDriverReady);
    shell::UnloadPortDriver(&fake, false);
    EXPECT_TRUE(fake.calls.empty());
}

TEST(PortDriver, RunningDriverIsOpenedNotReinstalledAndRemovedAtExit) {
    // Both 0 and 183 from the first open count as a running driver: no install steps, and unload
    // then stops and deletes the service.
    for (uint32_t openResult : {0u, 183u}) {
        FakeServiceManager fake;
        fake.openResults = {openResult};
        shell::LoadPortDriver(&fake, true);
        EXPECT_TRUE(shell::PortDriverReady);
        EXPECT_EQ(fake.calls, std::vector<std::string>{"open \\\\.\\VELPORT"});
        shell::UnloadPortDriver(&fake, true);
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"open \\\\.\\VELPORT", "stop velport",
                                                        "delete velport"}));
    }
}

TEST(PortDriver, MissingDriverIsInstalledFromProgramDirectoryThenOpened) {
    FakeServiceManager fake;
    // The first open fails with 2, so the loader removes any old service, creates and starts it,
    // and the second open (0) succeeds.
    fake.openResults = {2, 0};
    shell::LoadPortDriver(&fake, true);
    EXPECT_TRUE(shell::PortDriverReady);
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"open \\\\.\\VELPORT", "stop velport", "delete velport",
                                        "create velport velport C:\\SONVERA\\velport.sys",
                                        "start velport", "open \\\\.\\VELPORT"}));
}

TEST(PortDriver, RefusedStartLeavesDriverNotReadyAndNothingAtExit) {
    FakeServiceManager fake;
    // The open fails with 5 and the install proceeds up to a refused start. Unloading then adds no
    // calls, because the driver never became ready.
    fake.openResults = {5};
    fake.startResult = 5;
    shell::LoadPortDriver(&fake, true);
    EXPECT_FALSE(shell::PortDriverReady);
    const size_t before = fake.calls.size();
    EXPECT_EQ(fake.calls.back(), "start velport");
    shell::UnloadPortDriver(&fake, true);
    EXPECT_EQ(fake.calls.size(), before);
}

TEST(PortDriver, SecondOpenFailingAfterStartLeavesNotReady) {
    FakeServiceManager fake;
    // The start succeeds (startResult 0), but the open after it fails, so the driver stays not
    // ready.
    fake.openResults = {2, 2};
    shell::LoadPortDriver(&fake, true);
    EXPECT_FALSE(shell::PortDriverReady);
}

}  // namespace
