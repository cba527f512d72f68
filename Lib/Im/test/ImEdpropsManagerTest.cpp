// The edprops store against a fake "ImSupport" service on a virtual event queue.
#include "Im/ImEdpropsManager.h"

#include "LocalServices.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One listener call flattened into a record. Calls that carry no element or no message leave null
// or an empty string there. The element is kept as a bare pointer, not owned or copied, so that a
// test can check it is the very object in the cache.
struct Heard
{
    std::string what;
    u64 avatar;
    PoXmlElement* edprops;
    std::string message;
};

// Puts all three callbacks into one list in arrival order, so a test can assert the total number
// of notifications as well as their kind. An unexpected call of another kind therefore also breaks
// a size check.
class RecordingListener final : public PiImEdpropsListener
{
public:
    void onEdpropsLoadComplete(u64 avatar, PoXmlElement* edprops) override
    {
        heard.push_back({"loaded", avatar, edprops, ""});
    }
    void onEdpropsLoadFailed(u64 avatar, const WChar* message) override
    {
        heard.push_back({"failed", avatar, nullptr, NarrowText(message)});
    }
    void onEdpropsChanged(u64 avatar, PoXmlElement* edprops) override
    {
        heard.push_back({"changed", avatar, edprops, ""});
    }
    std::vector<Heard> heard;
};

const char16_t kServerEdprops[] =
    u"<A><edprops>"
    u"<WAVP><WA>/hair</WA><WAT>EdpropTypeString</WAT><WV>red</WV></WAVP>"
    u"<WAVP><WA>/angle</WA><WAT>EdpropTypeFloatRange</WAT><WV>12.5</WV></WAVP>"
    u"<WAVP><WA>posOrDel</WA><WAT>EdpropTypePosOrDel</WAT><WV>1 2 3</WV></WAVP>"
    u"</edprops></A>";

// The "WAVP" child with the path, or null.
const PoXmlElement* Edprop(const PoXmlElement* edprops, const char16_t* path)
{
    for (const PoXmlElement* c = edprops->firstChild(); c != nullptr; c = c->nextSibling()) {
        const WChar* wa = c->searchTreeForStringValue(u"WA", 1);
        // A child without a "WA" value is passed over, because a string cannot be built from null.
        // The first match wins.
        if (wa != nullptr && std::u16string(wa) == path)
            return c;
    }
    return nullptr;
}

std::string Text(const PoXmlElement* wavp, const char16_t* tag)
{
    return wavp != nullptr ? NarrowText(wavp->searchTreeForStringValue(tag, 1)) : "<none>";
}

class ImEdpropsManagerTest : public ::testing::Test
{
protected:
    // The service is registered and the manager gets its factory, scheduler and queue before it
    // goes operating. The listener is added last and takes id 1, which the id test counts on.
    void SetUp() override
    {
        local.serve(&imSupport);
        manager = NewImEdpropsManager();
        manager->setAvManClientFactory(local.factory);
        manager->setFiberScheduler(local.fibers);
        manager->setEventQueue(local.vq.queue());
        manager->setRunMode(RunModeOperating);
        faces = manager->imEdpropsManager();
        faces->addListener(&listener);
    }
    // Deletes the manager while the queue, service and listener it uses are still alive, since
    // those members are destroyed only later. The log is scanned afterwards, so lines written
    // during the deletion are checked too, and this holds for every test of the fixture.
    void TearDown() override
    {
        if (manager != nullptr)
            manager->deleteMe();
        for (const TestLogCapture::Line& line : log.lines) {
            const std::string text = NarrowText(line.message.c_str());
            EXPECT_EQ(text.find("password"), std::string::npos) << text;
        }
    }

    TestLogCapture log{u"ImEdprops"};
    LocalServices local;
    FakeAvManService imSupport{u"ImSupport"};
    PoImEdpropsManager* manager = nullptr;
    PiImEdpropsManager* faces = nullptr;
    RecordingListener listener;
};

TEST_F(ImEdpropsManagerTest, ListenerIdsCountUpAndAreNeverReused)
{
    RecordingListener other;
    // The fixture's listener took 1.
    EXPECT_EQ(faces->addListener(&other), 2);
    // The same object may be registered twice, and each registration has its own id.
    EXPECT_EQ(faces->addListener(&other), 3);
    EXPECT_TRUE(faces->removeListener(2));
    EXPECT_FALSE(faces->removeListener(2));
    EXPECT_FALSE(faces->removeListener(99));
    // Id 2 is free again by now, yet the next one is 4: ids follow a running count, not the lowest
    // gap.
    EXPECT_EQ(faces->addListener(&other), 4);
}

TEST_F(ImEdpropsManagerTest, AFetchedElementIsCachedFacingTheSameWayWithoutAPosition)
{
    imSupport.answer = kServerEdprops;
    faces->loadConversationEdprops(7, 9);
    local.settle();
    ASSERT_EQ(imSupport.calls.size(), 1u);
    EXPECT_EQ(NarrowText(imSupport.calls[0].command.c_str()), "GetChatPartnerEdprops");
    EXPECT_EQ(NarrowText(imSupport.calls[0].query.c_str()), "partnerdoid=7&conversationid=9");
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].what, "loaded");
    EXPECT_EQ(listener.heard[0].avatar, 7u);
    PoXmlElement* cached = faces->cachedEdprops(7);
    ASSERT_NE(cached, nullptr);
    // Listeners are handed the cached object itself, not a copy.
    EXPECT_EQ(listener.heard[0].edprops, cached);
    EXPECT_EQ(Text(Edprop(cached, u"/angle"), u"WV"), "-180.00000");
    EXPECT_EQ(Text(Edprop(cached, u"/angle"), u"WAT"), "EdpropTypeFloatRange");
    EXPECT_EQ(Edprop(cached, u"posOrDel"), nullptr);
    EXPECT_EQ(Text(Edprop(cached, u"/hair"), u"WV"), "red");
    EXPECT_EQ(faces->cachedEdprops(8), nullptr);

    // A second fetch of the same avatar asks again and fills the same element.
    faces->loadConversationEdprops(7, 10);
    local.settle();
    // A cached element does not suppress the request. The refill keeps the object's address, so
    // pointers handed out earlier still refer to the current content.
    EXPECT_EQ(imSupport.calls.size(), 2u);
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[1].edprops, cached);
    EXPECT_EQ(faces->cachedEdprops(7), cached);
}

TEST_F(ImEdpropsManagerTest, AnAnswerWithoutEdpropsFailsAtOnce)
{
    imSupport.answer = u"<A><Other>1</Other></A>";
    faces->loadConversationEdprops(7, 9);
    local.settle();
    // The retry delays of a failing fetch add up to 1+4+9+16+25+36 = 91 seconds, so 100 would
    // reveal any retry.
    local.vq.advance(100.0);
    EXPECT_EQ(imSupport.calls.size(), 1u);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].what, "failed");
    EXPECT_EQ(listener.heard[0].message, "Response from server did not contain any edprops!");
}

TEST_F(ImEdpropsManagerTest, AFailingFetchIsRetriedSixTimesThenReportedOnce)
{
    imSupport.errorText = u"down";
    faces->loadConversationEdprops(7, 9);
    local.settle();
    ASSERT_EQ(imSupport.calls.size(), 1u);
    size_t expected = 1;
    // The wait before retry n is n squared seconds. Each round stops 0.01 short of the due time to
    // show nothing has happened, then crosses it: the count goes from 1 to 2 after the first
    // second and ends at 7, the first call plus six retries.
    for (int delay : {1, 4, 9, 16, 25, 36}) {
        local.vq.advance(delay - 0.01);
        EXPECT_EQ(imSupport.calls.size(), expected) << delay;
        EXPECT_TRUE(listener.heard.empty());
        local.vq.advance(0.01);
        EXPECT_EQ(imSupport.calls.size(), ++expected) << delay;
    }
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].what, "failed");
    EXPECT_NE(listener.heard[0].message.find("down"), std::string::npos) << listener.heard[0].message;
    local.vq.advance(100.0);
    EXPECT_EQ(imSupport.calls.size(), 7u);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ImEdpropsManagerTest, LeavingOperatingCancelsAScheduledRetry)
{
    imSupport.errorText = u"down";
    faces->loadConversationEdprops(7, 9);
    // Lets the first failure arrive, which puts the retry on the queue; leaving operating must
    // then empty that queue at once.
    local.settle();
    manager->setRunMode(RunModeFrozen);
    EXPECT_TRUE(local.vq.queue()->isEmpty());
    local.vq.advance(100.0);
    EXPECT_EQ(imSupport.calls.size(), 1u);
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(ImEdpropsManagerTest, DestroyingTheManagerCancelsPendingFetches)
{
    // One fetch waits for its retry, another for its answer.
    imSupport.errorText = u"down";
    faces->loadConversationEdprops(7, 9);
    local.settle();
    imSupport.errorText.clear();
    // Set only after the first fetch has failed, so just the second one is left hanging at the
    // service.
    imSupport.hold = true;
    faces->loadConversationEdprops(8, 9);
    local.settle();
    ASSERT_EQ(imSupport.held.size(), 1u);
    manager->deleteMe();
    // Keeps TearDown from deleting the manager a second time.
    manager = nullptr;
    EXPECT_TRUE(local.vq.queue()->isEmpty());
    // Only the held fetch is cancelled at the service; the other was merely an event on the queue.
    EXPECT_EQ(imSupport.cancels, 1);
    // An answer that comes after the cancellation must reach no listener.
    imSupport.answerHeld();
    local.vq.advance(100.0);
    EXPECT_EQ(imSupport.calls.size(), 2u);
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(ImEdpropsManagerTest, UpdatesKeepTheCachedObjectAndOnlyASaveTellsTheListeners)
{
    PoXmlElement* source = NewXmlElement(nullptr, u"edprops", u"");
    PoXmlElement* hair = NewXmlElement(source, u"WAVP", u"");
    NewXmlElement(hair, u"WA", u"/hair");
    NewXmlElement(hair, u"WAT", u"EdpropTypeString");
    NewXmlElement(hair, u"WV", u"black");
    // With false the update stays local: the cache is filled, but no request is sent and no
    // listener is told.
    faces->updateEdprops(5, source, false);
    PoXmlElement* cached = faces->cachedEdprops(5);
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, source);
    EXPECT_EQ(Text(Edprop(cached, u"/hair"), u"WV"), "black");
    // The source has no "/angle", so the cached copy gains one with the fixed value.
    EXPECT_EQ(Text(Edprop(cached, u"/angle"), u"WV"), "-180.00000");
    local.settle();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(imSupport.calls.empty());

    // Saved: the same object with the new content, then the listeners hear of it.
    hair->searchTreeForXmlElement(u"WV", 1)->setStringValue(u"grey");
    imSupport.answer = u"<A><Result>1</Result></A>";
    faces->updateEdprops(5, source, true);
    // Checked before settling: the cache takes the new content without waiting for the service's
    // answer.
    EXPECT_EQ(faces->cachedEdprops(5), cached);
    EXPECT_EQ(Text(Edprop(cached, u"/hair"), u"WV"), "grey");
    local.settle();
    ASSERT_EQ(imSupport.calls.size(), 1u);
    EXPECT_EQ(NarrowText(imSupport.calls[0].command.c_str()), "SaveEdprops");
    const std::string query = NarrowText(imSupport.calls[0].query.c_str());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(query.rfind("doid=5&edprops=", 0), 0u) << query;
    EXPECT_NE(query.find("grey"), std::string::npos) << query;
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].what, "changed");
    EXPECT_EQ(listener.heard[0].edprops, cached);

    // A refused save is logged; the cache keeps the new content and nobody is told.
    imSupport.answer = u"<A><Result>0</Result></A>";
    faces->updateEdprops(5, source, true);
    local.settle();
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(log.contains(u"EdpropsSaver::onRequestError: code", 3));
    EXPECT_TRUE(log.contains(u"ImSupportService returned error", 3));
    source->deleteMe();
}

TEST_F(ImEdpropsManagerTest, WithoutAServiceClientAFetchFailsAtOnce)
{
    manager->setAvManClientFactory(nullptr);
    faces->loadConversationEdprops(7, 9);
    // There is no settling before this check: the failure is reported inside the load call itself,
    // so a listener must be ready to hear before that call returns.
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].what, "failed");
    EXPECT_EQ(listener.heard[0].message, "no service client");
    const PoXmlElement* empty = NewXmlElement(nullptr, u"edprops", u"");
    faces->updateEdprops(7, empty, true);
    local.settle();
    // A save without a client is only logged; the single entry is still the one from the fetch.
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(log.contains(u"no service client", 3));
    const_cast<PoXmlElement*>(empty)->deleteMe();
}

}  // namespace
