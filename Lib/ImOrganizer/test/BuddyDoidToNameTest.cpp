// Buddy name lookups against a recording avatar directory.
#include "ImOrganizer/BuddyDoidToName.h"

#include "Naming/PixAvatarDirectory.h"
#include "TestLogCapture.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the object from NewBuddyDoidToName between two recorders: a directory that hands out
// requests without answering them, and a user that writes each callback down as text. A test
// queues doids or names, starts a batch, then plays the directory by answering a chosen request.
// An answer is recognised by the request it carries, so tests can send answers late, out of order
// or for a request that was not asked. They then check the recorded callbacks, the number of
// requests and how often each was started or cancelled.
struct FakeRequest final : PixRequest
{
    void startRequest() override { ++starts; }
    void cancelRequest() override { ++cancels; }
    u64 doid = 0;            // asked for its name
    std::u16string name;     // asked for its doid
    int starts = 0;
    int cancels = 0;
};

// Requests are kept in the order asked, cancelled and answered ones included, so index i in a test
// is the i-th request ever made. Each sits behind a unique_ptr, so its address survives growth of
// the vector and still identifies it in an answer.
class RecordingDirectory final : public PixAvatarDirectory
{
public:
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        requests.push_back(std::make_unique<FakeRequest>());
        requests.back()->doid = doid;
        this->user = user;
        return requests.back().get();
    }
    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override
    {
        requests.push_back(std::make_unique<FakeRequest>());
        requests.back()->name = name;
        this->user = user;
        return requests.back().get();
    }
    const WChar* nameOfDoid(u64) override { return u"???"; }

    FakeRequest* at(size_t i) { return requests.at(i).get(); }
    std::vector<std::unique_ptr<FakeRequest>> requests;
    // Null until the first request is made, because the asynchronousGet calls record their caller
    // here. An answer can be given only after a batch has started.
    PixAvatarDirectoryUser* user = nullptr;
};

// Each callback becomes one string such as "nameFound Bob 6", so comparing the whole vector checks
// kind, arguments and order, and that nothing else was called.
class RecordingUser final : public PixBuddyNameUser
{
public:
    void onNameFound(const char* name, u64 doid) override { calls.push_back("nameFound " + std::string(name) + " " + std::to_string(doid)); }
    void onDoidFound(const char* name, u64 doid) override { calls.push_back("doidFound " + std::string(name) + " " + std::to_string(doid)); }
    void onDoidNotFound(const char* name) override { calls.push_back("doidNotFound " + std::string(name)); }
    void onNameNotFound(u64 doid) override { calls.push_back("nameNotFound " + std::to_string(doid)); }
    std::vector<std::string> calls;
};

class BuddyDoidToNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        names = NewBuddyDoidToName();
        names->setDirectory(&directory);
        names->setRunMode(RunModeOperating);
        names->setUser(&user);
    }
    // Runs before the fixture's members are destroyed, so the directory and user given in SetUp
    // still exist during deleteMe.
    void TearDown() override { names->deleteMe(); }
    // The directory's answer to request i.
    void answer(size_t i, const char16_t* name, u64 doid) { directory.user->nameAndDoidResponse(directory.at(i), name, doid); }

    RecordingDirectory directory;
    RecordingUser user;
    PixBuddyDoidToName* names = nullptr;
    TestLogCapture log{u"BuddyDoidToName"};
};

TEST_F(BuddyDoidToNameTest, ABatchAsksInQueueOrderAndAnAnswerRemovesOnlyItsLookup)
{
    names->addDoidLookup(5);
    names->addDoidLookup(6);
    EXPECT_TRUE(directory.requests.empty());  // nothing is asked before the batch starts
    names->startDoidLookups();
    ASSERT_EQ(directory.requests.size(), 2u);
    EXPECT_EQ(directory.at(0)->doid, 5u);
    EXPECT_EQ(directory.at(1)->doid, 6u);
    EXPECT_EQ(directory.at(0)->starts, 1);
    EXPECT_EQ(directory.at(1)->starts, 1);
    EXPECT_NE(directory.user, nullptr);

    // Answering the second request first shows that position in the queue does not matter: 6
    // leaves the queue and 5 stays.
    answer(1, u"Bob", 6);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"nameFound Bob 6"}));
    // Only the lookup of 5 is still queued.
    names->startDoidLookups();
    ASSERT_EQ(directory.requests.size(), 3u);
    EXPECT_EQ(directory.at(2)->doid, 5u);
}

TEST_F(BuddyDoidToNameTest, FailedLookupsStayQueuedAndAreLogged)
{
    struct Case
    {
        const char* what;
        bool byName;
        const char16_t* answerName;
        u64 answerDoid;
        std::string call;
        std::u16string line;
    };
    // A doid lookup fails on a null or empty name even though the doid is given; a name lookup
    // fails on doid 0 even though the name is given.
    const Case cases[] = {
        {"no name", false, nullptr, 77, "nameNotFound 77",
         u"::nameAndDoidResponse: No name found for avatar with doid: 77\n"},
        {"empty name", false, u"", 77, "nameNotFound 77",
         u"::nameAndDoidResponse: No name found for avatar with doid: 77\n"},
        {"doid 0", true, u"Carol", 0, "doidNotFound Carol",
         u"::nameAndDoidResponse: No doid found for avatar with name: Carol\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh objects for each case keep request indexes starting at 0 and stop a lookup left
        // queued by one case from joining the next one's batch.
        RecordingDirectory dir;
        RecordingUser u;
        TestLogCapture lines{u"BuddyDoidToName"};
        PixBuddyDoidToName* n = NewBuddyDoidToName();
        n->setDirectory(&dir);
        n->setRunMode(RunModeOperating);
        n->setUser(&u);
        if (c.byName) {
            n->addNameLookup("Carol");
            n->startNameLookups();
        } else {
            n->addDoidLookup(77);
            n->startDoidLookups();
        }
        ASSERT_EQ(dir.requests.size(), 1u);
        dir.user->nameAndDoidResponse(dir.at(0), c.answerName, c.answerDoid);
        EXPECT_EQ(u.calls, std::vector<std::string>{c.call});
        EXPECT_TRUE(lines.has(c.line, 3));
        // Asked again by the next batch of its kind.
        if (c.byName)
            n->startNameLookups();
        else
            n->startDoidLookups();
        ASSERT_EQ(dir.requests.size(), 2u);
        // A request by name leaves doid at its default 0 and a request by doid leaves name empty,
        // so these two checks also prove that the retry is of the same kind.
        EXPECT_EQ(dir.at(1)->doid, c.byName ? 0u : 77u);
        EXPECT_EQ(dir.at(1)->name, c.byName ? u"Carol" : u"");
        n->deleteMe();
    }
}

TEST_F(BuddyDoidToNameTest, ANameLookupFindsTheDoidAndReportsTheDirectorysSpelling)
{
    names->addNameLookup("zo\xC3\xAB");  // "zoë" in UTF-8
    names->startNameLookups();
    ASSERT_EQ(directory.requests.size(), 1u);
    // The directory is asked in UTF-16: the bytes C3 AB give (0x03 << 6) | 0x2B = 0xEB.
    EXPECT_EQ(directory.at(0)->name, u"zo\u00EB");
    answer(0, u"Zo\u00EB", 31);
    // The capital Z comes from the answer, not from the queued text. The space after \xAB also
    // ends the hex escape, which would otherwise take in the digits 31.
    EXPECT_EQ(user.calls, (std::vector<std::string>{"doidFound Zo\xC3\xAB 31"}));
    names->startNameLookups();
    EXPECT_EQ(directory.requests.size(), 1u);  // found: no longer queued
}

TEST_F(BuddyDoidToNameTest, AnOrphanedAnswerIsIgnoredAndTheNewRequestCounts)
{
    names->addDoidLookup(8);
    names->startDoidLookups();
    names->startDoidLookups();  // re-batched while the first is pending
    ASSERT_EQ(directory.requests.size(), 2u);
    // The second start gave 8 a new request, so even a good answer to request 0 is dropped, and 8
    // stays queued for request 1 to resolve.
    answer(0, u"Dan", 8);
    EXPECT_TRUE(user.calls.empty());
    answer(1, u"Dan", 8);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"nameFound Dan 8"}));
    // An answer to a request that was never asked matches nothing.
    FakeRequest stranger;
    directory.user->nameAndDoidResponse(&stranger, u"Eve", 9);
    EXPECT_EQ(user.calls.size(), 1u);
}

TEST_F(BuddyDoidToNameTest, CancelKeepsTheLookupsAndStopForgetsThem)
{
    names->addDoidLookup(1);
    names->addNameLookup("Fay");
    names->startDoidLookups();
    names->startNameLookups();
    // Both requests are dropped but 1 and "Fay" stay queued, which is why the next two starts make
    // requests 2 and 3.
    names->cancelAll();
    EXPECT_EQ(directory.at(0)->cancels, 1);
    EXPECT_EQ(directory.at(1)->cancels, 1);
    answer(0, u"Gus", 1);  // cancelled: ignored
    EXPECT_TRUE(user.calls.empty());
    names->cancelAll();    // nothing pending: nothing cancelled twice
    EXPECT_EQ(directory.at(0)->cancels, 1);

    names->startDoidLookups();
    names->startNameLookups();
    ASSERT_EQ(directory.requests.size(), 4u);
    names->setRunMode(RunModeFrozen);
    EXPECT_EQ(directory.at(2)->cancels, 1);
    EXPECT_EQ(directory.at(3)->cancels, 1);
    // Given again so that the count staying at 4 can only come from empty lists, not from a
    // missing directory.
    names->setDirectory(&directory);
    names->setRunMode(RunModeOperating);
    names->startDoidLookups();
    names->startNameLookups();
    EXPECT_EQ(directory.requests.size(), 4u);  // both lists were emptied
}

TEST_F(BuddyDoidToNameTest, WithoutADirectoryNothingIsAskedAndReinitialisingForgetsIt)
{
    // Going through RunModeReboot drops the directory set in SetUp, so setDirectory has to be
    // called again before lookups are asked. Without one, starting a batch simply makes no
    // request.
    names->setRunMode(RunModeReboot);
    names->setRunMode(RunModeOperating);
    names->addDoidLookup(3);
    names->startDoidLookups();
    EXPECT_TRUE(directory.requests.empty());
}

}  // namespace
