// The GUI command client over a channel pair whose server half sends on control id 13: commands
// reach the handlers registered for their name, unknown names are logged once, malformed
// documents are logged and dropped.
#include "GuiPuppetClient/GuiPuppetClient.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "Organizer/PixOrganizer.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Handler final : PixGuiCommandHandler
{
    explicit Handler(std::vector<std::string>* log, std::string n) : calls(log), name(std::move(n)) {}
    void onGuiCommand() override { calls->push_back(name); }
    std::vector<std::string>* calls;
    std::string name;
};

struct Silent final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override { TbufChainDelete(chain, TBUF_HERE); }
    void onEtpConnectionClosed() override {}
};

class GuiPuppetTest : public ::testing::Test
{
protected:
    GuiPuppetTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        SetEtpServiceManager(env->environment(), &services);
        client = NewGuiPuppetClient();
        client->setEnvironment(env->environment());
        client->setRunMode(RunModeOperating);
        pair = NewEtpMemoryTransportPair();
        near = NewMemoryChannelEnd(local, pair->end(0));
        far = NewMemoryChannelEnd(local, pair->end(1));
        farEndpoint = far->castToPixEtpConnection()->newEtpEndpoint(13, &silent);
        services.open(near->castToPixEtpConnection());
        local.settle();
    }
    ~GuiPuppetTest() override
    {
        client->deleteMe();
        ReleaseMemoryChannel(farEndpoint, near, far, pair);
        env->deleteMe();
    }
    void send(const std::string& utf8)
    {
        u8* data;
        PoTbufChain* chain = MakeTbufChain(NewWireTbuf(utf8.size(), &data, TBUF_HERE));
        std::memcpy(data, utf8.data(), utf8.size());
        farEndpoint->sendTbufChain(chain);
        local.settle();
    }

    LocalServices local;
    MemoryChannelServices services;
    PoxHashingEnvironment* env = nullptr;
    PoxGuiPuppetClient* client = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* near = nullptr;
    PoxEtpConnection1* far = nullptr;
    PixEtpEndpoint* farEndpoint = nullptr;
    Silent silent;
    std::vector<std::string> calls;
};

TEST_F(GuiPuppetTest, ACommandReachesTheHandlersOfItsNameInOrder)
{
    Handler home(&calls, "home"), again(&calls, "again"), folders(&calls, "folders");
    client->addGuiCommandHandler(StringId(u"returnZamta"), &home);
    client->commandClient()->addGuiCommandHandler(StringId(u"openFolders"), &folders);
    client->addGuiCommandHandler(StringId(u"returnZamta"), &again);
    ASSERT_EQ(services.services.size(), 1u);
    send("<GuiCommand>returnZamta</GuiCommand>");
    EXPECT_EQ(calls, (std::vector<std::string>{"home", "again"}));
    calls.clear();
    // Found anywhere in the tree; UTF-8 text around it.
    send("<Message><Note>caf\xc3\xa9</Note><Body><GuiCommand>openFolders</GuiCommand></Body></Message>");
    EXPECT_EQ(calls, (std::vector<std::string>{"folders"}));
}

TEST_F(GuiPuppetTest, AnUnknownCommandIsLoggedOnceAndIgnored)
{
    TestLogCapture log(u"GuiPuppetClient");
    Handler home(&calls, "home");
    client->addGuiCommandHandler(StringId(u"returnZamta"), &home);
    send("<GuiCommand>formatDisk</GuiCommand>");
    send("<GuiCommand>formatDisk</GuiCommand>");
    send("<GuiCommand>%s%n</GuiCommand>");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.count(u"GuiPuppetClient::receiveTbufChain: no handler for command formatDisk\n"), 1);
    EXPECT_EQ(log.count(u"GuiPuppetClient::receiveTbufChain: no handler for command %s%n\n"), 1);
    // A document without the element names no command.
    send("<Other>returnZamta</Other>");
    EXPECT_TRUE(calls.empty());
}

TEST_F(GuiPuppetTest, AMalformedDocumentIsLoggedAndDropped)
{
    TestLogCapture log(u"GuiPuppetClient");
    Handler home(&calls, "home");
    client->addGuiCommandHandler(StringId(u"returnZamta"), &home);
    for (const std::string& bad : {std::string("<GuiCommand>returnZamta"), std::string("not xml at all <"),
                                   std::string("\xff\xfe\xfd")}) {
        const int before = log.count(u"GuiPuppetClient::receiveTbufChain: no valid xml in chain\n", 3);
        send(bad);
        EXPECT_EQ(log.count(u"GuiPuppetClient::receiveTbufChain: no valid xml in chain\n", 3), before + 1) << bad;
    }
    EXPECT_TRUE(calls.empty());
    send("<GuiCommand>returnZamta</GuiCommand>");
    EXPECT_EQ(calls, (std::vector<std::string>{"home"}));
}

TEST_F(GuiPuppetTest, HandlersBeyondThirtyTwoAreDropped)
{
    std::vector<std::unique_ptr<Handler>> handlers;
    for (int i = 0; i < 33; ++i) {
        handlers.push_back(std::make_unique<Handler>(&calls, std::to_string(i)));
        client->addGuiCommandHandler(StringId(u"returnZamta"), handlers.back().get());
    }
    send("<GuiCommand>returnZamta</GuiCommand>");
    ASSERT_EQ(calls.size(), 32u);
    EXPECT_EQ(calls.back(), "31");
}

TEST_F(GuiPuppetTest, StoppingUnregistersAndReleasesTheEndpoint)
{
    client->setRunMode(RunModeFrozen);
    EXPECT_TRUE(services.services.empty());
    Handler home(&calls, "home");
    client->addGuiCommandHandler(StringId(u"returnZamta"), &home);
    send("<GuiCommand>returnZamta</GuiCommand>");
    EXPECT_TRUE(calls.empty());
}

} // namespace
