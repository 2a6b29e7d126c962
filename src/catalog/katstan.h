// The catalog's configuration and result record: what a caller asks of RunCatalog and what it
// gets back, with the five hook slots through which the catalog reaches the recordings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "services/cappedtext.h"

namespace catalog {

// A text with a fixed capacity in bytes; longer values are cut, never refused.
template <std::size_t N>
using ShortString = services::CappedTextOf<N>;

// Handler shapes of the hook slots.
// Slot 1: (base name, full path, out changed); the list is redrawn when changed is true.
using InfoHandler =
    std::function<void(const std::string& base, const std::string& path, bool& changed)>;
// Slot 2: (base name, full path).
using PlayHandler = std::function<void(const std::string& base, const std::string& path)>;
// Slot 3: (full path).
using PathHandler = std::function<void(const std::string& path)>;
// Slots 4 and 5: (full path, out text) for the third list column in view modes 3 and 4.
using TextHandler = std::function<void(const std::string& path, std::string& text)>;

// A slot with an empty label counts as absent.
template <class H>
struct HookSlot {
    ShortString<11> Label;
    H Handler;
};

// Sort modes and view modes as the record carries them.
constexpr uint8_t sortName = 1;
constexpr uint8_t sortType = 2;
constexpr uint8_t sortDate = 3;
constexpr uint8_t sortSize = 4;
constexpr uint8_t vmNames = 1;
constexpr uint8_t vmDetails = 2;
constexpr uint8_t vmTitles = 3;
constexpr uint8_t vmTechInfo = 4;

// Configuration (in) and result (out) of one catalog run. Texts are Windows-1250.
struct KatStan {
    ShortString<27> Title;        // caption of the catalog form
    std::string Directory;        // in: start directory; out: directory of the accepted file
    ShortString<42> Extensions;   // ".WAV:.MP2:.MP3"; out: the catalog's copy (<= 29)
    uint8_t SortMode = sortName;  // out: sort mode at accept
    uint8_t ViewMode = vmTitles;  // out: view mode at accept
    uint8_t AllowDelete = 0;      // delete and new name are offered only when 1
    std::string SelName;          // in: entry the cursor starts on; out: accepted name + extension
    std::string SelBase;          // out: accepted name without extension; empty after a cancel
    std::string SelPath;          // in: the file in use; out: full path of the accepted file
    HookSlot<InfoHandler> Hook1;
    HookSlot<PlayHandler> Hook2;
    HookSlot<PathHandler> Hook3;
    HookSlot<TextHandler> Hook4;
    HookSlot<TextHandler> Hook5;
};

}  // namespace catalog
