// The index's calls to SQLite, every one checked: a prepared statement with typed parameters
// whose every step says whether it failed, and a transaction that rolls back unless it is
// committed. A failure is noted on the IndexDatabase (its code, SQLite's message for the log);
// a caller learns of it from the return value and asks the database for the reason.
// Use them under the database's Lock().
#pragma once

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace library {

class IndexDatabase;

class SqlStatement {
public:
    SqlStatement() = default;
    SqlStatement(IndexDatabase& db, const std::string& sql);  // prepared; a failure is noted
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    explicit operator bool() const { return st_ != nullptr; }

    enum class Step { Row, Done, Failed };
    // Starts again: the last step's rows forgotten, the parameters unset.
    void Reset();
    void Bind(int index, const std::string& text);
    void Bind(int index, int64_t number);
    void Bind(int index, double number);
    void BindNull(int index);
    // The next row; Failed (noted on the database) when SQLite says so.
    Step Next();
    // Runs a statement that gives no rows to its end and resets it; false when it failed.
    bool Run();

    int64_t Int(int column) const;
    double Real(int column) const;
    bool IsNull(int column) const;
    std::string Text(int column) const;

private:
    IndexDatabase* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    std::string doing_;  // the statement's first words, for the log
};

// Runs statements that give no rows (several, separated by ';'); false when one failed.
bool ExecSql(IndexDatabase& db, const std::string& sql);

// BEGIN IMMEDIATE on construction (the write lock, waiting the busy timeout for it), ROLLBACK
// on destruction unless Commit succeeded. A COMMIT that fails is noted and rolled back, so no
// transaction is ever left open on the connection.
class SqlTransaction {
public:
    explicit SqlTransaction(IndexDatabase& db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    bool Begun() const { return begun_; }
    bool Commit();

private:
    IndexDatabase& db_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace library
