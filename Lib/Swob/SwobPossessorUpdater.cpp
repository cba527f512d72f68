/*
 * Sends an object's current possessor to a service and repeats the request until it succeeds or
 * fails for good. On the source of truth, step() polls the user for the owner and the possessor,
 * and starts a request when nothing is settled or awaited, or when the possessor has changed.
 * start() first passes a limit shared by the whole process; the answer then either settles the
 * matter or books an event that calls start() again. The environment must be set before operating
 * begins, since the factory and the event queue are looked up there.
 */
#include "Swob/SwobPossessorUpdater.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Swob");

unsigned long long Ull(u64 v)
{
    return v;
}

constexpr u32 DiraSourceOfTruth = 1;
constexpr double FirstRetryDelay = 2.0;
// At most two requests start within this many seconds, over every updater of the process.
constexpr double StartWindow = 1.0;

// The start times of the last two requests of the process, and which of them is older.
struct RecentStarts
{
    double times[2] = {0.0, 0.0};
    // Indexes the entry that the next start overwrites, so the pair works as a ring of two.
    int older = 0;
    bool cleared = false;
};

RecentStarts& Starts()
{
    static RecentStarts starts;
    return starts;
}

class SwobPossessorUpdater final : public PoxSwobPossessorUpdater,
                                   private PiEventHandler,
                                   private PixAvManClientXmlUser
{
public:
    SwobPossessorUpdater()
    {
        RecentStarts& starts = Starts();
        // The first updater made in the process resets the history; later ones must keep it, or
        // each new object would lift the limit.
        if (!starts.cleared) {
            starts = RecentStarts{};
            starts.cleared = true;
        }
    }

    PixSubthob* subthob() override { return &subthob_; }
    void setSwobPossessorUpdaterUser(PixSwobPossessorUpdaterUser* user) override { user_ = user; }

private:
    class SubthobFace final : public PixSubthob
    {
    public:
        explicit SubthobFace(SwobPossessorUpdater* owner) : owner_(owner) {}
        void setRunMode(int mode) override { owner_->RunModeMixIn::setRunMode(static_cast<RunMode>(mode)); }
        int runMode() override { return owner_->RunModeMixIn::runMode(); }
        void releaseSubthob() override { owner_->deleteMe(); }
        void* queryInterface(const StringId&, s32) override { return nullptr; }
        void setUser(PixSubthobUser*) override {}
        void setEnvironment(PixEnvironment* environment) override { owner_->environment_ = environment; }
        void setDoid(u64 doid) override { owner_->doid_ = doid; }
        void setDiraType(u32 type) override
        {
            owner_->diraType_ = type;
            // A change of role starts over: with done_ false and no request left, the next step()
            // on the source of truth sends again, even for an unchanged possessor.
            owner_->done_ = false;
            owner_->possessor_ = 0;
            owner_->cancel();
        }
        bool readyToGoOperating() override { return true; }
        int step() override
        {
            owner_->step();
            return 0;
        }

    private:
        SwobPossessorUpdater* owner_;
    };

    void startOperating() override
    {
        if (environment_ != nullptr) {
            factory_ = GetAvManClientFactory(environment_);
            queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        }
    }
    void stopOperating() override { cancel(); }
    void clearConfiguredState() override
    {
        // Must come first: cancel() needs queue_ to take back a pending retry.
        cancel();
        user_ = nullptr;
        diraType_ = 0;
        factory_ = nullptr;
        environment_ = nullptr;
        queue_ = nullptr;
        doid_ = 0;
        done_ = false;
        possessor_ = 0;
    }
    void releaseResources() override { cancel(); }

    double now() const
    {
        PiTimeClock* clock = queue_ != nullptr ? queue_->timeClock() : nullptr;
        return (clock != nullptr ? clock : PlatformDefaultTimeClock())->time();
    }

    void step()
    {
        if (diraType_ != DiraSourceOfTruth || user_ == nullptr)
            return;
        const u64 owner = user_->ownerDoid();
        if (owner == 0 || owner == 1)
            return;
        const u64 previous = possessor_;
        possessor_ = user_->possessorDoid();
        // Idle means that neither an answer nor a retry is awaited; without this test each step
        // would cancel and restart a running request.
        const bool idle = request_ == nullptr && retryEvent_ == EventIdNull;
        // A new possessor overrides even a settled result: the request for the old one is dropped
        // and the retry delay returns to its first value.
        if ((!done_ && idle) || possessor_ != previous) {
            cancel();
            start();
        }
    }

    void start()
    {
        RecentStarts& starts = Starts();
        const double time = now();
        // With starts at 10.0 and 10.3, a third at 10.5 is below 10.0 + 1.0 and waits; at 11.0 it
        // passes and replaces the 10.0, and the flip makes 10.3 the older.
        if (time < starts.times[starts.older] + StartWindow) {
            scheduleRetry();
            return;
        }
        starts.times[starts.older] = time;
        starts.older ^= 1;
        sent_ = true;
        if (factory_ == nullptr)
            return;
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        client->setAuthDoid(1);
        client->setAvManDoid(doid_);
        client->setService(u"pobman");
        client->setCommand(u"updatepob");
        client->httpQuery()->setNumericValue(u"doid", doid_, true);
        client->httpQuery()->setNumericValue(u"possessorid", possessor_, true);
        client->httpQuery()->setNumericValue(u"notetouhost", 1, true);
        client->setXmlUser(this);
        // Stored before the start, so that a callback made inside startRequest() can clear it and
        // the field is not left pointing at a finished request.
        request_ = client->avManClientRequest();
        // The answer may come before the start returns.
        PixRequest* request = request_;
        request->startRequest();
    }

    void scheduleRetry()
    {
        if (queue_ == nullptr)
            return;
        double delay = StartWindow;
        // Until the first send after a cancel(), the wait is a flat second; from then on the waits
        // run 2, 4, 8 seconds and so on with no upper bound, also when the limit turns a retry
        // away.
        if (sent_) {
            delay = retryDelay_;
            retryDelay_ *= 2.0;
        }
        if (retryEvent_ != EventIdNull)
            queue_->removeEvent(retryEvent_);
        retryEvent_ = queue_->addEventWithDelay(this, delay);
    }

    void cancel()
    {
        if (request_ != nullptr) {
            PixRequest* request = request_;
            // Cleared before the call, so that a nested cancel() finds no request to cancel twice.
            request_ = nullptr;
            request->cancelRequest();
        }
        if (retryEvent_ != EventIdNull) {
            if (queue_ != nullptr)
                queue_->removeEvent(retryEvent_);
            retryEvent_ = EventIdNull;
        }
        sent_ = false;
        retryDelay_ = FirstRetryDelay;
    }

    // PiEventHandler: the retry.
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is dropped before start() may book another. Going
        // straight to start(), without cancel(), keeps the grown delay.
        retryEvent_ = EventIdNull;
        start();
    }
    Name name() override { return Name(u"SwobPossessorUpdater"); }

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        request_ = nullptr;
        u64 success = 0;
        // Only a nonzero Success settles the update; a missing root or value falls through to the
        // failure path.
        if (root != nullptr && root->searchTreeForNumericValue(u"Success", &success, -1) && success != 0) {
            done_ = true;
            return;
        }
        u64 code = 0;
        const WChar* error = nullptr;
        if (root != nullptr) {
            if (!root->searchTreeForNumericValue(u"ErrorCode", &code, -1))
                code = 0;
            error = root->searchTreeForStringValue(u"Error", -1);
        }
        ZLOG(sLog, 3, u"Error in updating pob possessor for Doid: %llu, to new Possessor: %llu, Error: %s, ErrorCode: %llu\n",
             Ull(doid_), Ull(possessor_), error != nullptr ? error : u"UnknownError", Ull(code));
        // This one code ends the retries; step() then sends again only for a new possessor or
        // after a reset.
        if (code == SwobPossessorUpdaterFinalErrorCode) {
            done_ = true;
            return;
        }
        scheduleRetry();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        request_ = nullptr;
        ZLOG(sLog, 3, u"Error updating pob possessor: %s\n", text != nullptr ? text : u"");
        scheduleRetry();
    }

    SubthobFace subthob_{this};
    PixSwobPossessorUpdaterUser* user_ = nullptr;
    u32 diraType_ = 0;
    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    u64 doid_ = 0;
    PixRequest* request_ = nullptr;
    bool done_ = false;
    u64 possessor_ = 0;
    unsigned retryEvent_ = EventIdNull;
    double retryDelay_ = FirstRetryDelay;
    bool sent_ = false;
};

}  // namespace

PoxSwobPossessorUpdater* NewSwobPossessorUpdater()
{
    return new SwobPossessorUpdater();
}
