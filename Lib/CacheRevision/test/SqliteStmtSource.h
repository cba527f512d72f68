// A statement source over one SQLite database (a file or ":memory:"), for tests.
#pragma once

#include "CacheRevision/PixTsqlStmtSource.h"

#include <string>

struct sqlite3;

class SqliteStmtSource final : public PixTsqlStmtSource
{
public:
    explicit SqliteStmtSource(const std::string& file);
    ~SqliteStmtSource();
    PixTsqlConnection* newConnection(std::u16string* error) override;
    // Runs plain SQL (set-up of the tests); false on an error.
    bool exec(const std::string& sql);
    sqlite3* db() { return db_; }
    // Statements prepared so far, in order.
    std::vector<std::string> prepared;

private:
    sqlite3* db_ = nullptr;
};
