// The cache-revision manager against a caching file system over a temporary folder, with service
// answers from request doubles.
#include "CacheRevision/CacheRevisionMan.h"
#include "CacheRevision/CacheRevisionSerial.h"

#include "AvManClient/MockAvManClient.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "RemoteTfs/PoxCachingTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string Wide(const std::string& text)
{
    // Copies each byte to one UTF-16 unit without decoding, which is right for the ASCII paths and
    // names used in these tests.
    return std::u16string(text.begin(), text.end());
}

// Each new request answers the next prepared XML answer; the queries asked are kept.
class AnswerFactory final : public PoxAvManClientFactory
{
public:
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setDefaultAuthDoid(u64) override {}
    u64 defaultAuthDoid() override { return 0; }
    void setEventQueue(PiEventQueue*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setCounters(PixCounters*) override {}
    void setDobHomeService(PixDobHomeService*) override {}
    void setAvMan(PoxAvMan*) override {}
    void setNullHostAddrIsLocal(bool) override {}
    PixAvManClient* newAvManClient(const char*, int) override
    {
        // A request made once the prepared answers have run out gets a null answer.
        // FailedRequestIsRetriedEveryFiveSeconds prepares none and reports each failure by hand.
        PoXmlElement* answer = nullptr;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        // Clients are kept until the fixture goes, so the size of this list counts the requests
        // made and serialAsked can still read an old query. Holding them by pointer keeps the
        // returned address good when the vector grows.
        clients.push_back(std::make_unique<MockAvManClient>(answer));
        return clients.back().get();
    }
    void setProfEventListener(PixProfEventListener*) override {}
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink*) override {}
    void deleteMe() override {}

    std::string serialAsked(size_t n)
    {
        // at() throws when the n-th request was never made. A request without a serial gives "",
        // which a test can tell from an asked "0".
        const WChar* v = clients.at(n)->httpQuery()->value(u"serial");
        return v ? std::string(v, v + std::char_traits<char16_t>::length(v)) : "";
    }

    // TearDown deletes the answers still in this list; one handed to a client has already been
    // taken out of it.
    std::vector<PoXmlElement*> answers;
    std::vector<std::unique_ptr<MockAvManClient>> clients;
};

// Builds the shape the manager reads: one path element for each entry, empty entries included, and
// then the serial. Answer({"/a"}, 3) holds a path "/a" followed by a serial "3".
PoXmlElement* Answer(const std::vector<std::string>& paths, u64 serial)
{
    PoXmlElement* root = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"Answer");
    for (const std::string& p : paths)
        NewXmlElement(root, u"path", u"%s", Wide(p).c_str());
    NewXmlElement(root, u"serial", u"%llu", static_cast<unsigned long long>(serial));
    return root;
}

class CacheRevisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders, and remove_all clears what an earlier run with the same id may have
        // left.
        top = std::filesystem::temp_directory_path() /
              ("cacherev-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(top);
        std::filesystem::create_directories(top / "cache/a");
        std::filesystem::create_directories(top / "serial");
        std::ofstream(top / "cache/a/one.txt") << "1";
        std::ofstream(top / "cache/a/two.txt") << "2";
        std::ofstream(top / "cache/a/keep.txt") << "3";
        cacheLocal = NewWin32AsyncLocalTfs();
        cacheLocal->tfsFileSystem()->setEventQueue(vq.queue());
        cacheLocal->tfsFileSystem()->setRoot(Wide((top / "cache").string()).c_str());
        // The serial file lives under a root of its own beside the cache, so invalidating paths of
        // the cache cannot reach it.
        serialLocal = NewWin32AsyncLocalTfs();
        serialLocal->tfsFileSystem()->setEventQueue(vq.queue());
        serialLocal->tfsFileSystem()->setRoot(Wide((top / "serial").string()).c_str());
        cache = NewCachingTfsFileSystem();
        cache->setLocalFileSystem(cacheLocal->tfsFileSystem());
        cache->tfsFileSystem()->setEventQueue(vq.queue());
        man = NewCacheRevisionMan();
        man->setAvManClientFactory(&clients);
        man->setCachingFileSystem(cache->cacheControl(), u"http://h");
        man->setSerialFileSystem(serialLocal->tfsFileSystem());
        man->setEventQueue(vq.queue());
    }
    void TearDown() override
    {
        // The manager goes first because it was given the cache and the serial file system, and
        // the cache goes before the local file system it works on.
        man->deleteMe();
        cache->deleteMe();
        cacheLocal->deleteMe();
        serialLocal->deleteMe();
        for (PoXmlElement* e : clients.answers)
            e->deleteMe();
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }
    // Runs the queue (the file systems answer from worker threads) until done, at most 5 s.
    bool settle(const std::function<bool()>& done)
    {
        // 2500 rounds with a sleep of 2 ms make up the 5 s. The sleep is real time, since worker
        // threads do not follow the virtual clock.
        for (int i = 0; i < 2500; ++i) {
            vq.scheduler->runDueEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more, for a condition that came true during the last sleep.
        return done();
    }
    std::string serialFile()
    {
        // A missing file reads as an empty string, so settle can poll before the manager has
        // written anything. Binary mode keeps the line end exactly as stored.
        std::ifstream in(top / "serial/serial.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path top;
    VirtualQueue vq;
    AnswerFactory clients;
    PoxWin32AsyncLocalTfs* cacheLocal = nullptr;
    PoxWin32AsyncLocalTfs* serialLocal = nullptr;
    PoxCachingTfsFileSystem* cache = nullptr;
    PoxCacheRevisionMan* man = nullptr;
};

TEST_F(CacheRevisionTest, WithoutASerialFileAsksFromZeroInvalidatesAndStoresTheSerial)
{
    clients.answers.push_back(Answer({"/a/one.txt", "", "/a/two.txt"}, 17));
    man->start();
    // The checks on the cache files follow as soon as the serial is on disk, so the test also
    // expects the paths to be invalidated before the serial is stored. The empty path among the
    // answers must not stop the one after it.
    ASSERT_TRUE(settle([&] { return serialFile() == "17\n"; })) << serialFile();
    ASSERT_EQ(clients.clients.size(), 1u);
    EXPECT_EQ(clients.serialAsked(0), "0");
    EXPECT_FALSE(std::filesystem::exists(top / "cache/a/one.txt"));
    EXPECT_FALSE(std::filesystem::exists(top / "cache/a/two.txt"));
    EXPECT_TRUE(std::filesystem::exists(top / "cache/a/keep.txt"));
    EXPECT_EQ(man->serial(), 17u);
}

TEST_F(CacheRevisionTest, StoredSerialIsAskedFor)
{
    // The stored text is hexadecimal, 0x10, and is asked for as decimal 16; the new serial is
    // written back in decimal.
    std::ofstream(top / "serial/serial.txt") << "0x10\n";
    clients.answers.push_back(Answer({}, 20));
    man->start();
    ASSERT_TRUE(settle([&] { return serialFile() == "20\n"; }));
    EXPECT_EQ(clients.serialAsked(0), "16");
}

TEST_F(CacheRevisionTest, DisabledInvalidationTouchesNothing)
{
    std::ofstream(top / "serial/serial.txt") << "5\n";
    man->disableInvalidate();
    clients.answers.push_back(Answer({"/a/one.txt"}, 9));
    man->start();
    // Waits for the serial in memory, because with invalidation disabled the file keeps its old
    // "5" and would never signal the end.
    ASSERT_TRUE(settle([&] { return man->serial() == 9; }));
    EXPECT_TRUE(std::filesystem::exists(top / "cache/a/one.txt"));
    EXPECT_EQ(serialFile(), "5\n");
}

TEST_F(CacheRevisionTest, ALocalServerDoesNotInvalidate)
{
    TestLogCapture log(u"Client");
    ConfigureCacheRevisionManForRole(man, true);
    EXPECT_FALSE(log.contains(u"local server"));
    ConfigureCacheRevisionManForRole(man, false);
    EXPECT_TRUE(log.has(u"It seems that this is a local server, not a uhost. Setting disable invalidate to true for "
                        u"cacheRevisionMan.\n"));
    std::ofstream(top / "serial/serial.txt") << "5\n";
    clients.answers.push_back(Answer({"/a/one.txt"}, 9));
    man->start();
    ASSERT_TRUE(settle([&] { return man->serial() == 9; }));
    EXPECT_TRUE(std::filesystem::exists(top / "cache/a/one.txt"));
    EXPECT_EQ(serialFile(), "5\n");
}

TEST_F(CacheRevisionTest, PathsOutsideTheCacheRootAreRefused)
{
    std::filesystem::create_directories(top / "cache/other");
    std::ofstream(top / "cache/other/x") << "x";
    // The first path climbs with "..", the second lacks the leading slash and the third holds a
    // backslash. Only the last is acted on, yet the serial 3 is stored all the same.
    clients.answers.push_back(Answer({"/../other/x", "a/one.txt", "/a/..\\x", "/a/two.txt"}, 3));
    man->start();
    ASSERT_TRUE(settle([&] { return serialFile() == "3\n"; }));
    EXPECT_TRUE(std::filesystem::exists(top / "cache/other/x"));
    EXPECT_TRUE(std::filesystem::exists(top / "cache/a/one.txt"));
    EXPECT_FALSE(std::filesystem::exists(top / "cache/a/two.txt"));
}

TEST_F(CacheRevisionTest, FailedRequestIsRetriedEveryFiveSeconds)
{
    man->start();
    ASSERT_TRUE(settle([&] { return clients.clients.size() == 1; }));
    // The cast reaches the face on which the manager hears of failed requests, so the test can
    // report an error itself.
    auto* xmlUser = dynamic_cast<PixAvManClientXmlUser*>(man);
    ASSERT_NE(xmlUser, nullptr);
    xmlUser->onAvManClientXmlUserError(nullptr, u"no service");
    // 4.9 s after the failure nothing may be asked; 0.2 s more makes 5.1 s and the second request
    // is out. The next failure starts a new wait of five seconds.
    vq.advance(4.9);
    EXPECT_EQ(clients.clients.size(), 1u);
    vq.advance(0.2);
    EXPECT_EQ(clients.clients.size(), 2u);
    xmlUser->onAvManClientXmlUserError(nullptr, u"no service");
    vq.advance(5.1);
    EXPECT_EQ(clients.clients.size(), 3u);
}

TEST(CacheRevisionSerial, ReadsTheNumberByItsPrefix)
{
    struct Case
    {
        std::string text;
        bool ok;
        u64 value;
    };
    // 0x1f is 31, and 017 is octal, 1 * 8 + 7 = 15, which is why 08 is refused. The last text is
    // 2^64, one more than a u64 can hold.
    const Case cases[] = {
        {"17\n", true, 17},    {"0\n", true, 0},   {"0x1f\n", true, 31}, {"017\n", true, 15},
        {" 42 \r\n", true, 42}, {"", false, 0},    {"\n", false, 0},     {"12a\n", false, 0},
        {"08\n", false, 0},    {"-1\n", false, 0}, {"18446744073709551616", false, 0},
    };
    for (const Case& c : cases) {
        u64 v = 99;
        EXPECT_EQ(CacheRevisionParseSerial(c.text, &v), c.ok) << c.text;
        // The value is compared only for accepted texts; what a refused text leaves in it is not
        // laid down.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CacheRevisionSerial, PathsBelowTheRoot)
{
    EXPECT_TRUE(CacheRevisionPathBelowRoot(u"/a/b.txt"));
    // Only a whole segment ".." climbs, so a name that merely begins with two dots is accepted.
    EXPECT_TRUE(CacheRevisionPathBelowRoot(u"/a/..b"));
    EXPECT_FALSE(CacheRevisionPathBelowRoot(u"a/b"));
    EXPECT_FALSE(CacheRevisionPathBelowRoot(u"/a/../b"));
    EXPECT_FALSE(CacheRevisionPathBelowRoot(u"/.."));
    EXPECT_FALSE(CacheRevisionPathBelowRoot(u"/a\\b"));
    // The length 4 is given because the literal holds a null character; without it the string
    // would end at "/a" and the case would not be tested.
    EXPECT_FALSE(CacheRevisionPathBelowRoot(std::u16string(u"/a\0b", 4)));
}

} // namespace
