// The pob briefcase against an in-process "pobman", a local file system in a scratch folder, a
// recording channel and a recording pilot avatar: cache load and its full-digest check, reload on
// a damaged cache, the written cache, the digest timer, channel messages and purchase actions.
#include "Pob/PobBriefcase.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PixEtpConnection.h"
#include "ParseText.h"
#include "PobServices.h"
#include "Pob/PobCache.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Deeds of these tests get live pobs that are ready at once: the deeds' own scripts are not what
// the briefcase is tested for.
class ReadyDeed final : public PixLivePob, public PixTaskRequest
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*, PixPobDirectory*) override {}
    PixTaskRequest* newStartOperatingRequest() override { return this; }
    PixTaskRequest* newStopOperatingRequest() override { return this; }
    bool isReady() override { return true; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    PixLivePob* addReference() override
    {
        ++references_;
        return this;
    }
    void dropReference() override
    {
        if (--references_ == 0) delete this;
    }
    void startRequest() override
    {
        if (PixRequester* r = requester_) r->onRequestComplete();
    }
    void cancelRequest() override {}
    void setRequester(PixRequester* r) override { requester_ = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"ReadyDeed");
        return buffer.text();
    }

private:
    int references_ = 1;
    PixRequester* requester_ = nullptr;
};

class ReadyDeedFactory final : public PixLivePobFactory
{
public:
    u64 pobType() override { return PobTypeDeed; }
    PixLivePob* newLivePob() override { return new ReadyDeed(); }
    LivePobLifeCycleType lifeCycleType() override { return LivePobLifeCycleTypeUponDemandOnly; }
};

PixLivePobFactory* NewReadyDeedFactory()
{
    static ReadyDeedFactory factory;
    return &factory;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordingEtpManager final : public PixEtpServiceManager
{
public:
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override
    {
        for (auto it = services.begin(); it != services.end(); ++it) {
            if (*it == s) {
                services.erase(it);
                ++removed;
                return;
            }
        }
    }
    std::vector<PixEtpService*> services;
    int removed = 0;
};

class RecordingConnection final : public PixEtpConnection, public PixEtpEndpoint
{
public:
    u64 connectionPointDoid() override { return 0; }
    u64 connectionPointHostAddr() override { return 0; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int id, PixEtpSession* s) override
    {
        controlId = id;
        session = s;
        return this;
    }
    bool sendTbufChain(int, PoTbufChain* chain) override
    {
        chain->deleteMe(__FILE__, __LINE__);
        return true;
    }
    void lockMe() override {}
    bool unlockMe() override { return false; }
    bool sendTbufChain(PoTbufChain* chain) override { return sendTbufChain(controlId, chain); }
    void releaseEtpEndpoint() override { session = nullptr; }

    int controlId = -1;
    PixEtpSession* session = nullptr;
};

class RecordingAvatar final : public PixPurchaseActionAvatar
{
public:
    u64 doid() override { return 77; }
    void sendActivatablePobDeve(u64 poid, const WChar* action) override
    {
        calls.push_back("deve " + std::to_string(poid) + " " + std::string(action, action + std::char_traits<char16_t>::length(action)));
    }
    void inventoryHandleDeedPurchase(u64 details, const WChar* action) override
    {
        calls.push_back("deed " + std::to_string(details) + " " + std::string(action, action + std::char_traits<char16_t>::length(action)));
    }
    std::vector<std::string> calls;
};

PobMessage Message(s32 type, u64 poid, u64 pobType, const WChar* action = u"", u64 details = 0)
{
    PobMessage m;
    m.type = type;
    m.poid = poid;
    m.pobType = pobType;
    m.details = details;
    std::memcpy(m.purchaseAction, action, (std::char_traits<char16_t>::length(action) + 1) * 2);
    return m;
}

class PobBriefcaseTest : public ::testing::Test, public PobServices
{
protected:
    void SetUp() override
    {
        deeds = std::make_unique<PobFactoryRegistration>(&NewReadyDeedFactory);
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("pobcase-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        stdio = NewStdioTfsFileSystem();
        stdio->tfsFileSystem()->setEventQueue(vq.queue());
        stdio->tfsFileSystem()->setRoot(dir.u16string().c_str());
        briefcase = NewPobBriefcase();
        configure();
    }
    void configure()
    {
        briefcase->setAvManClientFactory(factory);
        briefcase->setTimeClock(&vq.clock);
        briefcase->setEtpServiceManager(&etp);
        briefcase->setEventQueue(vq.queue());
        briefcase->setScheduler(fibers);
        briefcase->setFileSystem(stdio->tfsFileSystem());
        briefcase->setPilotAvatar(&avatar);
    }
    void TearDown() override
    {
        briefcase->deleteMe();
        pump();
        stdio->deleteMe();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void putCache(const std::string& text) { std::ofstream(dir / "77_pobCache.xml", std::ios::binary) << text; }
    void logIn()
    {
        briefcase->setRunMode(RunModeOperating);
        briefcase->setPilotDoid(77);
        pump();
    }
    void send(const PobMessage& m)
    {
        ASSERT_NE(connection.session, nullptr);
        connection.session->receiveTbufChain(MakeTbufChain(MakeTbufForPobMessage(&m)));
        pump();
    }

    std::unique_ptr<PobFactoryRegistration> deeds;
    std::filesystem::path dir;
    PoStdioTfsFileSystem* stdio = nullptr;
    RecordingEtpManager etp;
    RecordingConnection connection;
    RecordingAvatar avatar;
    PoPobBriefcase* briefcase = nullptr;
};

const std::u16string kServerPobs = u"<Answer><Success>1</Success>"
                                   u"<Pob><Poid>31</Poid><Type>1</Type><Details>700</Details></Pob>"
                                   u"<Pob><Poid>32</Poid><Type>5</Type></Pob></Answer>";

TEST_F(PobBriefcaseTest, IntactCacheLoadsThenSendsTheFullDigest)
{
    putCache(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/pobCache_intact.xml"));
    pobman.answer = u"<Answer><Success>1</Success><FullDigestCorrect>1</FullDigestCorrect></Answer>";
    logIn();
    EXPECT_EQ(briefcase->numPobs(), 3u);
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"comparefulldigest");
    // The fixture's golden full digest (computed independently of this code).
    EXPECT_NE(pobman.calls[0].query.find(u"fulldigest=52620"), std::u16string::npos) << pobman.calls[0].query.size();
    EXPECT_NE(pobman.calls[0].query.find(u"doid=77"), std::u16string::npos);
    EXPECT_EQ(pobman.calls[0].authDoid, 77u);
    EXPECT_TRUE(briefcase->isReady());
    bool found = false;
    EXPECT_EQ(briefcase->zamtabucksBalanceSource()->zamtabucksBalance(&found), 2500u);
    EXPECT_TRUE(found);
    EXPECT_TRUE(briefcase->zamtabucksBalanceSource()->setZamtabucksBalance(2600));
    EXPECT_EQ(briefcase->zamtabucksBalanceSource()->zamtabucksBalance(&found), 2600u);
    ASSERT_EQ(etp.services.size(), 1u);
}

TEST_F(PobBriefcaseTest, DamagedCacheAsksTheServerAndWritesAPrivateCache)
{
    for (const char* damage : {"edited", "truncated", "missing"}) {
        SCOPED_TRACE(damage);
        std::string text = ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/pobCache_intact.xml");
        if (std::string(damage) == "edited")
            text.replace(text.find("961366054"), 9, "961366055");
        else if (std::string(damage) == "truncated")
            text.resize(text.size() / 2);
        std::filesystem::remove(dir / "77_pobCache.xml");
        if (std::string(damage) != "missing")
            putCache(text);
        pobman.calls.clear();
        pobman.answer = kServerPobs;
        logIn();
        ASSERT_EQ(commands(), std::vector<std::u16string>{u"getavatarspobs"});
        EXPECT_EQ(briefcase->numPobs(), 2u);
        EXPECT_NE(briefcase->pob(31), nullptr);

        // The written cache: mode 0600, checksum last, and accepted when read back.
        struct stat st {};
        ASSERT_EQ(stat((dir / "77_pobCache.xml").c_str(), &st), 0);
        if (std::string(damage) == "missing") {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        const std::string written = ReadFile((dir / "77_pobCache.xml").string());
        const size_t at = written.rfind("<txmlChecksum>");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(written.substr(written.find("</txmlChecksum>", at)), "</txmlChecksum></Answer>");
        PoXmlDocument* doc = ParseXmlText(std::u16string(written.begin(), written.end()));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(AcceptPobCache(doc->rootElement(), nullptr, nullptr), PobCacheCheck::Accepted);
        doc->release();
        briefcase->setRunMode(RunModeReboot);
        configure();
    }
}

TEST_F(PobBriefcaseTest, WrongFullDigestReloadsFromTheAnswer)
{
    putCache(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/pobCache_intact.xml"));
    pobman.answer = kServerPobs;  // no FullDigestCorrect: the answer is the truth
    logIn();
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"comparefulldigest"});
    EXPECT_EQ(briefcase->numPobs(), 2u);
    EXPECT_EQ(briefcase->pob(1001), nullptr);
    bool found = false;
    EXPECT_EQ(briefcase->zamtabucksBalanceSource()->zamtabucksBalance(&found), 700u);
}

TEST_F(PobBriefcaseTest, DigestEvery1140SecondsReloadsOnMismatch)
{
    pobman.answer = kServerPobs;
    logIn();
    ASSERT_EQ(briefcase->numPobs(), 2u);
    pobman.calls.clear();
    pobman.answer = u"<Answer><Digest>63</Digest></Answer>";  // 31 + 32
    vq.advance(1139);
    EXPECT_TRUE(pobman.calls.empty());
    vq.advance(1);
    pump();
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"calculatedigest"});
    pobman.answer = u"<Answer><Digest>64</Digest></Answer>";
    vq.advance(1140);
    pump();
    ASSERT_GE(pobman.calls.size(), 3u);
    EXPECT_EQ(pobman.calls[1].command, u"calculatedigest");
    EXPECT_EQ(pobman.calls[2].command, u"getavatarspobs");
}

TEST_F(PobBriefcaseTest, ChannelMessagesAndPurchaseActions)
{
    pobman.answer = kServerPobs;
    logIn();
    ASSERT_EQ(etp.services.size(), 1u);
    pobman.calls.clear();
    pobman.answer = u"<Answer><Digest>63</Digest></Answer>";
    etp.services[0]->onEtpConnectionOpened(&connection);
    pump();
    EXPECT_EQ(connection.controlId, 9);
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"calculatedigest"});

    TestLogCapture log(u"Pob");
    send(Message(PobMessageTypeAdd, 40, PobTypeAvAccoutrement, u"wear"));
    send(Message(PobMessageTypeAdd, 41, PobTypeAvAccoutrement, u"none"));
    send(Message(PobMessageTypeAdd, 42, PobTypeAvAccoutrement, u""));
    send(Message(PobMessageTypeAdd, 43, PobTypeAvAccoutrement, u"\nwear"));
    send(Message(PobMessageTypeAdd, 44, PobTypeDeed, u"place", 900));
    send(Message(PobMessageTypeAdd, 45, PobTypePhoto, u"frame"));
    EXPECT_EQ(avatar.calls, (std::vector<std::string>{"deve 40 putOn", "deed 900 place"}));
    EXPECT_TRUE(log.contains(u"we do not know how to handle pob type 3 for desired action frame", 3));
    EXPECT_EQ(briefcase->numPobs(), 8u);

    // A malformed payload is dropped with its line.
    connection.session->receiveTbufChain(MakeTbufChain(0, __FILE__, __LINE__));
    EXPECT_TRUE(log.has(u"PobBriefcase::receiveTbufChain - poorly formed message.  Dropping.\n"));

    // Invalidate-cache clears the pobs and asks the server again.
    pobman.calls.clear();
    pobman.answer = kServerPobs;
    send(Message(PobMessageTypeInvalidateCache, 0, 0));
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"getavatarspobs"});
    EXPECT_EQ(briefcase->numPobs(), 2u);

    // Without a pilot avatar an action is only logged.
    briefcase->setPilotAvatar(nullptr);
    send(Message(PobMessageTypeAdd, 46, PobTypeAvAccoutrement, u"wear"));
    EXPECT_EQ(avatar.calls.size(), 2u);
    EXPECT_TRUE(log.contains(u"since we don't have a pilot", 3));
}

TEST_F(PobBriefcaseTest, TheDirectoryIsPublishedWhileOperating)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    briefcase->setEnvironment(env);
    pobman.answer = kServerPobs;
    EXPECT_EQ(GetPobDirectory(env), nullptr);
    logIn();
    PixPobDirectory* published = GetPobDirectory(env);
    ASSERT_NE(published, nullptr);
    EXPECT_NE(published->pob(31), nullptr) << "the published face is the briefcase's directory";
    briefcase->setRunMode(RunModeReboot);
    EXPECT_EQ(GetPobDirectory(env), nullptr);
    // Started again, the new directory is published in its place.
    configure();
    briefcase->setEnvironment(env);
    logIn();
    EXPECT_NE(GetPobDirectory(env), nullptr);
    EXPECT_NE(GetPobDirectory(env)->pob(31), nullptr);
    briefcase->setRunMode(RunModeReboot);
    EXPECT_EQ(GetPobDirectory(env), nullptr);
    store->deleteMe();
}

TEST_F(PobBriefcaseTest, PilotZeroRemovesAllAndBalanceIsNotFound)
{
    pobman.answer = kServerPobs;
    logIn();
    ASSERT_EQ(briefcase->numPobs(), 2u);
    briefcase->setPilotDoid(0);
    EXPECT_EQ(briefcase->numPobs(), 0u);
    EXPECT_FALSE(briefcase->isReady());
    bool found = true;
    EXPECT_EQ(briefcase->zamtabucksBalanceSource()->zamtabucksBalance(&found), 0u);
    EXPECT_FALSE(found);
    EXPECT_FALSE(briefcase->zamtabucksBalanceSource()->setZamtabucksBalance(5));
}

TEST_F(PobBriefcaseTest, FailedAnswerAsksAgainAtIsReady)
{
    pobman.answer = u"<Answer><Success>0</Success></Answer>";
    logIn();
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"getavatarspobs"});
    pobman.answer = kServerPobs;
    EXPECT_FALSE(briefcase->isReady());
    pump();
    EXPECT_EQ(commands().size(), 2u);
    EXPECT_TRUE(briefcase->isReady());
}

TEST_F(PobBriefcaseTest, FailedFullDigestComparisonIsForgotten)
{
    putCache(ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/pobCache_intact.xml"));
    pobman.errorText = u"service down";
    logIn();
    EXPECT_EQ(commands(), std::vector<std::u16string>{u"comparefulldigest"});
    // A new log-in reads the cache again and may compare again.
    pobman.errorText.clear();
    pobman.answer = u"<Answer><Success>1</Success><FullDigestCorrect>1</FullDigestCorrect></Answer>";
    briefcase->setPilotDoid(0);
    briefcase->setPilotDoid(77);
    pump();
    EXPECT_EQ(commands(), (std::vector<std::u16string>{u"comparefulldigest", u"comparefulldigest"}));
    EXPECT_EQ(briefcase->numPobs(), 3u);
}

} // namespace
