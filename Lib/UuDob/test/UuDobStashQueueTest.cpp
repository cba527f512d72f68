// The uudasp store face: reads, writes and deletes of one doid run one at a time, in the order
// they were started; other doids do not wait; each answer goes to the requester with the request
// it was handed.
#include "UuDob/UuDobMan.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies the bytes and leaves the chain with the caller, which still has to delete it.
std::string Text(const PoTbufChain* chain)
{
    std::string text(TbufChainLength(chain), '\0');
    if (chain != nullptr)
        chain->copyChainData(0, text.data(), static_cast<u32>(text.size()));
    return text;
}

// The chain belongs to whoever receives it: the stash deletes it on a write, the requester on a
// read answer. Empty text gives a chain with nothing added.
PoTbufChain* Chain(const std::string& text)
{
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    if (!text.empty())
        std::memcpy(chain->extend(static_cast<u32>(text.size()), TBUF_HERE), text.data(), text.size());
    return chain;
}

// A stash whose requests wait until the test answers them; "started" lists what ran, in order.
struct HeldStash final : PixDobStateDatabase
{
    // Carries what is needed to log the start and to answer later. The held list of the stash owns
    // it, so the raw stash pointer outlives it.
    struct Request final : PixRequest
    {
        HeldStash* stash = nullptr;
        char kind = 'r';
        u64 doid = 0;
        PixDobStateDatabaseUser* user = nullptr;
        std::string data;
        // Logs kind, doid and data run together, for example "r7" for a read and "w7:state" for a
        // write.
        void startRequest() override { stash->started.push_back(std::string(1, kind) + std::to_string(doid) + data); }
        void cancelRequest() override
        {
            stash->started.push_back("cancel " + std::to_string(doid));
            // This destroys the request itself, so nothing may touch its members afterwards.
            stash->forget(this);
        }
    };
    PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) override { return make('r', doid, user, ""); }
    PixRequest* newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user) override
    {
        // The text has to be copied before the chain is deleted on the next line.
        const std::string text = Text(chain);
        TbufChainDelete(chain, TBUF_HERE);
        return make('w', doid, user, ":" + text);
    }
    // A delete has no request object and no answer; it is finished as soon as it is logged.
    void removeDobState(u64 doid) override { started.push_back("d" + std::to_string(doid)); }
    bool isBusy() override { return false; }
    bool fileName(u64, WChar*, int) override { return false; }

    // The list keeps ownership and creation order. The returned pointer stays good when the vector
    // grows, because only the unique_ptr moves.
    Request* make(char kind, u64 doid, PixDobStateDatabaseUser* user, const std::string& data)
    {
        auto r = std::make_unique<Request>();
        r->stash = this;
        r->kind = kind;
        r->doid = doid;
        r->user = user;
        r->data = data;
        held.push_back(std::move(r));
        return held.back().get();
    }
    void forget(Request* r)
    {
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->get() == r) {
                held.erase(it);
                // The erase has invalidated the iterator, so the loop must end here.
                return;
            }
    }
    // Answers the oldest held request of doid: reads with the text (or a failure when null).
    void answer(u64 doid, const char* text = "")
    {
        // Goes by creation order and does not check that the request was started.
        for (auto it = held.begin(); it != held.end(); ++it)
            if ((*it)->doid == doid) {
                // Taken out of the list before the callback, which may start the next request or
                // create new ones and so change the list. The local owner keeps the request alive
                // until the callback returns.
                std::unique_ptr<Request> done = std::move(*it);
                held.erase(it);
                if (done->kind == 'r' && text != nullptr)
                    done->user->onDobStateReadComplete(done.get(), doid, Chain(text));
                else if (done->kind == 'r')
                    done->user->onDobStateReadFailed(done.get(), doid, u"missing");
                else
                    done->user->onDobStateWriteComplete(done.get(), doid);
                return;
            }
        ADD_FAILURE() << "no request held for " << doid;
    }
    std::vector<std::unique_ptr<Request>> held;
    std::vector<std::string> started;
};

// Records each answer with the request pointer it came with. It owns the chains it is given and
// deletes them once their text is copied.
struct Requester final : PixDobStateDatabaseUser
{
    void onDobStateReadComplete(PixRequest* request, u64 doid, PoTbufChain* chain) override
    {
        heard.push_back({request, "read " + std::to_string(doid) + ":" + Text(chain)});
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onDobStateReadFailed(PixRequest* request, u64 doid, const WChar*) override
    {
        heard.push_back({request, "read failed " + std::to_string(doid)});
    }
    void onDobStateWriteComplete(PixRequest* request, u64 doid) override
    {
        heard.push_back({request, "written " + std::to_string(doid)});
    }
    void onDobStateWriteFailed(PixRequest* request, u64 doid, const WChar*) override
    {
        heard.push_back({request, "write failed " + std::to_string(doid)});
    }
    // The pointers are only compared with those the face returned, never followed.
    std::vector<std::pair<PixRequest*, std::string>> heard;
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& h : heard)
            out.push_back(h.second);
        return out;
    }
};

// Places the manager between a requester and the held stash: tests call the face, watch what
// reaches the stash, and answer from there.
class UuDobStashQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        manager = NewUuDobMan();
        manager->setEnvironment(store->environment());
        manager->setStash(&stash, nullptr);
        manager->setRunMode(RunModeOperating);
        face = manager->asUuDaspStore();
    }
    void TearDown() override
    {
        // The manager goes before the store whose environment it was given. The stash and
        // requester are members, so they are still alive at this point.
        manager->deleteMe();
        store->deleteMe();
    }
    HeldStash stash;
    Requester requester;
    PoxHashingEnvironment* store = nullptr;
    UuDobMan* manager = nullptr;
    PixDobStateDatabase* face = nullptr;
};

TEST_F(UuDobStashQueueTest, OneDoidsRequestsRunOneAtATimeInOrder)
{
    PixRequest* read7 = face->newReadRequest(7, &requester);
    PixRequest* write7 = face->newWriteRequest(7, Chain("state"), &requester);
    PixRequest* read8 = face->newReadRequest(8, &requester);
    // Nothing runs before it is started; started, only the head of each doid's queue runs.
    EXPECT_TRUE(stash.started.empty());
    read7->startRequest();
    write7->startRequest();
    // There is nothing to start for a delete; the call itself puts it in line behind the write.
    face->removeDobState(7);
    read8->startRequest();
    EXPECT_EQ(stash.started, (std::vector<std::string>{"r7", "r8"}));
    // Counts the running read together with the waiting write and delete.
    EXPECT_EQ(manager->stashRequestCount(7), 3u);
    EXPECT_FALSE(face->isBusy());

    // The answer goes to the requester with the request it was handed; then the write runs.
    stash.answer(7, "old");
    ASSERT_EQ(requester.heard.size(), 1u);
    // The stash answers with its own request object, so the manager has to hand back the one the
    // requester knows.
    EXPECT_EQ(requester.heard[0].first, read7);
    EXPECT_EQ(requester.heard[0].second, "read 7:old");
    EXPECT_EQ(stash.started, (std::vector<std::string>{"r7", "r8", "w7:state"}));
    // The write done, the delete runs at once and the doid's queue is gone.
    stash.answer(7);
    EXPECT_EQ(requester.heard[1].first, write7);
    EXPECT_EQ(stash.started.back(), "d7");
    // One answer takes the count from 2 to 0, since the delete waits for no reply.
    EXPECT_EQ(manager->stashRequestCount(7), 0u);
    // A null text makes the stash report failure, which must empty the queue just as success does.
    stash.answer(8, nullptr);
    EXPECT_EQ(requester.texts(), (std::vector<std::string>{"read 7:old", "written 7", "read failed 8"}));
    EXPECT_EQ(manager->stashRequestCount(8), 0u);
}

TEST_F(UuDobStashQueueTest, CancelledRequestsReportNothingAndLetTheNextRun)
{
    PixRequest* running = face->newReadRequest(9, &requester);
    PixRequest* waiting = face->newWriteRequest(9, Chain("a"), &requester);
    PixRequest* last = face->newReadRequest(9, &requester);
    PixRequest* neverStarted = face->newWriteRequest(9, Chain("b"), &requester);
    running->startRequest();
    waiting->startRequest();
    last->startRequest();
    // A waiting one leaves the queue; the running one's stash request is cancelled and the next
    // one starts.
    waiting->cancelRequest();
    // Three were started and one has left; the write that was never started is not counted.
    EXPECT_EQ(manager->stashRequestCount(9), 2u);
    running->cancelRequest();
    // The second "r9" is the last read. No "w9:a" appears, because the cancelled write never
    // reached the stash.
    EXPECT_EQ(stash.started, (std::vector<std::string>{"r9", "cancel 9", "r9"}));
    neverStarted->cancelRequest();
    // Cancelling removed the first read from the held list, so the oldest one left for 9 is the
    // last read.
    stash.answer(9, "x");
    EXPECT_EQ(requester.texts(), (std::vector<std::string>{"read 9:x"}));
    EXPECT_EQ(requester.heard[0].first, last);
    EXPECT_EQ(manager->stashRequestCount(9), 0u);
}

TEST_F(UuDobStashQueueTest, WithoutAStashRequestsFailAndWhenTheManagerGoesTheWaitingHear)
{
    manager->setStash(nullptr, nullptr);
    // With no stash the failure arrives without any answer from the test.
    face->newReadRequest(1, &requester)->startRequest();
    face->newWriteRequest(1, Chain("a"), &requester)->startRequest();
    face->removeDobState(1);
    EXPECT_EQ(requester.texts(), (std::vector<std::string>{"read failed 1", "write failed 1"}));
    // The delete is dropped silently: no message for it and nothing left queued.
    EXPECT_EQ(manager->stashRequestCount(1), 0u);

    manager->setStash(&stash, nullptr);
    face->newReadRequest(2, &requester)->startRequest();
    face->newWriteRequest(2, Chain("b"), &requester)->startRequest();
    // The read of 2 is running and the write is waiting behind it. Leaving operating mode fails
    // both, in queue order.
    manager->setRunMode(RunModeReboot);
    EXPECT_EQ(requester.texts(),
              (std::vector<std::string>{"read failed 1", "write failed 1", "read failed 2", "write failed 2"}));
    // Being last in the log, this also shows that the waiting write was not started once the read
    // was cancelled.
    EXPECT_EQ(stash.started.back(), "cancel 2");
}

}  // namespace
