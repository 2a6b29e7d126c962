// The third column's texts of view modes 3 and 4 (title, technical line) as the hooks gave
// them, kept while the listing stands: paging back and forth or moving the cursor redraws
// rows without opening their recordings again. A rescan forgets them all, and so does a
// description the operator has changed.
#pragma once

#include <string>
#include <unordered_map>

namespace catalog {

class RowTextCache {
public:
    // The text kept for a path in a view mode, or nullptr.
    const std::string* find(int viewMode, const std::string& path) const;
    void store(int viewMode, const std::string& path, const std::string& text);
    void clear();
    std::size_t size() const { return texts_.size(); }

private:
    static std::string key(int viewMode, const std::string& path);
    std::unordered_map<std::string, std::string> texts_;
};

// The catalog's cache; process-wide, as State and Entries are.
extern RowTextCache RowTexts;

// Forgets every kept row text: called by each scan, and when a hook reports that it changed
// a recording's description (the description dialog), so the new title shows at once.
void DropRowTexts();

}  // namespace catalog
