// The index's checked calls to SQLite; see indexsql.h.
#include "library/indexsql.h"

#include <sqlite3.h>

#include "library/indexdatabase.h"

namespace library {

namespace {

// The first words of a statement: enough to tell in the log which one failed.
std::string firstWords(const std::string& sql) {
    constexpr std::size_t kShown = 48;
    return sql.size() <= kShown ? sql : sql.substr(0, kShown) + "...";
}

}  // namespace

SqlStatement::SqlStatement(IndexDatabase& db, const std::string& sql)
    : db_(&db), doing_(firstWords(sql)) {
    const int rc =
        sqlite3_prepare_v2(db.Handle(), sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) {
        db.NoteFailure(sqlite3_extended_errcode(db.Handle()), "prepare " + doing_);
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(st_);
}

void SqlStatement::Reset() {
    if (st_ == nullptr) return;
    // The step before has been checked already; what reset repeats of it is not news.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

void SqlStatement::Bind(int index, const std::string& text) {
    sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqlStatement::Bind(int index, int64_t number) {
    sqlite3_bind_int64(st_, index, number);
}

void SqlStatement::Bind(int index, double number) {
    sqlite3_bind_double(st_, index, number);
}

void SqlStatement::BindNull(int index) {
    sqlite3_bind_null(st_, index);
}

SqlStatement::Step SqlStatement::Next() {
    if (st_ == nullptr) return Step::Failed;
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    db_->NoteFailure(sqlite3_extended_errcode(db_->Handle()), doing_);
    sqlite3_reset(st_);
    return Step::Failed;
}

bool SqlStatement::Run() {
    const Step s = Next();
    sqlite3_reset(st_);
    return s == Step::Done;
}

int64_t SqlStatement::Int(int column) const {
    return sqlite3_column_int64(st_, column);
}

double SqlStatement::Real(int column) const {
    return sqlite3_column_double(st_, column);
}

bool SqlStatement::IsNull(int column) const {
    return sqlite3_column_type(st_, column) == SQLITE_NULL;
}

std::string SqlStatement::Text(int column) const {
    const auto* p = sqlite3_column_text(st_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(st_, column)))
             : std::string();
}

bool ExecSql(IndexDatabase& db, const std::string& sql) {
    if (sqlite3_exec(db.Handle(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    db.NoteFailure(sqlite3_extended_errcode(db.Handle()), firstWords(sql));
    return false;
}

SqlTransaction::SqlTransaction(IndexDatabase& db) : db_(db) {
    begun_ = ExecSql(db_, "BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction() {
    if (begun_ && !done_) ExecSql(db_, "ROLLBACK");
}

bool SqlTransaction::Commit() {
    if (!begun_ || done_) return false;
    done_ = true;
    if (ExecSql(db_, "COMMIT")) return true;
    // A COMMIT that failed (the disk full, the lock not had) may leave the transaction open;
    // it is rolled back so that the connection holds no write lock and no half of it.
    if (sqlite3_get_autocommit(db_.Handle()) == 0) ExecSql(db_, "ROLLBACK");
    return false;
}

}  // namespace library
