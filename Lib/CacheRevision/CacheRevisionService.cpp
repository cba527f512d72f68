/*
 * Answers web requests about a table of changed cache paths, each row holding a serial and a path.
 * The service checks the command and its values, replies directly with a page or an error where no
 * database is needed, and otherwise creates a session for the requester. The session runs its
 * statements one after another, with the row, completion and error callbacks steering it by its
 * step number. It ends by removing itself from the service's map, which destroys it, and then
 * calling the requester.
 */
#include "CacheRevision/CacheRevisionService.h"

#include "CacheRevision/CacheRevisionSerial.h"
#include "CacheRevision/PixTsqlStmtSource.h"

#include "AvMan/PixAvManSession.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

LogFacilityHandle sLog(u"CacheRevisionService");

using Text = std::u16string;

constexpr const WChar* ServiceName = u"cacherevisionservice";
// Characters of a path kept from a row.
constexpr size_t PathMax = 192;

Text Number(u64 n)
{
    const std::string s = std::to_string(n);
    return Text(s.begin(), s.end());
}

// Page sent when a command that needs a value comes without any query key. Submitting it calls the
// same command again with the key filled in.
Text Form(const WChar* command, const WChar* question, const WChar* key)
{
    return Text(u"<HTML>\n  <FORM METHOD=GET ACTION=/") + ServiceName + u"/" + command + u">\n" +
           u"    The fields below are required.<BR><BR>" + question + u"    <INPUT NAME=" + key + u"><BR>\n" +
           u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n";
}

class CacheRevisionService;

// One request's database work, owned by the service's map. After answerXml, fail or onTsqlError
// returns, the object may already be destroyed, so callers return at once without touching a
// member.
class CacheRevisionSession final : public PixTsqlRowUser
{
public:
    enum class Op
    {
        Updates,
        MaxSerial,
        Increment,
    };
    CacheRevisionSession(CacheRevisionService* owner, PixAvManRequester* user, Op op)
        : owner_(owner), user_(user), key_(user), op_(op)
    {
    }
    // The statement was prepared on the connection, so it is released first.
    ~CacheRevisionSession()
    {
        if (stmt_)
            stmt_->release();
        if (conn_)
            conn_->release();
    }
    PixAvManRequester* key() const { return key_; }
    // With no requester left, nothing is reported to it from here on.
    void cancel() { user_ = nullptr; }
    void start(PixTsqlStmtSource* source, u64 serial, const Text& path, s64 now);

    void onTsqlRow(const std::vector<Text>& columns) override;
    void onTsqlComplete() override;
    void onTsqlError(const WChar* text) override;

private:
    void run(const char* sql);
    void answerXml(const Text& body);
    void fail(const Text& text);

    CacheRevisionService* owner_;
    PixAvManRequester* user_;
    // Copy of the requester pointer that survives the clearing of user_, so that the map entry can
    // still be found.
    PixAvManRequester* key_;
    Op op_;
    PixTsqlConnection* conn_ = nullptr;
    PixTsqlStatement* stmt_ = nullptr;
    // 0: the maximum; 1: the rows after the given serial; 2: the insert.
    int step_ = 0;
    u64 userSerial_ = 0;
    u64 maxSerial_ = 0;
    // Largest serial among the rows read in step 1; it is sent back as the client's new serial.
    u64 highest_ = 0;
    Text path_;
    s64 now_ = 0;
    Text lines_;
};

class CacheRevisionService final : public PoxCacheRevisionService
{
public:
    void setStmtSource(PixTsqlStmtSource* source) override { source_ = source; }
    void setClock(std::function<s64()> clock) override { clock_ = std::move(clock); }
    int numSessions() override { return static_cast<int>(sessions_.size()); }
    void deleteMe() override
    {
        sessions_.clear();
        delete this;
    }
    void startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query, PoTbufChain* body,
                           PixAvManRequester* user) override;
    void cancelAvManRequest(PixAvManRequester* user) override
    {
        auto it = sessions_.find(user);
        if (it != sessions_.end()) {
            it->second->cancel();
            sessions_.erase(it);
        }
    }
    void finish(CacheRevisionSession* s)
    {
        // Erasing the entry destroys the session. The pointer comparison leaves the entry alone if
        // a different session is stored under the same requester.
        auto it = sessions_.find(s->key());
        if (it != sessions_.end() && it->second.get() == s)
            sessions_.erase(it);
    }

private:
    PixTsqlStmtSource* source_ = nullptr;
    std::function<s64()> clock_ = [] {
        return static_cast<s64>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    // Keyed by requester, so each has at most one session; a second request from the same
    // requester replaces and destroys the first.
    std::map<PixAvManRequester*, std::unique_ptr<CacheRevisionSession>> sessions_;
};

void Answer(PixAvManRequester* user, const Text& text, int type)
{
    // The text goes out as raw UTF-16, so the length is in bytes: 10 characters make 20.
    user->onAvManResult(HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t)), type);
}

void CacheRevisionService::startAvManRequest(u64 authDoid, int method, const WChar* command, PixStringMap* query,
                                             PoTbufChain* body, PixAvManRequester* user)
{
    // The body is not used by any command. It is deleted up front so that none of the early
    // returns below can leak it.
    TbufChainDelete(body, TBUF_HERE);
    const Text cmd = command ? command : u"";
    ZLOG(sLog, 6, u"CacheRevisionService::startRequest: method %d, command %s\n", method, cmd.c_str());
    if (method != 1)
        return user->onAvManRequestError(u"bad method", -1, 0);
    // No keys at all brings up the form; keys without the expected one lead to the error instead.
    const bool anyKey = query && query->numKeys() > 0;
    const auto value = [query](const WChar* key) -> const WChar* { return query ? query->value(key) : nullptr; };
    CacheRevisionSession::Op op;
    u64 serial = 0;
    Text path;
    if (cmd.empty()) {
        return Answer(user,
                      Text(u"<HTML><ul>\n<li><A HREF=/") + ServiceName +
                          u"/getcacheupdates>Get cache updates</A>\n<li><A HREF=/" + ServiceName +
                          u"/getcachemaxserial>Get max serial</A>\n</ul></HTML>\n",
                      AvManResultText);
    } else if (cmd == u"getcacheupdates") {
        if (!anyKey)
            return Answer(user, Form(u"getcacheupdates", u"    Your cache serial number? ", u"serial"),
                          AvManResultText);
        const WChar* text = value(u"serial");
        if (!text || !CacheRevisionParseSerial(std::string(text, text + std::char_traits<char16_t>::length(text)), &serial))
            return user->onAvManRequestError(u"bad serial number passed in", -1, 0);
        op = CacheRevisionSession::Op::Updates;
    } else if (cmd == u"getcachemaxserial") {
        op = CacheRevisionSession::Op::MaxSerial;
    } else if (cmd == u"incrementcacheserial") {
        // Checked before the form is offered, so other callers get the error even without a query.
        if (authDoid != 1)
            return user->onAvManRequestError(u"You don't have permission to perform this operation", -1, 0);
        if (!anyKey)
            return Answer(user, Form(u"incrementcacheserial", u"    Path to invalidate? ", u"path"), AvManResultText);
        const WChar* text = value(u"path");
        if (!text)
            return user->onAvManRequestError(u"bad path passed in", -1, 0);
        path = text;
        op = CacheRevisionSession::Op::Increment;
    } else {
        return user->onAvManRequestError(u"bad service", -1, 0);
    }
    if (!source_)
        return user->onAvManRequestError(u"no statement source", -1, 0);
    auto session = std::make_unique<CacheRevisionSession>(this, user, op);
    CacheRevisionSession* s = session.get();
    // The session must be in the map before it starts: a failed connection ends it inside start,
    // and finish has to find the entry to remove it. For the same reason s is not used after that
    // call.
    sessions_[user] = std::move(session);
    s->start(source_, serial, path, clock_());
}

void CacheRevisionSession::start(PixTsqlStmtSource* source, u64 serial, const Text& path, s64 now)
{
    userSerial_ = serial;
    path_ = path;
    now_ = now;
    Text error;
    conn_ = source->newConnection(&error);
    if (!conn_)
        return onTsqlError(error.c_str());
    ZLOG(sLog, 6, u"CacheRevisionService: Tsql Connection established\n");
    if (op_ == Op::Increment) {
        // The step is set before run, which picks the values to bind by it.
        step_ = 2;
        return run("insert into cacherevision ( serial, path, creationdate ) values( :serial, :path, #:now )");
    }
    // Both reading commands begin with the maximum; for the updates it shows whether the client's
    // serial is plausible.
    step_ = 0;
    run("select max(serial) from cacherevision");
}

void CacheRevisionSession::run(const char* sql)
{
    // Only one statement is held at a time, so the one from the previous step is released before
    // the next is prepared.
    if (stmt_)
        std::exchange(stmt_, nullptr)->release();
    Text error;
    stmt_ = conn_->prepare(sql, &error);
    if (!stmt_)
        return onTsqlError(error.c_str());
    if (step_ == 1)
        stmt_->bindInteger(":serial", static_cast<s64>(userSerial_));
    if (step_ == 2) {
        // The new row's serial is the clock value taken when the request came in, by default
        // seconds since the epoch, so a later change gets a higher number as the clock advances.
        stmt_->bindInteger(":serial", now_);
        stmt_->bindText(":path", path_);
    }
    stmt_->execute(this);
}

void CacheRevisionSession::onTsqlRow(const std::vector<Text>& columns)
{
    if (step_ == 0) {
        u64 n = 0;
        // If the column does not parse, maxSerial_ keeps its initial 0.
        if (!columns.empty() && CacheRevisionParseSerial(std::string(columns[0].begin(), columns[0].end()), &n))
            maxSerial_ = n;
        ZLOG(sLog, 6, u"CacheRevisionService got max serial from db = %llu\n", static_cast<unsigned long long>(maxSerial_));
        return;
    }
    if (step_ != 1 || columns.size() < 2)
        return;
    // The parser leaves its output alone on failure, so an unreadable serial stays 0 and the row
    // is not listed.
    u64 serial = 0;
    CacheRevisionParseSerial(std::string(columns[0].begin(), columns[0].end()), &serial);
    // The path is cut before it is escaped, so the limit counts stored characters and cannot split
    // an escape sequence.
    const Text path = columns[1].substr(0, PathMax);
    ZLOG(sLog, 7, u"CacheRevisionService got cache serial from db = %llu, path=%s\n",
         static_cast<unsigned long long>(serial), path.c_str());
    highest_ = std::max(highest_, serial);
    // The query also returns rows equal to the client's serial, which count for highest_ but are
    // not listed. For a client at 100 and rows 100, 120 and 150, the last two paths are sent with
    // serial 150; with row 100 alone, no path is sent and the serial stays 100.
    if (serial > userSerial_)
        lines_ += u"<path>" + HtmlEscape(path.c_str()) + u"</path>\n";
}

void CacheRevisionSession::onTsqlComplete()
{
    if (step_ == 0) {
        if (op_ == Op::MaxSerial)
            return answerXml(u"<maxserial>" + Number(maxSerial_) + u"</maxserial>\n");
        // A serial above the table's maximum cannot have come from its present rows, so the client
        // gets everything. With 500 against a maximum of 300, the query starts from 0 and the
        // answer carries serial 300.
        if (userSerial_ > maxSerial_) {
            ZLOG(sLog, 4, u"CacheRevisionService userSerial_ %llu is larger than maxSerial %llu. \n",
                 static_cast<unsigned long long>(userSerial_), static_cast<unsigned long long>(maxSerial_));
            userSerial_ = 0;
        }
        step_ = 1;
        return run("select serial, path from cacherevision where serial >= :serial");
    }
    if (step_ == 1)
        return answerXml(lines_ + u"<serial>" + Number(highest_) + u"</serial>\n");
    // What remains is step 2, the finished insert.
    answerXml(u"<success>1</success>\n");
}

void CacheRevisionSession::onTsqlError(const WChar* text)
{
    ZLOG(sLog, 3, u"CacheRevisionService::onQueryError: sql command failed with error: %s\n", text ? text : u"");
    fail(text ? text : u"sql command failed");
}

void CacheRevisionSession::answerXml(const Text& body)
{
    // Everything needed later is moved into locals, because finish destroys this session. The
    // requester is called last, so if it starts a new request from the callback, that new entry is
    // not the one being removed.
    PixAvManRequester* user = std::exchange(user_, nullptr);
    CacheRevisionService* owner = owner_;
    const Text text = u"<Answer>\n" + body + u"</Answer>\n";
    owner->finish(this);
    if (user)
        Answer(user, text, AvManResultXml);
}

void CacheRevisionSession::fail(const Text& text)
{
    PixAvManRequester* user = std::exchange(user_, nullptr);
    // The copy is local to this call, so the message does not depend on anything the session owned
    // once finish has run.
    const Text copy = text;
    owner_->finish(this);
    if (user)
        user->onAvManRequestError(copy.c_str(), -1, 0);
}

} // namespace

// The caller ends the service with deleteMe, which also drops its open sessions without answering
// them. A statement source must be set before commands that reach the database; the command list
// and the forms work without one.
PoxCacheRevisionService* NewCacheRevisionService()
{
    return new CacheRevisionService();
}
