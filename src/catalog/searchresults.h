// "Wyniki wyszukiwania": the recordings the catalog's search found, drawn in the catalog's own
// look. The operator moves a cursor over them (cursor keys, PgUp/PgDn, Home/End, a click) and
// either goes to one (Enter, a second click on it, "Przejdź") or returns (Esc, "Opuść").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawkit/buttonrec.h"
#include "drawkit/trform.h"

namespace catalog {

// One recording found, ready to be shown (texts Windows-1250).
struct SearchHit {
    std::string title;
    std::string performer;
    int32_t durationMs = 0;
    int32_t introMs = -1;  // -1: no intro
    std::optional<double> lufs;
    std::string directory;  // Windows path of its directory ("T:\MUZYKA")
    std::string shownDirectory;  // the directory as the list shows it (below the search's root)
    std::string fileName;   // its name in that directory ("PIOSENKA.WAV")
};

// The most the window lists; a search that finds more says so.
constexpr std::size_t kSearchHitsShown = 500;

class TSearchResults : public drawkit::TRForm {
public:
    static constexpr int ClientWidth = 700;
    static constexpr int ClientHeight = 376;
    static constexpr int VisibleRows = 14;
    static constexpr int RowHeight = 18;
    static constexpr int ListLeft = 14;
    static constexpr int ListTop = 58;

    explicit TSearchResults(QWidget* parent = nullptr);

    // Shows the hits of query (Windows-1250 as typed); more: the search found more than
    // the hits given. The cursor starts on the first. note (Windows-1250), when given, is
    // shown in the information line until the cursor first moves (the index could not be
    // brought up to date: why).
    void Open(const std::string& query, std::vector<SearchHit> hits, bool more,
              std::string note = {});
    const std::string& Note() const { return note_; }
    bool Finished() const { return finished_; }
    // The hit gone to, or nothing when the operator returned.
    std::optional<std::size_t> Chosen() const { return chosen_; }
    std::size_t Cursor() const { return cursor_; }
    std::size_t FirstShown() const { return first_; }
    const std::vector<SearchHit>& Hits() const { return hits_; }
    // Sorts the hits by a column of the list (0 title, 1 performer, 2 length, 3 intro,
    // 4 LUFS, 5 directory; what is not known last), ascending, or descending when it was
    // sorted by that column already; the cursor goes to the first. A click on a column's
    // head does it.
    void SortBy(int column);

    // Top pixel row of list row r (0-based on the page).
    static int RowTop(int r) { return ListTop + 2 + r * RowHeight; }

    void Paint();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void reject() override;  // Esc and the window's close box return

private:
    enum Command : uint16_t { cmdGo = 1, cmdBack, cmdUp, cmdDown, cmdPgUp, cmdPgDn, cmdHome, cmdEnd };
    void Run(uint16_t command);
    void Move(std::ptrdiff_t by);
    void End(std::optional<std::size_t> chosen);
    void DrawList();
    void DrawRow(int r);
    void DrawInfo();

    drawkit::ButtonRec go_, back_, pgUp_, pgDn_;
    std::string query_;
    std::vector<SearchHit> hits_;
    bool more_ = false;
    int sortedBy_ = -1;
    bool descending_ = false;
    std::string note_;
    std::size_t cursor_ = 0;  // index into hits_
    std::size_t first_ = 0;   // the first hit on the page
    bool finished_ = true;
    bool ending_ = false;
    std::optional<std::size_t> chosen_;
};

// The texts of a hit's columns as the list shows them: duration and intro as MM:SS, the
// loudness with one decimal ("-23.1"), "-" for what is not known.
std::string HitDurationText(const SearchHit& hit);
std::string HitIntroText(const SearchHit& hit);
std::string HitLufsText(const SearchHit& hit);

}  // namespace catalog
