// The object host through its main face: set-up values and the faces it hands out.
#include "HostManFixture.h"

#include <string>

namespace {

class HostManFaceTest : public HostManTest
{
};

}  // namespace

TEST_F(HostManFaceTest, MainFaceKeepsItsValuesAndHandsOutTheHostsFaces)
{
    PixHostMan* face = host;
    EXPECT_EQ(face->runMode(), RunModeOperating);
    EXPECT_EQ(face->diraMan(), static_cast<PixDiraMan*>(host));
    EXPECT_EQ(face->doidDiraMap(), static_cast<PixDoidDiraMap*>(host));
    EXPECT_EQ(face->remoteClock(), static_cast<PixRemoteClock*>(host));
    EXPECT_EQ(face->positionListeners(), static_cast<PixHostPositionListenerList*>(host));
    // A server without a directory of its own is the directory.
    EXPECT_EQ(face->sessionKeyDirectory(), static_cast<PixLoginServiceSessionKeyDirectory*>(host));
    EXPECT_EQ(face->ownHostAddress(), MakeHostAddr(Ip(10, 0, 0, 1), OwnPort));

    face->setAppValue(0xdeadbeef);
    EXPECT_EQ(face->appValue(), 0xdeadbeefu);

    // Names keep 128 characters.
    const std::u16string longName(130, u'h');
    face->setName(longName.c_str());
    WChar copied[HostNameMaxLength + 1];
    face->copyName(copied);
    EXPECT_EQ(std::u16string(copied), longName.substr(0, 128));
    face->setName(u"zivoz");
    face->copyName(copied);
    EXPECT_EQ(std::u16string(copied), u"zivoz");

    face->setNoPilot(true);
    EXPECT_TRUE(face->noPilot());
    face->setNoPilot(false);
    EXPECT_FALSE(face->noPilot());

    // Records through the face.
    EXPECT_EQ(face->objectAt(0), nullptr);
    EXPECT_EQ(std::u16string(face->failureReasonOf(400)), u"nothing known about this dira");
    EXPECT_EQ(face->setSobInvisible(400, true), 1);
    HostManDira* d = operatingSob(400);
    EXPECT_EQ(face->objectAt(0), d->object());
    EXPECT_EQ(face->findDiraAdmin(400), static_cast<PixDiraAdmin*>(d));
    EXPECT_EQ(face->diraMan()->diraAdmin(400), static_cast<PixDiraAdmin*>(d));
    EXPECT_EQ(face->setSobInvisible(400, true), 0);
    EXPECT_EQ(std::u16string(face->failureReasonOf(400)), u"");
}

TEST_F(HostManFaceTest, DeleteMeStopsAndFreesTheHost)
{
    operatingSob(401);
    TestDob* object = objectOf(401);
    ASSERT_NE(object, nullptr);
    PixHostMan* face = host;
    host = nullptr;
    TestLogCapture log;
    face->deleteMe();
    // Its records went with it: the object's domain ended.
    EXPECT_TRUE(log.has(u"zivoz: HostMan::deleteAllThobs()\n"));
    EXPECT_TRUE(log.has(u"zivoz-401: terminated at 5000\n"));
}

namespace {

struct NoKeys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8*, int, u32*) override { return 1; }
    void onSessionKeyFailure(u64, u32) override {}
};

}  // namespace

// A user's host signs with the login's session keys, which the application publishes before the
// host goes operating; a directory the application gives the host directly is kept.
TEST(HostManClientRoleTest, GoingOperatingTakesTheLoginsKeyDirectoryFromTheEnvironment)
{
    FidEnableFidsInThread();
    VirtualQueue vq;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    NoKeys published;
    NoKeys given;
    store->environment()->setVariable(StringId(u"loginServiceSessionKeyDirectory"),
                                      static_cast<PixLoginServiceSessionKeyDirectory*>(&published), true);
    for (PixLoginServiceSessionKeyDirectory* direct : {static_cast<PixLoginServiceSessionKeyDirectory*>(nullptr),
                                                       static_cast<PixLoginServiceSessionKeyDirectory*>(&given)}) {
        HostMan* host = NewHostMan();
        host->setName(u"user.hm");
        host->setEventQueue(vq.queue());
        host->setEnvironment(store->environment());
        host->setSessionKeyDirectory(direct);
        EXPECT_EQ(host->sessionKeyDirectory(), direct);
        host->setRunMode(RunModeOperating);
        EXPECT_EQ(host->sessionKeyDirectory(), direct != nullptr ? direct : &published);
        host->setRunMode(RunModeReboot);
        delete host;
    }
    store->deleteMe();
}
