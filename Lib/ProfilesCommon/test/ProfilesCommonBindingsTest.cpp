// The profiles package on the real engine: the match record, its buffer form, the invalidation
// request against a fake profiles service and the picture address check.
#include "Script/test/ScriptEngineTestSupport.h"

#include "AvManFakes.h"
#include "Inet/InetAddr.h"
#include "ProfilesCommon/ProfilesMessage.h"
#include "VirtualQueue.h"
#include "WireRecordBytes.h"

#include <string>

namespace {

using Bytes = std::vector<u8>;

ProfilesMessage* Record(PixScriptEngine* e, const char* name)
{
    return static_cast<ProfilesMessage*>(static_cast<void*>(e->getGlobal(name)));
}

TEST(ProfilesCommonPackage, IsFiledAtLevelZero) { ExpectPackageFiled("ProfilesCommon", 0); }

TEST_F(SharedStatesFixture, ProfilesCommonRecordsFromTheClassAndTheGlobalMaker)
{
    for (PixScriptEngine* e : {system, borrower}) {
        for (const char* make : {"ProfilesMessage:new()", "newProfilesMessage()", "NewProfilesMessage()"}) {
            RunOk(e, std::string("M = ") + make);
            EXPECT_EQ(Eval(e, "M.discriminant_"), "0") << make;
            EXPECT_EQ(Eval(e, "M.pilotDoid_"), "0") << make;
            ProfilesMessage* m = Record(e, "M");
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->matchDoid_, 0u);
            EXPECT_EQ(m->matchResultA_, 0);
            RunOk(e, "M:makeZamtaMatchRequest(5, 6)");
            EXPECT_EQ(Eval(e, "M.discriminant_"), "1");
            EXPECT_EQ(Eval(e, "M.pilotDoid_"), "5");
            EXPECT_EQ(m->matchDoid_, 6u);
            RunOk(e, "deleteProfilesMessage(M)");
        }
    }
    EXPECT_EQ(Eval(system, "castToProfilesMessage"), "nil");
}

TEST_F(SharedStatesFixture, ProfilesCommonReplyBytesAndTheBufferForm)
{
    RunOk(system, "M = newProfilesMessage(); M:makeZamtaMatchReply(1, 2, 257, 3); B = M:buildTbuf()");
    ProfilesMessage* m = Record(system, "M");
    EXPECT_EQ(m->matchResultA_, 1);
    EXPECT_EQ(m->matchResultB_, 3);
    const Bytes reply{2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 3};
    EXPECT_EQ(TakeTbufBytes(static_cast<PoTbuf*>(static_cast<void*>(system->getGlobal("B")))), reply);
    WireChain chain(reply);
    system->setGlobalUserType("C", chain.get(), "PoTbufChain");
    RunOk(system, "D = NewProfilesMessageFromTbufChain(C); E = ProfilesMessage:newProfilesMessage(C);"
                  "F = newProfilesMessage(); F:unpackTbufChain(C)");
    for (const char* name : {"D", "E", "F"}) {
        EXPECT_EQ(Eval(system, std::string(name) + ".discriminant_"), "2") << name;
        EXPECT_EQ(Record(system, name)->matchResultB_, 3) << name;
    }
    RunOk(system, "M.discriminant_ = ProfilesMessageZamtaMatchReply; M.pilotDoid_ = 9");
    EXPECT_EQ(m->pilotDoid_, 9u);
    EXPECT_EQ(ErrorOf(system, "M.discriminant_ = {}"),
              "invalid type in variable assignment. in func toluaI_set_ProfilesCommon_ProfilesMessage_discriminant_\n"
              "     value is 'table'; 'number' expected.\n");
    RunOk(system, "deleteProfilesMessage(M); deleteProfilesMessage(D); deleteProfilesMessage(E); deleteProfilesMessage(F)");
}

TEST_F(SharedStatesFixture, ProfilesCommonLegalImageUrls)
{
    const struct
    {
        const char* url;
        const char* legal;
    } cases[] = {{"'http://a.test/p.PNG'", "1"}, {"'https://a.test/p.png'", "nil"},
                 {"'http://a.test/p.png?x'", "nil"}, {"nil", "nil"}};
    for (const auto& c : cases) EXPECT_EQ(Eval(borrower, std::string("IsLegalImageUrl(") + c.url + ")"), c.legal) << c.url;
}

TEST_F(SharedStatesFixture, ProfilesCommonInvalidationGoesToTheProfilesService)
{
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService profiles{u"Profiles"};
    const u64 local = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    avMan.addresses.push_back(local);
    avMan.setAvManSessionFactory(u"Profiles", &profiles);
    home.homes[21] = local;
    PoxAvManClientFactory* factory = NewAvManClientFactory();
    factory->setEventQueue(vq.queue());
    factory->setAvMan(&avMan);
    factory->setDobHomeService(&home);
    system->setGlobalUserType("FACTORY", factory, "PoxAvManClientFactory");
    RunOk(system, "ProfilesInvalidateFireAndForget(FACTORY, 21, 'karma')");
    for (int i = 0; i < 5; ++i) vq.advance(0);
    ASSERT_EQ(profiles.calls.size(), 1u);
    EXPECT_EQ(profiles.calls[0].command, u"calcinvalidate");
    EXPECT_EQ(profiles.calls[0].query, u"adoid=21&calcname=karma");
    EXPECT_EQ(profiles.calls[0].authDoid, 1u);
    EXPECT_EQ(ErrorOf(system, "ProfilesInvalidateFireAndForget(nil, 21, 'karma')"),
              "invalid 'factory' in function 'ProfilesInvalidateFireAndForget' in func "
              "toluaI_ProfilesCommon_ProfilesInvalidateFireAndForget00");
    factory->deleteMe();
}

TEST(ProfilesCommonPackage, CloseRemovesTheGlobals)
{
    ExpectCloseRemoves("ProfilesCommon", {"ProfilesMessage", "newProfilesMessage", "deleteProfilesMessage",
                                          "NewProfilesMessageFromTbufChain", "NewProfilesMessage",
                                          "ProfilesInvalidateFireAndForget", "IsLegalImageUrl",
                                          "ProfilesMessageZamtaMatchReply"});
}

}  // namespace
