// Port-I/O driver loader; see portio.h.
#include "portio.h"

namespace shell {

bool PortDriverReady = false;

namespace {

bool openSucceeded(uint32_t lastError) {
    return lastError == 0 || lastError == kErrorAlreadyExists;
}

// A stale service is stopped and deleted before a new one is installed; the results do not
// matter, the later start decides.
void removeService(ServiceManager* manager) {
    manager->stopService(kPortServiceName);
    manager->deleteService(kPortServiceName);
}

bool installAndStart(ServiceManager* manager) {
    removeService(manager);
    const std::string driverPath = manager->programDirectory() + "\\" + kPortServiceName + ".sys";
    manager->createKernelDriverService(kPortServiceName, kPortServiceName, driverPath);
    return manager->startService(kPortServiceName) == 0;
}

}  // namespace

void LoadPortDriver(ServiceManager* manager, bool ntFamily) {
    if (!ntFamily) {
        PortDriverReady = true;
        return;
    }
    if (manager == nullptr) {
        PortDriverReady = false;
        return;
    }
    if (openSucceeded(manager->openDevice(kPortDeviceName))) {
        PortDriverReady = true;
        return;
    }
    if (!installAndStart(manager)) {
        PortDriverReady = false;
        return;
    }
    PortDriverReady = openSucceeded(manager->openDevice(kPortDeviceName));
}

void UnloadPortDriver(ServiceManager* manager, bool ntFamily) {
    if (PortDriverReady && ntFamily && manager != nullptr) removeService(manager);
}

}  // namespace shell
