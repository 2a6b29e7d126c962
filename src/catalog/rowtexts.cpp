// The kept row texts of the catalog list.
#include "catalog/rowtexts.h"

namespace catalog {

RowTextCache RowTexts;

// One digit character for the mode, then the path, so one file's texts for modes 3 and 4 are kept
// apart.
std::string RowTextCache::key(int viewMode, const std::string& path) {
    std::string k(1, static_cast<char>('0' + viewMode));
    k += path;
    return k;
}

const std::string* RowTextCache::find(int viewMode, const std::string& path) const {
    const auto it = texts_.find(key(viewMode, path));
    return it == texts_.end() ? nullptr : &it->second;
}

// A second store for the same mode and path replaces the earlier text.
void RowTextCache::store(int viewMode, const std::string& path, const std::string& text) {
    texts_[key(viewMode, path)] = text;
}

void RowTextCache::clear() {
    texts_.clear();
}

void DropRowTexts() {
    RowTexts.clear();
}

}  // namespace catalog
