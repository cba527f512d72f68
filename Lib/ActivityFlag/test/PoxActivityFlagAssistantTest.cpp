// The activity flag's assistant as the obstacle makes it, over the environment's services: the
// checks on the event queue, the host's listing in its object properties, the privilege check
// and the destroy request to in-process "AvPriv" and "dalloc" services.
#include "ActivityFlag/PoxActivityFlagAssistant.h"

#include "ActivityFlag/ActivityFlagAssistant.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ObstacleApi/PixActivityFlag.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Dira/PoxSubthobMan.h"

#include "FakeOidpropNode.h"
#include "LocalServices.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kFlag = 900;
constexpr u64 kHost = 7000001;
const std::u16string kListing = u"/p_activityflags";

struct Flag final : PiWobPresence, PixActivityFlag
{
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        return name == InterfaceStringId<PixActivityFlag>() && index <= 0 ? static_cast<PixActivityFlag*>(this) : nullptr;
    }
    Triple presencePosition() override { return {0, 0, 0}; }
    u64 flagDoid() override { return kFlag; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    bool isActivityFlag() override { return true; }
    const WChar* topic() override { return u"Chess club"; }
    u64 hostDoid() override { return kHost; }
    Triple position() override { return {0, 0, 0}; }
    double radius() override { return 20; }
    double lifespan() override { return 3600; }
    double startTime() override { return 990.5; }
    void setParticipantCount(u32) override {}
};

struct Facts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32 code, u64, const float*, double, PoxHttpQuery* query) override
    {
        sent.push_back({code, query != nullptr && query->value(u"reason") != nullptr ? query->value(u"reason") : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    // Code and reason.
    std::vector<std::pair<u32, std::u16string>> sent;
};

struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override { sent.push_back({target, text}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }
    std::vector<std::pair<u64, std::u16string>> sent;
};

std::u16string Value(const std::u16string& query, const char16_t* key)
{
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    return q.value(key) != nullptr ? q.value(key) : u"(none)";
}

class PoxActivityFlagAssistantTest : public ::testing::Test
{
protected:
    PoxActivityFlagAssistantTest()
    {
        env->setVariable(EventQueueEnvName, local.vq.queue());
        local.serve(&avPriv);
        local.serve(&dalloc);
        local.homeHere({kFlag, kHost});
        SetAvManClientFactory(env, local.factory);
        SetOidpropManager(env, &oidprops);
        SetDataWarehouseFactSender(env, &facts);
        SetSysMesgSender(env, &messages);
        SetWobPresenceDirectory(env, directory);
        node = directory->addPresence(&flag);
        directory->updatePresence(node, {0, 0, 0}, 20);
        assistant->setEnvironment(env);
        assistant->setActivityFlag(&flag);
        assistant->setRunMode(RunModeOperating);
    }
    ~PoxActivityFlagAssistantTest() override
    {
        assistant->setRunMode(RunModeFrozen);
        assistant->deleteMe();
        directory->removePresence(node);
        SetWobPresenceDirectory(env, nullptr);
        SetSysMesgSender(env, nullptr);
        SetDataWarehouseFactSender(env, nullptr);
        SetOidpropManager(env, nullptr);
        db->deleteMe();
        store->deleteMe();
    }
    void runFor(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            local.vq.advance(1.0);
            local.settle();
        }
    }
    FakeOidpropSubtree& listing() { return oidprops.subtree(kHost, kListing); }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    LocalServices local;
    FakeAvManService avPriv{u"AvPriv"};
    FakeAvManService dalloc{u"dalloc"};
    FakeOidpropManager oidprops;
    Facts facts;
    Messages messages;
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
    WobPresenceNode* node = nullptr;
    Flag flag;
    PoxActivityFlagAssistant* assistant = NewActivityFlagAssistant();
};

TEST_F(PoxActivityFlagAssistantTest, TheChecksListTheFlagInItsHostsProperties)
{
    EXPECT_TRUE(oidprops.made.empty()) << "nothing before the first check";
    runFor(1);
    ASSERT_EQ(oidprops.made.size(), 1u);
    EXPECT_EQ(oidprops.made[0], (std::pair<u64, std::u16string>{kHost, kListing}));
    runFor(1);
    EXPECT_EQ(listing().updates, (std::vector<std::u16string>{u"2 flagdoid=900", u"2 flagstarttime=990.5"}));
    runFor(3);
    EXPECT_EQ(listing().updates.size(), 2u) << "listed once";
    // A start time that is no finite number counts as none: this flag lists itself again.
    listing().change(u"flagdoid", u"901");
    listing().change(u"flagstarttime", u"inf");
    runFor(1);
    EXPECT_TRUE(facts.sent.empty());
    ASSERT_EQ(listing().updates.size(), 4u);
    EXPECT_EQ(listing().updates[2], u"2 flagdoid=900");
    // The host lists a newer flag: this one ends.
    listing().change(u"flagdoid", u"901");
    listing().change(u"flagstarttime", u"995");
    runFor(1);
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0], (std::pair<u32, std::u16string>{ActivityFlagAssistant::FactEnded, u"1"}));
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].command, u"deleteOid");
    EXPECT_EQ(Value(dalloc.calls[0].query, u"Oid"), u"900");
    EXPECT_EQ(Value(dalloc.calls[0].query, u"isdob"), u"1");
    EXPECT_EQ(dalloc.calls[0].authDoid, 1u);
}

// Every sweep asks "AvPriv" whether the host holds privilege 3: an answer of 0 ends the flag; 1, a
// missing answer or a failed request leave it.
TEST_F(PoxActivityFlagAssistantTest, TheSweepAsksForTheHostsChatPrivilege)
{
    struct Case
    {
        const char16_t* answer;
        const char16_t* error;
        bool ends;
    };
    const Case cases[] = {{u"<Answer><avprivhasbit>1</avprivhasbit></Answer>", u"", false},
                          {u"<Answer></Answer>", u"", false},
                          {u"", u"unreachable", false},
                          {u"<Answer><avprivhasbit>0</avprivhasbit></Answer>", u"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer, c.answer + std::char_traits<char16_t>::length(c.answer)));
        const size_t asked = avPriv.calls.size();
        avPriv.answer = c.answer;
        avPriv.errorText = c.error;
        runFor(15);
        ASSERT_EQ(avPriv.calls.size(), asked + 1);
        EXPECT_EQ(avPriv.calls.back().command, u"checkpriv");
        EXPECT_EQ(Value(avPriv.calls.back().query, u"doid"), u"7000001");
        EXPECT_EQ(Value(avPriv.calls.back().query, u"avprivid"), u"3");
        EXPECT_EQ(avPriv.calls.back().authDoid, 1u);
        EXPECT_EQ(dalloc.calls.size(), c.ends ? 1u : 0u);
    }
    ASSERT_FALSE(facts.sent.empty());
    EXPECT_EQ(facts.sent.back(), (std::pair<u32, std::u16string>{ActivityFlagAssistant::FactEnded, u"3"}));
}

// An ending flag clears the host's listing that names it, then asks "dalloc" to destroy it; a
// refused destroy leaves it to the next deletion, which asks again.
TEST_F(PoxActivityFlagAssistantTest, AnEndingFlagClearsItsListingAndIsDestroyedUntilDalloc)
{
    runFor(2);
    ASSERT_EQ(listing().updates.size(), 2u);
    dalloc.answer = u"<Answer><Success>0</Success></Answer>";
    assistant->deleteActivityFlag();
    local.settle();
    EXPECT_EQ(listing().updates, (std::vector<std::u16string>{u"2 flagdoid=900", u"2 flagstarttime=990.5",
                                                              u"2 flagdoid=0", u"2 flagstarttime=0"}));
    ASSERT_EQ(dalloc.calls.size(), 1u);
    runFor(20);
    EXPECT_EQ(facts.sent.size(), 1u) << "no checks after the ending";
    dalloc.answer = u"<Answer><Success>1</Success></Answer>";
    assistant->deleteActivityFlag();
    local.settle();
    EXPECT_EQ(dalloc.calls.size(), 2u);
    EXPECT_EQ(facts.sent.size(), 2u);
    assistant->deleteActivityFlag();
    local.settle();
    EXPECT_EQ(dalloc.calls.size(), 2u) << "destroyed: nothing more";
}

}  // namespace

TEST(ActivityFlagFacts, TheThreeFactsAreRegisteredFromTheClient)
{
    const struct
    {
        u32 code;
        const char16_t* description;
        const char16_t* sample;
    } facts[] = {
        {210, u"ActivityFlag: ActivityFlag Ended",
         u"hostdoid=999&flagdoid=999&durationInMinutes=1000&success=999&reason=2&topic=Peaches%20taste%20swell"},
        {275, u"ActivityFlag: ActivityFlag Entered", u"hostdoid=999&entererdoid=1000&flagdoid=1001"},
        {276, u"ActivityFlag: ActivityFlag Left", u"hostdoid=999&flagdoid=1000&leaverdoid=1001&durationInMinutes=1002"},
    };
    for (const auto& f : facts) {
        // Registering again answers the entry as it stands.
        const RegisteredFactData* type = RegisterFactType(f.code, u"other", u"", DataWarehouseFactOriginNone);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->shortDescription, StringId(f.description)) << f.code;
        EXPECT_EQ(type->sampleQuery, StringId(f.sample)) << f.code;
        EXPECT_EQ(type->originType, DataWarehouseFactOriginClient) << f.code;
    }
}
