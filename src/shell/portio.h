// Loader of the port-I/O kernel driver "velport": opened, or installed and started, before
// any form exists, and stopped and removed at process end. Nothing reads or writes ports
// through it; on a system outside the NT family the loader only records that all is well.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// What the loader needs of the system's service manager and device files. Every call
// returns 0 on success or the system's error number; handles stay inside the implementation.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Opens the device for reading and writing, keeping the handle; returns the last-error
    // value seen after the open (0 or 183 count as success, whatever the handle is).
    [[nodiscard]] virtual uint32_t openDevice(const std::string& devicePath) = 0;
    [[nodiscard]] virtual uint32_t stopService(const std::string& name) = 0;
    [[nodiscard]] virtual uint32_t deleteService(const std::string& name) = 0;
    [[nodiscard]] virtual uint32_t createKernelDriverService(const std::string& name,
                                                             const std::string& displayName,
                                                             const std::string& driverPath) = 0;
    [[nodiscard]] virtual uint32_t startService(const std::string& name) = 0;
    // Directory of the program's own file, without a trailing backslash.
    virtual std::string programDirectory() = 0;
};

constexpr uint32_t kErrorAlreadyExists = 183;
constexpr const char* kPortDeviceName = "\\\\.\\VELPORT";
constexpr const char* kPortServiceName = "velport";

// True when the driver was opened or installed at start; decides the clean-up at exit.
extern bool PortDriverReady;

// Start of the process. Outside the NT family nothing is called on the manager.
void LoadPortDriver(ServiceManager* manager, bool ntFamily);
// End of the process: on the NT family, with the driver ready, stop and delete the service.
void UnloadPortDriver(ServiceManager* manager, bool ntFamily);

}  // namespace shell
