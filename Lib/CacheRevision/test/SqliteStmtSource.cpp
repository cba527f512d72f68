/*
 * Runs the service's statements on one SQLite database, synchronously: newConnection gives a thin
 * handle, prepare compiles the text and execute steps through the rows before it returns.
 * Connections and statements delete themselves in release, and both use the database handle of the
 * source, which must outlive them.
 */
#include "SqliteStmtSource.h"

#include <sqlite3.h>

#include <ctime>

namespace {

std::u16string Wide(const char* text)
{
    std::u16string out;
    // A null text gives an empty string, and each byte becomes one unit.
    for (; text && *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

class Statement final : public PixTsqlStatement
{
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool hasNow) : db_(db), stmt_(stmt)
    {
        if (hasNow) {
            // "#:now": the current Greenwich time.
            const std::time_t t = std::time(nullptr);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
            // SQLITE_TRANSIENT makes SQLite copy the text, which lives on this stack frame only.
            sqlite3_bind_text(stmt_, sqlite3_bind_parameter_index(stmt_, ":now"), text, -1, SQLITE_TRANSIENT);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    void bindInteger(const char* name, s64 value) override
    {
        // The name must include its colon, as in ":serial"; a name the statement lacks gives index
        // 0, which SQLite does not bind.
        sqlite3_bind_int64(stmt_, sqlite3_bind_parameter_index(stmt_, name), value);
    }
    void bindText(const char* name, const std::u16string& value) override
    {
        // SQLite wants the length in bytes: three units are passed as 6.
        sqlite3_bind_text16(stmt_, sqlite3_bind_parameter_index(stmt_, name), value.data(),
                            static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    void execute(PixTsqlRowUser* user) override
    {
        for (;;) {
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_ROW) {
                std::vector<std::u16string> columns;
                for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
                    const void* text = sqlite3_column_text16(stmt_, i);
                    columns.emplace_back(text ? static_cast<const char16_t*>(text) : u"");
                }
                user->onTsqlRow(columns);
                continue;
            }
            // Returns straight after the callback, since the user may have released, and so
            // deleted, this statement in it.
            if (rc == SQLITE_DONE)
                return user->onTsqlComplete();
            return user->onTsqlError(Wide(sqlite3_errmsg(db_)).c_str());
        }
    }
    void release() override { delete this; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class Connection final : public PixTsqlConnection
{
public:
    Connection(SqliteStmtSource* source) : source_(source) {}
    PixTsqlStatement* prepare(const char* sql, std::u16string* error) override
    {
        std::string text = sql;
        const size_t now = text.find("#:now");
        if (now != std::string::npos)
            text.replace(now, 5, ":now");
        // Records the text as given, with "#:now", even if preparing it then fails.
        source_->prepared.push_back(sql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(source_->db(), text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            *error = Wide(sqlite3_errmsg(source_->db()));
            return nullptr;
        }
        return new Statement(source_->db(), stmt, now != std::string::npos);
    }
    void release() override { delete this; }

private:
    SqliteStmtSource* source_;
};

} // namespace

SqliteStmtSource::SqliteStmtSource(const std::string& file)
{
    sqlite3_open(file.c_str(), &db_);
}

SqliteStmtSource::~SqliteStmtSource()
{
    // sqlite3_close refuses while statements are unfinalized, so they must be released first.
    sqlite3_close(db_);
}

PixTsqlConnection* SqliteStmtSource::newConnection(std::u16string*)
{
    return new Connection(this);
}

bool SqliteStmtSource::exec(const std::string& sql)
{
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}
