// Shared set-up of the descriptions fuzz targets: a temporary directory mapped as drive F:
// and a helper that writes the input there as a file of a given name.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/filesystem.h"

namespace fuzzdrive {

inline std::string& hostDir() {
    static std::string dir;
    return dir;
}

inline void init() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sonvera-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    hostDir() = tmpl;
    platform::mapDrive('F', tmpl);
    platform::setFileAccessMode(platform::FileAccess::ReadWrite);
}

// Writes the bytes to F:\<name> and returns that Windows path.
inline std::string put(const std::string& name, const uint8_t* data, size_t size) {
    const std::string host = hostDir() + "/" + name;
    FILE* f = std::fopen(host.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
    return std::string("F:\\") + name;
}

inline void remove(const std::string& name) {
    std::remove((hostDir() + "/" + name).c_str());
}

inline std::string read(const std::string& name) {
    std::string out;
    FILE* f = std::fopen((hostDir() + "/" + name).c_str(), "rb");
    if (f == nullptr) return out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// A broken property: names it, then aborts so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

}  // namespace fuzzdrive
