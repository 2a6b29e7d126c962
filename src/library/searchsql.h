// The search store's SQL text: the names of its columns, made from the program's fixed tables
// and never from a query's text, and the statement of a query with the values it binds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace library {

struct SearchQuery;

namespace searchsql {

std::string rawColumn(const char* field);              // a description field as stored
std::string foldedColumn(const char* field);           // the same folded for matching
std::string timeColumn(const char* time);              // a cue time in ms
const char* loudnessColumn(const std::string& field);  // "Lufs", "Lra", "TruePeak", else peak

// A statement's text and the values it binds, in parameter order: every value the librarian
// typed is bound; the text holds only names from the program's own tables.
struct BoundSql {
    std::string sql;
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<int> order;  // 0: next text, 1: next number

    std::string text(const std::string& v) {
        texts.push_back(v);
        order.push_back(0);
        return "?" + std::to_string(order.size());
    }
    std::string number(double v) {
        numbers.push_back(v);
        order.push_back(1);
        return "?" + std::to_string(order.size());
    }
};

// The statement of a query under root (a host directory, "/" for all): the ids of at most
// limit rows, best first. The limit is the last value bound.
BoundSql querySql(const std::string& root, const SearchQuery& q, std::size_t limit);
// The statement of one row by its id (?1). Its columns: path, dir, size, mtime_ns, sidecar,
// sc_size, sc_mtime_ns, kind, duration_ms, integrated_lufs, true_peak_dbtp, then the cue
// times from kFirstTimeColumn and the description fields after them.
constexpr int kFirstTimeColumn = 11;
std::string rowSql();

}  // namespace searchsql

}  // namespace library
