// The search store's SQL text; see searchsql.h.
#include "library/searchsql.h"

#include "descriptions/opis.h"
#include "library/searchquery.h"

namespace library::searchsql {

namespace d = descriptions;

// Each kind of column has its own prefix inside a quoted identifier ("f_Tyt" raw, "z_Tyt" folded,
// "t_IntMs" a time), so one name gives distinct columns.
std::string rawColumn(const char* field) {
    return std::string("\"f_") + field + "\"";
}

std::string foldedColumn(const char* field) {
    return std::string("\"z_") + field + "\"";
}

std::string timeColumn(const char* time) {
    return std::string("\"t_") + time + "\"";
}

// Any name other than the first three gives the sample peak column, so "Peak" and any unknown name
// map there.
const char* loudnessColumn(const std::string& field) {
    if (field == "Lufs") return "a.integrated_lufs";
    if (field == "Lra") return "a.range_lu";
    if (field == "TruePeak") return "a.true_peak_dbtp";
    return "a.sample_peak_dbfs";
}

namespace {

// The condition of one term, added to the statement.
void addTerm(BoundSql& b, const SearchTerm& t) {
    std::string expr;
    // expr is the column the term compares. TotMs reads duration_ms rather than a t_ column.
    if (t.fieldKind == SearchTerm::Field::Description) {
        expr = "r." + rawColumn(t.field.c_str());
    } else if (t.fieldKind == SearchTerm::Field::Time) {
        expr =
            t.field == "TotMs" ? std::string("r.duration_ms") : "r." + timeColumn(t.field.c_str());
    } else {
        expr = loudnessColumn(t.field);
    }
    switch (t.kind) {
        case SearchTerm::Kind::Words: {
            std::string match;
            for (const std::string& w : t.words) {
                if (!match.empty()) match += " AND ";
                match += "\"" + w + "\"*";  // words are letters and digits only
            }
            // The words are ANDed inside one bound MATCH string, each quoted with a trailing * for
            // a prefix match: "lodz" and "chopin" give "lodz"* AND "chopin"*.
            b.sql += " AND recordings_text MATCH " + b.text(match);
            break;
        }
        case SearchTerm::Kind::Contains:
            // The folded text is looked for anywhere in that field's folded column.
            b.sql += " AND instr(r." + foldedColumn(t.field.c_str()) + ", " +
                     b.text(t.words.front()) + ") > 0";
            break;
        case SearchTerm::Kind::Empty:
            // A cue time that is not set loads as 0 (or less).
            b.sql += t.fieldKind == SearchTerm::Field::Time ? " AND " + expr + " <= 0"
                                                            : " AND " + expr + " = ''";
            break;
        case SearchTerm::Kind::Range: {
            std::string value = expr;
            if (t.fieldKind == SearchTerm::Field::Description) {
                // Description numbers are stored as text. Empty ones are excluded and the rest are
                // cast to REAL, so "120" compares as 120.
                b.sql += " AND " + expr + " <> ''";
                value = "CAST(" + expr + " AS REAL)";
            } else if (t.fieldKind == SearchTerm::Field::Time) {
                b.sql += " AND " + expr + " > 0";  // set
            } else {
                // Loudness comes through a LEFT JOIN, so a recording with no matching analysis row
                // has NULL here and is excluded.
                b.sql += " AND " + expr + " IS NOT NULL";
            }
            // Each bound is added only when it is set, so "Bpm=120.." adds only ">= ?n".
            if (t.low) b.sql += " AND " + value + " >= " + b.number(*t.low);
            if (t.high) b.sql += " AND " + value + " <= " + b.number(*t.high);
            break;
        }
    }
}

}  // namespace

std::string rowSql() {
    std::string sql =
        "SELECT r.path, r.dir, r.size, r.mtime_ns, r.sidecar, r.sc_size,"
        " r.sc_mtime_ns, r.kind, r.duration_ms, a.integrated_lufs,"
        " a.true_peak_dbtp";
    // The columns come in the order foundRow reads them: eleven fixed ones, then the cue times
    // from kFirstTimeColumn, then the raw description fields.
    for (const char* t : d::kCueTimeNames) sql += ", r." + timeColumn(t);
    for (const d::OpisFieldInfo& f : d::kOpisFields) sql += ", r." + rawColumn(f.Name);
    sql += " FROM recordings r";
    sql +=
        " LEFT JOIN analysis a ON a.path = r.path AND a.size = r.size AND a.mtime_ns = r.mtime_ns";
    sql += " WHERE r.id = ?1";
    return sql;
}

BoundSql querySql(const std::string& root, const SearchQuery& q, std::size_t limit) {
    BoundSql b;
    // Only the ids, sorted on narrow keys: the rows (some ninety columns) are fetched one by
    // one afterwards (rowSql), so that a query of many hits sorts little and spills nothing.
    b.sql = "SELECT r.id FROM recordings r";
    if (q.HasWords()) b.sql += " JOIN recordings_text ON recordings_text.rowid = r.id";
    if (q.HasLoudness())
        b.sql +=
            " LEFT JOIN analysis a ON a.path = r.path AND a.size = r.size AND"
            " a.mtime_ns = r.mtime_ns";
    b.sql += " WHERE r.readable = 1";
    // Under a root other than "/", a row matches when its dir equals the root or starts with the
    // root and '/': root "/a" takes "/a/b" but not "/ab".
    if (root != "/") {
        const std::string p = b.text(root);
        b.sql += " AND (r.dir = " + p + " OR substr(r.dir, 1, length(" + p + ") + 1) = " + p +
                 " || '/')";
    }
    for (const SearchTerm& t : q.terms) addTerm(b, t);
    b.sql += q.HasWords() ? " ORDER BY bm25(recordings_text), r.\"z_Tyt\", r.path"
                          : " ORDER BY r.\"z_Tyt\", r.path";
    // The limit is bound last, which is what query relies on when it binds the last number as an
    // integer.
    b.sql += " LIMIT " + b.number(static_cast<double>(limit));
    return b;
}

}  // namespace library::searchsql
