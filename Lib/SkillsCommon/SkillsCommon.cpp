/*
 * Fetches an avatar's skill rewards from a web service and keeps the process-wide table of
 * declared rewards, whose ids are hashes of their question texts. The cache hands out lookup
 * objects that send one request, write one record, report to their requester and delete
 * themselves. A set load starts one such lookup per table entry through the same cache, gathers
 * the records in one set and passes it to the caller, who gives it back with releaseSkillSet. A
 * reward's declared type decides how the service's text is read, so it must be declared before its
 * lookup is answered.
 */
#include "SkillsCommon/SkillsCommon.h"
#include "SkillsCommon/SkillsManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaText/Name.h"

#include <cstdlib>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"SkillsCommon");

// Made on first use and kept for good, so the name is valid whenever other static objects are set
// up or torn down.
const StringId& SkillsCacheEnvName()
{
    static const StringId* name = new StringId(u"skillsCacheEnvName");
    return *name;
}

// Reads a decimal number from the start of the text: null, empty or non-numeric text gives 0,
// "12abc" gives 12, and too large a number is clamped by strtoll. At most 64 characters are looked
// at.
long long ParseSigned(const WChar* text)
{
    std::string narrow;
    // A character outside ASCII becomes '?', which stops the parse. Plain narrowing could turn it
    // into a digit: U+0131 would be cut to 0x31, the character '1'.
    for (const WChar* p = text; p != nullptr && *p != 0 && narrow.size() < 64; ++p)
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return std::strtoll(narrow.c_str(), nullptr, 10);
}

class SkillsCache1;

// One lookup, which owns itself: an answer, an error, a cancel or the death of the requester or
// the result all lead to end(), which deletes it. Whoever holds the pointer must drop it after any
// of these.
class SkillsCacheUser1 final : public PixTaskRequest, private PixAvManClientXmlUser
{
public:
    SkillsCacheUser1(SkillsCache1* cache, u64 avatar, u32 rewardId, SkillRewardResult* result, PixRequester* requester,
                     const char* file, int line)
        : file_(file), line_(line), cache_(cache), avatar_(avatar), rewardId_(rewardId), result_(result)
    {
        // The contexts are set before the first watch() call, so that a death has somewhere to
        // report to.
        requesterWatch_.setContext(&requesterDeath_);
        resultWatch_.setContext(&resultDeath_);
        resultWatch_.watch(result);
        setRequester(requester);
    }

    void startRequest() override;
    // Deletes the lookup without a word to the requester; SkillSetLoad1::end() relies on this
    // silence when it cancels many in a row.
    void cancelRequest() override
    {
        state_ = u"cancelled";
        end(true);
    }
    void setRequester(PixRequester* requester) override
    {
        // The first requester is set without a log line. A set load makes its lookups with a null
        // requester and names the real one just before the start, which therefore logs nothing
        // either.
        if (requester_ != nullptr) {
            ZLOG(sLog, 5, u"SkillsCacheUser1::setRequester() re-specifying user from 0x%x to 0x%x\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(requester_)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(requester)));
        }
        requester_ = requester;
        requesterWatch_.watch(requester);
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"SkillsCache(doid=%llu,reward=0x%x):%s", static_cast<unsigned long long>(avatar_), rewardId_,
                       state_);
        return buffer.text();
    }

private:
    friend class SkillsCache1;

    // Lets one user follow two objects; the flag tells which one died. The context is a member of
    // the user, so it is gone once onDeath() returns and must not be touched after that call.
    struct Death final : FidTerminationWatch::Context
    {
        Death(SkillsCacheUser1* user, bool requester) : user(user), requester(requester) {}
        void onWatchedFidTerminated() override { user->onDeath(requester); }
        SkillsCacheUser1* user;
        bool requester;
    };
    void onDeath(bool requester);

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    // Cancels the outstanding service request (when asked), drops the watches, leaves the cache
    // and deletes the lookup.
    void end(bool cancelService);

    const char* file_;
    int line_;
    // Not owned. end() goes back to the cache to sign off, so the cache must outlive its lookups.
    SkillsCache1* cache_;
    u64 avatar_;
    u32 rewardId_;
    SkillRewardResult* result_;
    PixRequester* requester_ = nullptr;
    // Non-null only from startRequest() until the answer, the error or end(). Both callbacks clear
    // it first, so a finished request is never cancelled.
    PixAvManClient* request_ = nullptr;
    const WChar* state_ = u"created";
    // Declared before the watches that point to them, and so destroyed after them.
    Death requesterDeath_{this, true};
    Death resultDeath_{this, false};
    FidTerminationWatch requesterWatch_;
    FidTerminationWatch resultWatch_;
};

class SkillSet1 final : public PixSkillSet
{
public:
    explicit SkillSet1(u64 avatar) : avatar_(avatar) {}
    u64 avatar() const override { return avatar_; }

    u64 avatar_;
    // Lookups write straight into these records. An unordered_map keeps its elements in place when
    // it grows, so the pointers handed out stay valid while more ids are added.
    std::unordered_map<u32, SkillRewardResult> values;
};

// Loads a skill set: one lookup per declared reward, all at once; the first failure ends the
// others and the load.
class SkillSetLoad1 final : public PixTaskRequest
{
public:
    SkillSetLoad1(PixSkillsCache* cache, u64 avatar, PixSkillSet** out, PixRequester* requester, const char* file,
                  int line)
        : cache_(cache), avatar_(avatar), out_(out), requester_(requester), file_(file), line_(line)
    {
    }

    void startRequest() override;
    void cancelRequest() override
    {
        state_ = u"cancelled";
        end();
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"SkillSetLoad(doid=%llu):%s", static_cast<unsigned long long>(avatar_), state_);
        return buffer.text();
    }

private:
    struct Lookup final : PixRequester
    {
        // The lookup deletes itself after this report, so its pointer is cleared first; otherwise
        // end() would cancel an object that is going away.
        void onRequestComplete() override
        {
            request = nullptr;
            load->onLookupDone();
        }
        void onRequestError(int code, const WChar* text) override
        {
            request = nullptr;
            load->onLookupFailed(code, text);
        }
        SkillSetLoad1* load = nullptr;
        PixTaskRequest* request = nullptr;
    };

    void onLookupDone();
    void onLookupFailed(int code, const WChar* text);
    // Ends the load once every lookup is back, or at once after a failure.
    void settle();
    // Cancels the lookups still out, drops an unfinished set and deletes the load.
    void end();

    PixSkillsCache* cache_;
    u64 avatar_;
    PixSkillSet** out_;
    PixRequester* requester_;
    const char* file_;
    int line_;
    const WChar* state_ = u"created";
    SkillSet1* set_ = nullptr;
    // Sized once, before any lookup starts: the elements serve as requesters by address, so the
    // vector must not grow afterwards.
    std::vector<Lookup> lookups_;
    // Lookups that have not yet succeeded; a failure leaves the count alone and sets failed_
    // instead.
    size_t outstanding_ = 0;
    // True while startRequest() walks lookups_. A lookup that reports from inside its own start
    // must not let settle() delete the load under that loop.
    bool starting_ = false;
    bool failed_ = false;
    int errorCode_ = 0;
    std::u16string errorText_;
};

// Makes all lookups first and starts them in a second pass, so that a failure during the starts
// finds the rest already there for end() to cancel. With no rewards declared, the final settle()
// completes at once with an empty set.
void SkillSetLoad1::startRequest()
{
    FidSystemScope system;
    state_ = u"started";
    set_ = new SkillSet1(avatar_);
    const SkillRewardTable& table = GlobalSkillRewardTable();
    lookups_.resize(table.size());
    size_t i = 0;
    for (const auto& [id, reward] : table) {
        lookups_[i].load = this;
        lookups_[i++].request = cache_->newSkillRewardRequest(avatar_, id, &set_->values[id], nullptr, file_, line_);
    }
    outstanding_ = lookups_.size();
    starting_ = true;
    for (Lookup& lookup : lookups_) {
        // After a failure no more are started. If the second of five fails at once, the last three
        // are never sent, and end() cancels them along with the first if that is still out.
        if (failed_) break;
        if (PixTaskRequest* r = lookup.request) {
            r->setRequester(&lookup);
            r->startRequest();
        }
    }
    starting_ = false;
    settle();
}

void SkillSetLoad1::onLookupDone()
{
    --outstanding_;
    settle();
}

void SkillSetLoad1::settle()
{
    if (starting_) return;
    if (failed_) {
        // The others are cancelled without a report; then the requester hears of the first failure.
        PixRequester* requester = requester_;
        // Copied because end() deletes the load and errorText_ with it, while the requester is
        // called afterwards.
        const int code = errorCode_;
        const std::u16string text = errorText_;
        end();
        if (requester != nullptr) requester->onRequestError(code, text.c_str());
        return;
    }
    if (outstanding_ > 0) return;
    state_ = u"completed";
    *out_ = set_;
    // The set now belongs to the caller; cleared here so that end() does not delete it.
    set_ = nullptr;
    PixRequester* requester = requester_;
    end();
    if (requester != nullptr) requester->onRequestComplete();
}

// Keeps the first failure only. During the start settle() returns early, so the error waits in
// errorCode_ and errorText_ until the loop is over.
void SkillSetLoad1::onLookupFailed(int code, const WChar* text)
{
    if (failed_) return;
    failed_ = true;
    state_ = u"error";
    Name error;
    error.sprintf(u"Loading the skill set of doid %llu: %s", static_cast<unsigned long long>(avatar_),
                  text != nullptr ? text : u"");
    errorCode_ = code;
    errorText_ = error.text();
    settle();
}

// The lookups go before the set, since they hold pointers to its records. After a success set_ is
// null and its delete does nothing.
void SkillSetLoad1::end()
{
    for (Lookup& lookup : lookups_) {
        PixTaskRequest* r = lookup.request;
        lookup.request = nullptr;
        if (r != nullptr) r->cancelRequest();
    }
    FidSystemScope system;
    delete set_;
    delete this;
}

class SkillsCache1 final : public PixSkillsCache, public PixSkillsManager
{
public:
    explicit SkillsCache1(PoxAvManClientFactory* factory) : factory_(factory) {}

    PixTaskRequest* newSkillRewardRequest(u64 avatar, u32 rewardId, SkillRewardResult* result, PixRequester* requester,
                                          const char* file, int line) override
    {
        FidSystemScope system;
        SkillsCacheUser1* user = new SkillsCacheUser1(this, avatar, rewardId, result, requester, file, line);
        users_.push_back(user);
        // Warns at 32, 40, 48 and so on, not at each lookup in between. A set load adds one user
        // per declared reward at once, so a table of 32 rewards is enough to reach the first
        // warning.
        if (users_.size() > 31 && users_.size() % 8 == 0)
            ZLOG(sLog, 2, u"tag=d2cf801d Unusually high SkillsCache1 user count detected: %d!\n",
                 static_cast<int>(users_.size()));
        return user;
    }
    void deleteMe() override { delete this; }

    PixTaskRequest* newLoadSkillSetRequest(u64 avatar, PixSkillSet** set, PixRequester* requester, const char* file,
                                           int line) override
    {
        FidSystemScope system;
        return new SkillSetLoad1(this, avatar, set, requester, file, line);
    }
    // With a null set, or an id the set does not hold, the record still carries the id and its
    // declared type, with default values otherwise. The cast means that the set must come from
    // newLoadSkillSetRequest().
    SkillRewardResult* rewardValue(SkillRewardResult* record, u32 rewardId, const PixSkillSet* set) override
    {
        *record = SkillRewardResult();
        record->returnType = GetSkillRewardReturnType(rewardId);
        record->rewardId = rewardId;
        if (const auto* own = static_cast<const SkillSet1*>(set)) {
            auto it = own->values.find(rewardId);
            if (it != own->values.end()) *record = it->second;
        }
        return record;
    }
    void releaseSkillSet(PixSkillSet* set) override
    {
        FidSystemScope system;
        // Cast to the concrete type so that its own destructor frees the records; null does
        // nothing.
        delete static_cast<SkillSet1*>(set);
    }

    PoxAvManClientFactory* factory() const { return factory_; }
    void remove(SkillsCacheUser1* user) { users_.remove(user); }

private:
    // Not owned: lookups use it when they start, so it must live as long as they may be started.
    PoxAvManClientFactory* factory_;
    // Lookups made and not yet ended, started or not. Each one takes itself out in end().
    std::list<SkillsCacheUser1*> users_;
};

void SkillsCacheUser1::onDeath(bool requester)
{
    if (requester) {
        state_ = u"FID death (Requester)";
        ZLOG(sLog, 3, u"SkillReward Requester 0x%x for doid %llu died!\n", rewardId_,
             static_cast<unsigned long long>(avatar_));
    } else {
        state_ = u"FID death (Result)";
        ZLOG(sLog, 3, u"SkillReward Data 0x%x for doid %llu died!\n", rewardId_, static_cast<unsigned long long>(avatar_));
    }
    // Both pointers are dropped whichever object died, so nothing is written or reported from here
    // on: a requester that outlives its result gets no call.
    requester_ = nullptr;
    result_ = nullptr;
    end(true);
}

void SkillsCacheUser1::startRequest()
{
    state_ = u"started";
    ZLOG(sLog, 5, u"SkillsCacheUser1::startRequest() doid %llu reward 0x%x user 0x%x\n",
         static_cast<unsigned long long>(avatar_), rewardId_,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(requester_)));
    request_ = cache_->factory()->newAvManClient(file_, line_);
    request_->setAvManDoid(avatar_);
    request_->setService(u"SkillsService");
    request_->setCommand(u"lookupSkillReward");
    request_->httpQuery()->setNumericValue(u"rewardId", rewardId_, true);
    request_->httpQuery()->setNumericValue(u"doid", avatar_, true);
    // Set before the start so that the answer has a receiver. Starting comes last, because an
    // answer delivered within that call would already have deleted this lookup.
    request_->setXmlUser(this);
    request_->avManClientRequest()->startRequest();
}

void SkillsCacheUser1::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    request_ = nullptr;
    state_ = u"completed";
    const PoXmlElement* found = root != nullptr ? root->searchTreeForXmlElement(u"Result", -1) : nullptr;
    PixRequester* requester = requester_;
    if (found != nullptr) {
        ZLOG(sLog, 5, u"Found Skills Reward 0x%x for doid %llu: %X\n", rewardId_,
             static_cast<unsigned long long>(avatar_), found);
        // Filled on the side and stored in one assignment, so the caller's record never shows a
        // half-read answer. For a type other than integer, number or text, just the id and the
        // type are set.
        SkillRewardResult record;
        record.returnType = GetSkillRewardReturnType(rewardId_);
        record.rewardId = rewardId_;
        record.secondKey = 0;
        const WChar* text = root->searchTreeForStringValue(u"Result", -1);
        if (record.returnType == SkillRewardReturnTypeInteger || record.returnType == SkillRewardReturnTypeNumber)
            record.numberValue = static_cast<double>(ParseSigned(text));
        else if (record.returnType == SkillRewardReturnTypeText)
            record.textValue = StringId(text != nullptr ? text : u"");
        // A null result is allowed: the requester then learns only that the lookup completed.
        // Otherwise the record is written before the requester is called, since the requester may
        // read it in the callback.
        SkillRewardResult* result = result_;
        if (result != nullptr)
            FidGuardedCall(result, [&] { *result = record; });
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onRequestComplete(); });
    } else {
        // An answer without a Result element counts as an error, reported with code 0, and the
        // caller's record stays as it was.
        ZLOG(sLog, 3, u"Skills Reward 0x%x for avDoid %llu returned bad data\n", rewardId_,
             static_cast<unsigned long long>(avatar_));
        if (requester != nullptr) {
            Name text;
            text.sprintf(u"Fetching reward 0x%x for doid %llu returned bad data", rewardId_,
                         static_cast<unsigned long long>(avatar_));
            FidGuardedCall(requester, [&] { requester->onRequestError(0, text.text()); });
        }
    }
    // The service request is finished, so there is nothing to cancel. This deletes the lookup and
    // must stay the last statement.
    end(false);
}

void SkillsCacheUser1::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    request_ = nullptr;
    state_ = u"error";
    PixRequester* requester = requester_;
    if (requester != nullptr) {
        Name error;
        error.sprintf(u"Fetching reward 0x%x for doid %llu: %s", rewardId_, static_cast<unsigned long long>(avatar_),
                      text);
        FidGuardedCall(requester, [&] { requester->onRequestError(0, error.text()); });
    }
    end(false);
}

// The watches are dropped and the cache entry removed before the delete; otherwise a later death
// would call into freed memory and users_ would keep a stale pointer. The scope is the one the
// lookup was allocated under.
void SkillsCacheUser1::end(bool cancelService)
{
    PixAvManClient* request = request_;
    request_ = nullptr;
    if (cancelService && request != nullptr)
        request->avManClientRequest()->cancelRequest();
    requesterWatch_.watch(nullptr);
    resultWatch_.watch(nullptr);
    cache_->remove(this);
    FidSystemScope system;
    delete this;
}

SkillRewardTable* MakeRewardTable()
{
    FidSystemScope system;
    // Kept for the process: declarations are made by static initialisers of several modules.
    return new SkillRewardTable(64);
}

}  // namespace

u32 SkillRewardResult::hash() const
{
    // The number and text values take no part, so a record's hash stays the same when its answer
    // is filled in.
    return rewardId ^ PhongHash(sizeof secondKey, &secondKey);
}

// Built on the first call, so static initialisers may declare rewards in any order across source
// files.
SkillRewardTable& GlobalSkillRewardTable()
{
    static SkillRewardTable* table = MakeRewardTable();
    return *table;
}

// The id is the hash of the question, with null read as empty text. An id already taken is refused
// with 0 and the earlier entry stays, so a caller that may not be the first should use
// SharedSkillRewardId().
u32 DeclareSkillRewardId(const WChar* question, SkillRewardReturnType returnType)
{
    const WChar* text = question != nullptr ? question : u"";
    const u32 id = StringHashPortable(text, -1);
    SkillRewardTable& table = GlobalSkillRewardTable();
    auto it = table.find(id);
    if (it != table.end()) {
        // The same id with the same text is a repeated declaration; with another text, two
        // questions share a hash.
        if (std::u16string_view(it->second.question.chars()) == text)
            ZLOG(sLog, 2, u"Duplicate SkillRewardId '%s' registered\n", text);
        else
            ZLOG(sLog, 2, u"SkillRewardId hash collision between '%s' and '%s'\n", it->second.question, text);
        return 0;
    }
    SkillReward reward;
    reward.rewardId = id;
    reward.question = StringId(text);
    reward.returnType = returnType;
    table.emplace(id, reward);
    return id;
}

// Gives the id whether or not it was declared before. The first declaration wins: a return type
// passed by a later caller is ignored.
u32 SharedSkillRewardId(const WChar* question, SkillRewardReturnType returnType)
{
    const WChar* text = question != nullptr ? question : u"";
    const u32 id = StringHashPortable(text, -1);
    if (GlobalSkillRewardTable().count(id) == 0)
        DeclareSkillRewardId(text, returnType);
    return id;
}

SkillRewardReturnType GetSkillRewardReturnType(u32 rewardId)
{
    const SkillRewardTable& table = GlobalSkillRewardTable();
    auto it = table.find(rewardId);
    // An undeclared id gives the unknown type, for which a lookup stores no value.
    return it == table.end() ? SkillRewardReturnTypeUnknown : it->second.returnType;
}

// Declared during static initialisation, which puts it in the table and so makes it one of the
// lookups of a set load.
const u32 NumActivityFlagsRewardId =
    DeclareSkillRewardId(u"How many conversations can an avatar list?", SkillRewardReturnTypeInteger);

PixSkillsCache* MakeSkillsCache(PixEnvironment* environment, PoxAvManClientFactory* factory)
{
    FidSystemScope system;
    SkillsCache1* cache = new SkillsCache1(factory);
    if (environment != nullptr) {
        // Stored as exactly the type that GetSkillsCache() casts back to. The class has two bases,
        // so a pointer to the other one may hold a different address. Without an environment the
        // cache is not registered and is reachable only through the returned pointer.
        environment->setVariable(SkillsCacheEnvName(), static_cast<PixSkillsCache*>(cache), true);
        SetSkillsManager(environment, cache);
    }
    return cache;
}

PixSkillsCache* GetSkillsCache(PixEnvironment* environment)
{
    return environment != nullptr ? static_cast<PixSkillsCache*>(environment->variable(SkillsCacheEnvName()))
                                  : nullptr;
}

// Returns null when the environment has no cache. No lookup exists then and the requester is not
// called, so the caller must check before starting it.
PixTaskRequest* NewSkillRewardRequest_(u64 avatar, u32 rewardId, SkillRewardResult* result, PixRequester* requester,
                                       PixEnvironment* environment, const char* file, int line)
{
    PixSkillsCache* cache = GetSkillsCache(environment);
    return cache != nullptr ? cache->newSkillRewardRequest(avatar, rewardId, result, requester, file, line) : nullptr;
}
