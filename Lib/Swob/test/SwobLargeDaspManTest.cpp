// The large record manager against a loopback HTTP peer (TestSupport/large_dasp_peer.py, files
// and digests made with Python's hashlib) through the real service-request stack: verified files reach
// the user, bad digests and failed fetches retry on the virtual clock with the growing wait, one
// fetch at a time lowest index first, a write announces its time for the copies, and the time
// edprops.
#include "Swob/SwobLargeDaspMan.h"

#include "Daspc/Daspc.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/PoxHttpClientFactory.h"

#include "LargeDaspPeer.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The doid also appears in the file paths, as in /usr/77/public, and is the key of the host entry,
// so changing it means changing those paths.
constexpr u64 kDoid = 77;

// Gives the raw bit pattern of a double, the form in which records carry the time: 1.0 becomes
// 0x3FF0000000000000. Copying the bytes avoids an aliasing cast.
u64 Bits(double t)
{
    u64 b = 0;
    std::memcpy(&b, &t, 8);
    return b;
}

// The root: copies each verified file and releases it.
struct RecordingRoot final : PixSwobLargeDaspManUser
{
    // The size is asked for first, then the bytes are copied, and the release comes last, since
    // the manager's data is not needed after the copy.
    void receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code) override
    {
        std::vector<u8> data(manager->largeDaspSize(code));
        EXPECT_TRUE(manager->copyLargeDasp(code, 0, data.data(), u32(data.size())));
        received.push_back({code, data});
        manager->releaseLargeDasp(code);
    }
    std::vector<std::pair<u32, std::vector<u8>>> received;
};

// The host's entry of the object: keeps what the source of truth sends.
class Entry final : public StubDiraAdmin, public PiDobDaspSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        // Keeps a copy of the bytes, because the buffer is deleted here before the call returns.
        std::vector<u8> b(buffer->length());
        buffer->copyData(0, b.data(), u32(b.size()));
        sent.push_back(b);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // One object plays both roles, so records that the manager sends through the admin end up in
    // sent.
    PiDobDaspSink* daspSink() override { return this; }
    void wakeUp(bool, bool) override { ++wakes; }
    std::vector<std::vector<u8>> sent;
    int wakes = 0;
};

// Joins the HTTP stack, the peer, the environment and the managers. Both the event queue and the
// cluster clock come from vq, so a test moves retry waits and write times by advancing it.
class SwobLargeDaspManTest : public HttpStackFixture
{
protected:
    void TearDown() override
    {
        // Managers are released while the environment and the peer they use still exist; the base
        // class closes its stack last.
        for (PixSwobLargeDaspMan* m : managers)
            m->subthob()->releaseSubthob();
        // The environment stays null if a test never got past starting the peer.
        if (env != nullptr)
            env->deleteMe();
        peer.reset();
        HttpStackFixture::TearDown();
    }

    // Starts the peer with its files ("path=time:hex[:bad|:short]") and the environment.
    void StartPeer(const std::vector<std::string>& files)
    {
        peer = std::make_unique<LargeDaspPeer>();
        // The callback keeps the stack polled while the peer starts. A failed assertion here
        // leaves StartPeer before the environment is made.
        ASSERT_TRUE(peer->start(stack, vq.queue(), files, {kDoid}, [this] { stack->poll(0.005); }));
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        SetAvManClientFactory(e, peer->clients);
        e->setVariable(EventQueueEnvName, vq.queue());
        SetClusterTimeClock(e, &vq.clock);
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        hostMan.admins[kDoid] = &entry;
    }

    // In these tests type 1 writes files and sends their times, and type 2 is a copy that is told
    // times and fetches. The prefix fills the high byte of the number in the path: 128 * 256 is
    // 32768, hence largedasp32768-3, and 143 gives 36608.
    PixSwobLargeDaspMan* Manager(u32 type, u32 prefix = 128)
    {
        PixSwobLargeDaspMan* m = NewSwobLargeDaspMan();
        // Registered for release straight away, so TearDown also handles it if the test stops
        // early.
        managers.push_back(m);
        m->setSwobLargeDaspManUser(&root);
        m->setDaspCodePrefix(prefix);
        PixSubthob* s = m->subthob();
        s->setEnvironment(env->environment());
        s->setDoid(kDoid);
        s->setDiraType(type);
        // Set last, after the user, prefix, environment, doid and type that an operating manager
        // works with.
        s->setRunMode(RunModeOperating);
        return m;
    }

    std::vector<std::string> Requests() { return peer->requests(); }
    size_t Gets(const std::string& path) { return peer->gets(path); }
    // Polls until the peer has seen n requests and the manager has nothing in flight.
    bool Settle(PixSwobLargeDaspMan* m, size_t requests)
    {
        return pollUntil([&] { return Requests().size() >= requests && m->subthob()->step() == 0; }) ||
               pollUntil([&] { return Requests().size() >= requests; });
    }
    // Plays the arrival of a time record, handed straight to the manager without passing through
    // the entry.
    void Announce(PixSwobLargeDaspMan* m, u32 code, double time)
    {
        SwobLargeDaspManDasp r{};
        r.code = code;
        r.largeDaspTime = Bits(time);
        m->receiveDasp(r);
    }

    std::unique_ptr<LargeDaspPeer> peer;
    PoxHashingEnvironment* env = nullptr;
    StubDiraMan hostMan;
    Entry entry;
    RecordingRoot root;
    std::vector<PixSwobLargeDaspMan*> managers;
};

TEST_F(SwobLargeDaspManTest, VerifiedFilesReachTheUserAnEmptyOneToo)
{
    StartPeer({"/usr/77/public/largedasp32768-3=1.5:", "/usr/77/public/largedasp32768-4=2.25:0102ff"});
    PixSwobLargeDaspMan* m = Manager(2);
    Announce(m, 3, 1.5);
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 1; }));
    // The empty file still counts as received: the root gets its code with no bytes.
    EXPECT_EQ(root.received[0].first, 3u);
    EXPECT_TRUE(root.received[0].second.empty());
    Announce(m, 4, 2.25);
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 2; }));
    EXPECT_EQ(root.received[1].first, 4u);
    EXPECT_EQ(root.received[1].second, (std::vector<u8>{1, 2, 0xff}));
    // The same time again fetches nothing.
    Announce(m, 4, 2.25);
    // Gives an unwanted second fetch the chance to reach the peer before the count is checked.
    pollFor(0.2);
    EXPECT_EQ(Gets("/usr/77/public/largedasp32768-4"), 1u);
    EXPECT_EQ(m->subthob()->step(), 0);
}

// A file whose digest does not match, or shorter than its header.
class SwobLargeDaspManMismatch : public SwobLargeDaspManTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SwobLargeDaspManMismatch, IsFetchedAgainFifteenSecondsLater)
{
    TestLogCapture log;
    StartPeer({std::string("/usr/77/public/largedasp32768-3=1.5:abcd:") + GetParam()});
    PixSwobLargeDaspMan* m = Manager(2);
    Announce(m, 3, 1.5);
    ASSERT_TRUE(pollUntil([&] { return log.contains(std::string("digest mismatch")); }));
    EXPECT_TRUE(log.contains(std::string("77 SSSwobLargeDaspMan (index 0) digest mismatch")));
    EXPECT_TRUE(root.received.empty());
    EXPECT_EQ(m->subthob()->step(), 1);  // the retry is outstanding
    // Stops just short of the 15 second wait; the further 0.2 brings the total to 15.1 and lets
    // the retry go.
    vq.advance(14.9);
    pollFor(0.1);
    EXPECT_EQ(Gets("/usr/77/public/largedasp32768-3"), 1u);
    vq.advance(0.2);
    ASSERT_TRUE(pollUntil([&] { return Gets("/usr/77/public/largedasp32768-3") == 2; }));
    // The second file is just as unusable, so the user must still have received nothing.
    EXPECT_TRUE(root.received.empty());
}

// The value becomes the last part of the peer's file description, as in "=1.5:abcd:bad".
INSTANTIATE_TEST_SUITE_P(Files, SwobLargeDaspManMismatch, ::testing::Values("bad", "short"));

TEST_F(SwobLargeDaspManTest, FailedFetchesBackOff)
{
    TestLogCapture log;
    // The peer has no files, so each fetch fails.
    StartPeer({});
    PixSwobLargeDaspMan* m = Manager(2);
    const std::string path = "/usr/77/public/largedasp32768-3";
    Announce(m, 3, 1.5);
    ASSERT_TRUE(pollUntil([&] { return log.contains(std::string("error reading file")); }));
    EXPECT_TRUE(log.contains(std::string("77 SSSwobLargeDaspMan error reading file ") + path));
    // Waits of 15, 19.5 and 25.35 seconds.
    const double waits[] = {15.0, 19.5, 25.35};
    // The wait grows by a factor of 1.3: 15 * 1.3 is 19.5, and 19.5 * 1.3 is 25.35. Each pass
    // probes both sides of one wait. The first advances 14.95 and still sees one request, then 0.1
    // more and sees the second.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        vq.advance(waits[i] - 0.05);
        pollFor(0.1);
        EXPECT_EQ(Gets(path), i + 1);
        vq.advance(0.1);
        ASSERT_TRUE(pollUntil([&] { return Gets(path) == i + 2; }));
        // Waits until this failure has been logged before the next pass advances the clock.
        // Otherwise the advance could come before the next retry is scheduled, and the following
        // wait would be measured from the wrong time.
        ASSERT_TRUE(pollUntil([&] { return m->subthob()->step() == 1 && log.count(u"error reading file") == int(i) + 2; }));
    }
}

TEST_F(SwobLargeDaspManTest, OneFetchAtATimeLowestIndexFirst)
{
    StartPeer({"/usr/77/public/largedasp32768-5=1:05", "/usr/77/public/largedasp32768-4=1:04",
               "/usr/77/public/largedasp32768-6=1:06"});
    PixSwobLargeDaspMan* m = Manager(2);
    // Nothing is in flight yet, so code 5 goes out at once although it is not the lowest. Codes 6
    // and 4 then have to wait, and 4 goes first when 5 is done.
    Announce(m, 5, 1.0);
    Announce(m, 6, 1.0);
    Announce(m, 4, 1.0);
    Announce(m, 5, 1.0);  // already being reloaded
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 3; }));
    std::vector<std::string> gets;
    for (const std::string& l : Requests())
        gets.push_back(l);
    EXPECT_EQ(gets, (std::vector<std::string>{"GET /usr/77/public/largedasp32768-5",
                                              "GET /usr/77/public/largedasp32768-4",
                                              "GET /usr/77/public/largedasp32768-6"}));
    // The second file received is that of code 4, whose content is the single byte 04.
    EXPECT_EQ(root.received[1].second, (std::vector<u8>{4}));
}

TEST_F(SwobLargeDaspManTest, AWriteAnnouncesItsTimeAndTheCopiesLearnIt)
{
    StartPeer({});
    PixSwobLargeDaspMan* sob = Manager(1);
    // Moves the clock first, then reads it, so the write is expected to carry this exact time and
    // not the starting one.
    vq.advance(234.5);
    const double writeTime = vq.clock.time();
    const u8 data[] = {9, 8, 7, 6, 5};
    sob->writeLargeDasp(7, data, sizeof data);
    ASSERT_TRUE(pollUntil([&] { return !Requests().empty() && sob->subthob()->step() == 0 && !entry.sent.empty(); }));
    // 29 bytes are the 24 byte header, eight for the time and sixteen for the digest, plus the
    // five data bytes.
    EXPECT_EQ(Requests()[0], "PUT /usr/77/public/largedasp32768-7 29 verified");
    // The record: the code (128 << 8) + 7 in two bytes, then the time's bits big-endian.
    ASSERT_EQ(entry.sent.size(), 1u);
    std::vector<u8> expected = {0x80, 0x07};
    // Shifts from 56 down to 0, which puts the highest byte first.
    for (int i = 7; i >= 0; --i)
        expected.push_back(u8(Bits(writeTime) >> (8 * i)));
    EXPECT_EQ(entry.sent[0], expected);
    EXPECT_GE(entry.wakes, 1);
    // The written file is already loaded: no fetch by the writer.
    EXPECT_EQ(Gets("/usr/77/public/largedasp32768-7"), 0u);
    // A copy told the time fetches the written file.
    PixSwobLargeDaspMan* copy = Manager(2);
    SwobLargeDaspManDasp r{};
    unsigned used = 0;
    // Skips the leading 0x80, the prefix byte, because the manager's own record starts at the code
    // 7.
    ASSERT_EQ(SwobLargeDaspManDaspDemarshal(entry.sent[0].data() + 1, u32(entry.sent[0].size() - 1), &r, &used), Ok);
    copy->receiveDasp(r);
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 1; }));
    EXPECT_EQ(root.received[0].first, 7u);
    EXPECT_EQ(root.received[0].second, std::vector<u8>(data, data + sizeof data));
}

TEST_F(SwobLargeDaspManTest, TimeEdprops)
{
    StartPeer({"/usr/77/public/largedasp36608-5=3:aa"});
    PixSwobLargeDaspMan* sob = Manager(1, 143);
    PixEditableObject* e = sob->editableObject();
    // One edprop for each time, with indices 0 to 15.
    ASSERT_EQ(e->numEdprops(), 16u);
    EXPECT_EQ(std::u16string(e->edpropTypeDescs()[3].editableId), u"largeDaspTime3");
    EXPECT_EQ(std::u16string(e->edpropTypeDescs()[15].name), u"Time I think my large dasp file was updated.15");
    EXPECT_EQ(std::u16string(e->edpropTypeDescs()[0].category), u"SwobLargeDaspMan");
    // The time travels as its 64 bit pattern in the doid field of the value, which is why Bits is
    // used below.
    EXPECT_EQ(e->edpropTypeDescs()[0].type, EdpropTypeDoid);
    EXPECT_EQ(std::u16string(e->name()), u"SwobLargeDaspMan");
    EXPECT_EQ(e->numChildren(), 0u);

    EdpropValue v;
    v.type = EdpropTypeDoid;
    v.doid = 0;
    // 0 on a fresh manager: accepted, nothing changes.
    EXPECT_EQ(e->setEdpropValue(3, v), EdpropSetResultOk);
    EXPECT_EQ(sob->subthob()->step(), 0);
    EXPECT_TRUE(entry.sent.empty());
    // Another value: sent, and fetched (the loaded time differs).
    v.doid = Bits(3.0);
    // Codes start at 3, so edprop 2 stands for code 5: the record sent holds 143 and then 5, and
    // the path ends in -5.
    EXPECT_EQ(e->setEdpropValue(2, v), EdpropSetResultOk);
    // The manager is stepped once before the sent record is looked for.
    sob->subthob()->step();
    ASSERT_EQ(entry.sent.size(), 1u);
    EXPECT_EQ(entry.sent[0][0], 143);
    EXPECT_EQ(entry.sent[0][1], 5);
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 1; }));
    EXPECT_EQ(Gets("/usr/77/public/largedasp36608-5"), 1u);
    EdpropValue read;
    ASSERT_TRUE(e->getEdpropValue(2, &read));
    EXPECT_EQ(read.doid, Bits(3.0));
    // Outside the table or of another type: refused.
    EXPECT_EQ(e->setEdpropValue(16, v), EdpropSetResultUnusableValue);
    v.type = EdpropTypeIntegerRange;
    EXPECT_EQ(e->setEdpropValue(4, v), EdpropSetResultUnusableValue);
}

}  // namespace

namespace {

// A time received before the manager operates is logged and acted on at the next step.
TEST_F(SwobLargeDaspManTest, ATimeReceivedBeforeOperatingWaitsForTheNextStep)
{
    TestLogCapture log;
    StartPeer({"/usr/77/public/largedasp32768-3=4:0a0b"});
    // Built by hand because Manager returns one that is already operating, and here the time has
    // to arrive before that.
    PixSwobLargeDaspMan* m = NewSwobLargeDaspMan();
    managers.push_back(m);
    m->setSwobLargeDaspManUser(&root);
    m->setDaspCodePrefix(128);
    m->subthob()->setEnvironment(env->environment());
    m->subthob()->setDoid(kDoid);
    m->subthob()->setDiraType(2);
    Announce(m, 3, 4.0);
    EXPECT_TRUE(log.contains(
        std::string("SwobLargeDaspMan::receiveDasp got dasp when object was not RunModeOperating doid 77"), 3));
    m->subthob()->setRunMode(RunModeOperating);
    pollFor(0.1);
    // Entering the operating mode has not fetched anything yet; the step below starts the work.
    EXPECT_TRUE(Requests().empty());
    m->subthob()->step();
    ASSERT_TRUE(pollUntil([&] { return root.received.size() == 1; }));
    EXPECT_EQ(root.received[0].second, (std::vector<u8>{10, 11}));
}

}  // namespace
