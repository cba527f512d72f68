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
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "SysMesgMessage/SysMesgServerSender.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Dira/PoxSubthobMan.h"
#include "ActivityFlag/ActivityFlagClientManager.h"
#include "ActivityFlag/ActivityFlagTexts.h"

#include "FakeOidpropNode.h"
#include "FakeXmlSource.h"
#include "LocalServices.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the assistant against in-process services on a hand-driven clock and reads its behaviour
// from what those services recorded. The fixture fills an environment, registers one flag in a
// real presence directory and switches the assistant to operating; each runFor() then lets checks
// fall due and replies arrive. Outcomes appear as property updates in the host's listing, calls to
// the fake services, and facts whose reason tells why a flag ended. The last two tests need no
// fixture and compare the registered messages and facts with their expected wording.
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
    u64 flagDoid() override { return doid; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    bool isActivityFlag() override { return true; }
    // The pointer leads into topicText and goes stale when that string is changed, so tests set
    // the topic before they run the clock.
    const WChar* topic() override { return topicText.c_str(); }
    u64 hostDoid() override { return host; }
    Triple position() override { return at; }
    double radius() override { return 20; }
    double lifespan() override { return life; }
    double startTime() override { return start; }
    void setParticipantCount(u32) override {}

    u64 doid = kFlag;
    u64 host = kHost;
    Triple at{0, 0, 0};
    double start = 990.5;
    double life = 3600;
    std::u16string topicText = u"Chess club";
};

struct Facts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32 code, u64, const float*, double, PoxHttpQuery* query) override
    {
        // A missing query and a query without a reason are both recorded as an empty reason, so
        // neither can crash the recorder.
        sent.push_back({code, query != nullptr && query->value(u"reason") != nullptr ? query->value(u"reason") : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    // Code and reason.
    std::vector<std::pair<u32, std::u16string>> sent;
};

// Widens character by character, which is right only for ASCII; here it is given decimal digits.
std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Rows of the static data: the message enabled, its body's wording with the named arguments in
// key order.
void LoadMessageRows(int message, const std::u16string& format, const std::u16string& keyOrder)
{
    _dataDrivenSysMesgHandle* handle = ActivityFlagAssistantMessage(message);
    // A failed assertion leaves only this helper, and the calling test carries on without its
    // rows.
    ASSERT_NE(handle, nullptr);
    // The source lives on this lambda's stack, so the service is loaded and deleted before the
    // source goes out of scope. The rows are pasted into the document unescaped, so a wording with
    // "<" or "&" would have to arrive already escaped.
    const auto load = [](PixStaticDataServiceFactory* service, const std::u16string& row) {
        FakeXmlSource source;
        source.document = u"<Rows>" + row + u"</Rows>";
        service->setXmlSource(&source);
        service->loadStaticData();
        service->deleteMe();
    };
    // Two tables are involved: this row switches the message on by its short name, while the next
    // one words its body, found by the number of the body handle.
    load(NewSysMesgMessageServiceFactory(),
         u"<Row><SHORTNAME>" + std::u16string(handle->shortName.chars()) + u"</SHORTNAME><ENABLED>1</ENABLED></Row>");
    std::u16string row = u"<Row><DDSHASH>" + Utf16(std::to_string(handle->bodyHandle)) +
                         u"</DDSHASH><FORMAT_STRING>" + format + u"</FORMAT_STRING>";
    // A message without arguments gets no key order element at all, rather than an empty one.
    if (!keyOrder.empty())
        row += u"<KEY_ORDER_QUERY>" + keyOrder + u"</KEY_ORDER_QUERY>";
    load(NewDataDrivenSprintfServiceFactory(), row + u"</Row>");
}

// A key that is absent reads as "(none)", which keeps it distinct from a key with an empty value.
// The result is copied out before the local query, which owns the characters, is destroyed.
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
        local.serve(&message);
        sender->setAvManClientFactory(local.factory);
        local.homeHere({kFlag, kHost});
        SetAvManClientFactory(env, local.factory);
        SetOidpropManager(env, &oidprops);
        SetDataWarehouseFactSender(env, &facts);
        SetSysMesgSender(env, sender->sysMesgSender());
        SetWobPresenceDirectory(env, directory);
        node = directory->addPresence(&flag);
        directory->updatePresence(node, {0, 0, 0}, 20);
        // The assistant comes last, when the services and the flag's directory entry are in place,
        // and the run mode is the final step because it sets the checks going.
        assistant->setEnvironment(env);
        assistant->setActivityFlag(&flag);
        assistant->setRunMode(RunModeOperating);
    }
    ~PoxActivityFlagAssistantTest() override
    {
        // Teardown runs the other way: the assistant is frozen and deleted while its services
        // still exist, then the flag's node leaves the directory before the database is deleted.
        // The entries cleared here are emptied before the objects they name go away, and the store
        // goes last because env belongs to it.
        assistant->setRunMode(RunModeFrozen);
        assistant->deleteMe();
        directory->removePresence(node);
        SetWobPresenceDirectory(env, nullptr);
        SetSysMesgSender(env, nullptr);
        SetDataWarehouseFactSender(env, nullptr);
        SetOidpropManager(env, nullptr);
        db->deleteMe();
        sender->deleteMe();
        store->deleteMe();
    }
    void runFor(int seconds)
    {
        // Time moves in steps of one second with a settle after each, so the requests raised by
        // one check can be answered before the next falls due. A single large step would not give
        // them that chance.
        for (int i = 0; i < seconds; ++i) {
            local.vq.advance(1.0);
            local.settle();
        }
    }
    FakeOidpropSubtree& listing() { return oidprops.subtree(kHost, kListing); }

    // The initialisers run in declaration order: env needs store, and directory needs db, so
    // neither pair may be swapped.
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    LocalServices local;
    FakeAvManService avPriv{u"AvPriv"};
    FakeAvManService dalloc{u"dalloc"};
    FakeAvManService message{u"message"};
    PoxSysMesgServerSender* sender = NewSysMesgServerSender();
    FakeOidpropManager oidprops;
    Facts facts;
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
    // The listing takes two checks: the first only has the subtree made, and the second writes the
    // flag's doid and start time into it.
    runFor(1);
    EXPECT_EQ(listing().updates, (std::vector<std::u16string>{u"2 flagdoid=900", u"2 flagstarttime=990.5"}));
    runFor(3);
    EXPECT_EQ(listing().updates.size(), 2u) << "listed once";
    // A start time that is no finite number counts as none: this flag lists itself again.
    listing().change(u"flagdoid", u"901");
    // The text "inf" parses as a number in many readers and would beat any start time, so it has
    // to be refused for this flag to keep its place.
    listing().change(u"flagstarttime", u"inf");
    runFor(1);
    EXPECT_TRUE(facts.sent.empty());
    // Two updates from the first listing and two from listing again make four; the new pair starts
    // at index 2.
    ASSERT_EQ(listing().updates.size(), 4u);
    EXPECT_EQ(listing().updates[2], u"2 flagdoid=900");
    // The host lists a newer flag: this one ends.
    listing().change(u"flagdoid", u"901");
    // The start times decide: 995 is later than this flag's 990.5, so this flag gives way with
    // reason 1.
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
        // The reply body the service gives, and beside it an error text; a non-empty error makes
        // the request fail.
        const char16_t* answer;
        const char16_t* error;
        bool ends;
    };
    // The case that ends the flag has to stay last, because the flag and the recorded calls carry
    // over from one case to the next.
    const Case cases[] = {{u"<Answer><avprivhasbit>1</avprivhasbit></Answer>", u"", false},
                          {u"<Answer></Answer>", u"", false},
                          {u"", u"unreachable", false},
                          {u"<Answer><avprivhasbit>0</avprivhasbit></Answer>", u"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer, c.answer + std::char_traits<char16_t>::length(c.answer)));
        const size_t asked = avPriv.calls.size();
        avPriv.answer = c.answer;
        avPriv.errorText = c.error;
        // Fifteen seconds hold exactly one sweep, so each case adds one question and no more.
        runFor(15);
        ASSERT_EQ(avPriv.calls.size(), asked + 1);
        EXPECT_EQ(avPriv.calls.back().command, u"checkpriv");
        EXPECT_EQ(Value(avPriv.calls.back().query, u"doid"), u"7000001");
        EXPECT_EQ(Value(avPriv.calls.back().query, u"avprivid"), u"3");
        EXPECT_EQ(avPriv.calls.back().authDoid, 1u);
        // This is the total over all cases so far: it stays 0 through the first three and becomes
        // 1 with the last.
        EXPECT_EQ(dalloc.calls.size(), c.ends ? 1u : 0u);
    }
    ASSERT_FALSE(facts.sent.empty());
    EXPECT_EQ(facts.sent.back(), (std::pair<u32, std::u16string>{ActivityFlagAssistant::FactEnded, u"3"}));
}

// An ending flag clears the host's listing that names it, then asks "dalloc" to destroy it; a
// refused destroy leaves it to the next deletion, which asks again.
TEST_F(PoxActivityFlagAssistantTest, AnEndingFlagClearsItsListingAndIsDestroyedUntilDalloc)
{
    // One check to make the listing and one to fill it, so that there is something to clear.
    runFor(2);
    ASSERT_EQ(listing().updates.size(), 2u);
    // Success 0 is a reply that refuses, as opposed to a request that fails.
    dalloc.answer = u"<Answer><Success>0</Success></Answer>";
    assistant->deleteActivityFlag();
    local.settle();
    // Both properties are set to 0 in the same order in which they were written, after the two
    // original updates.
    EXPECT_EQ(listing().updates, (std::vector<std::u16string>{u"2 flagdoid=900", u"2 flagstarttime=990.5",
                                                              u"2 flagdoid=0", u"2 flagstarttime=0"}));
    ASSERT_EQ(dalloc.calls.size(), 1u);
    // Long enough for the next 15-second sweep to fall due. The single fact is the one sent by the
    // deletion itself.
    runFor(20);
    EXPECT_EQ(facts.sent.size(), 1u) << "no checks after the ending";
    dalloc.answer = u"<Answer><Success>1</Success></Answer>";
    assistant->deleteActivityFlag();
    local.settle();
    EXPECT_EQ(dalloc.calls.size(), 2u);
    // The repeated deletion sends its own fact as well, so the count follows the attempts and not
    // the flags destroyed.
    EXPECT_EQ(facts.sent.size(), 2u);
    assistant->deleteActivityFlag();
    local.settle();
    EXPECT_EQ(dalloc.calls.size(), 2u) << "destroyed: nothing more";
}

// The system messages go to the host through the environment's sender as the registered messages,
// worded as the static data says, the flag's topic filled in as it stands.
TEST_F(PoxActivityFlagAssistantTest, APreemptedFlagTellsItsHostInTheRegisteredMessageWithItsTopic)
{
    // The key order names the argument that fills the "%s", here the topic.
    LoadMessageRows(ActivityFlagMessagePreempted, u"Flag [%s] gave way to an older one.", u"key=topic");
    // The topic is full of characters that mean something to a formatter or a query string. It has
    // to arrive unchanged, so it may only be passed as an argument, never as part of the format,
    // and the "&" must survive the trip through the query.
    flag.topicText = u"50% off & $numSecs %s %n";
    Flag older;
    older.doid = 800;
    older.host = 7000002;
    // The flags stand 30 apart with radii of 20 each, so 30 is less than 40 and they overlap. The
    // start of 980 is earlier than 990.5, which makes this the older one.
    older.at = {30, 0, 0};
    older.start = 980.0;
    WobPresenceNode* n = directory->addPresence(&older);
    directory->updatePresence(n, older.at, 20);
    runFor(1);
    // The node is taken out before the first assertion that could leave the test, since the
    // directory would otherwise keep a pointer to a flag that is gone from the stack.
    directory->removePresence(n);
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(message.calls[0].command, u"add");
    EXPECT_EQ(Value(message.calls[0].query, u"doid"), u"7000001");
    EXPECT_EQ(Value(message.calls[0].query, u"initiatordoid"), u"0");
    EXPECT_EQ(Value(message.calls[0].query, u"messagetype"), u"0");
    EXPECT_EQ(Value(message.calls[0].query, u"text"), u"Flag [50% off & $numSecs %s %n] gave way to an older one.");
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0], (std::pair<u32, std::u16string>{ActivityFlagAssistant::FactEnded, u"4"}));
}

TEST_F(PoxActivityFlagAssistantTest, ATimedOutFlagTellsItsHostInTheRegisteredMessage)
{
    LoadMessageRows(ActivityFlagMessageTimedOut,
                    u"System Message: Your Activity Flag and listing were removed because they timed out.", u"");
    // Started at 990.5, the flag now lasts only until 995.5, which the first check finds already
    // past. With the usual 3600 it would run until 4590.5.
    flag.life = 5.0;
    runFor(1);
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(Value(message.calls[0].query, u"doid"), u"7000001");
    EXPECT_EQ(Value(message.calls[0].query, u"text"),
              u"System Message: Your Activity Flag and listing were removed because they timed out.");
    ASSERT_EQ(facts.sent.size(), 1u);
    EXPECT_EQ(facts.sent[0], (std::pair<u32, std::u16string>{ActivityFlagAssistant::FactEnded, u"2"}));
}

}  // namespace

// The assistant's five messages, the client manager's three and the two texts beside it.
TEST(ActivityFlagMessages, TheMessagesAreRegisteredWithTheirTextsAndArguments)
{
    // Each row pairs a handle with its default text and its sample arguments; a "$name" in the
    // text has its key in the arguments, with "%s" for text and "%d" for a number.
    const struct
    {
        _dataDrivenSysMesgHandle* handle;
        const char16_t* text;
        const char16_t* arguments;
    } rows[] = {
        {ActivityFlagAssistantMessage(ActivityFlagMessagePreempted),
         u"System Message: Activity flag $topic was pre-empted by an older nearby activity flag.", u"topic=%s"},
        {ActivityFlagAssistantMessage(ActivityFlagMessageTimedOut),
         u"System Message: Your Activity Flag and listing were removed because they timed out.", u""},
        {ActivityFlagAssistantMessage(ActivityFlagMessageEmptyTooLong),
         u"System Message: Activity flag $topic has ended because it was empty too long.", u"topic=%s"},
        {ActivityFlagAssistantMessage(ActivityFlagMessageHostAwayWarning),
         u"System Message: first warning: Activity flag $topic will end in $numSecs seconds unless you return to host "
         u"it.",
         u"topic=%s&numSecs=%d"},
        {ActivityFlagAssistantMessage(ActivityFlagMessageHostAwayTooLong),
         u"System Message: Activity flag $topic has ended because host was away too long.", u"topic=%s"},
        {ActivityFlagClientMessage(ActivityFlagTextVerifying),
         u"System Message: Verifying permissions to list activity flag, please wait....", u""},
        {ActivityFlagClientMessage(ActivityFlagTextCreating), u"System Message: Creating activity flag, please wait....",
         u""},
        {ActivityFlagClientMessage(ActivityFlagTextReplaceListed),
         u"System Message: If you list a new activity, your existing one will be delisted and the marker destroyed. "
         u"Do you want to continue?",
         u""},
        {ActivityFlagSorryMessage(),
         u"System Message: Sorry, cannot list activity flag at this time because of system errors, please try again "
         u"later.",
         u""},
        {RepossessHelperTagMessage(),
         u"Helper Tag: Retrieve your belongings at any time with the Repossess command in My Things.", u""},
    };
    std::vector<std::u16string> names;
    for (const auto& row : rows) {
        SCOPED_TRACE(NarrowText(row.text));
        _dataDrivenSysMesgHandle* handle = row.handle;
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle->shortName.chars(), nullptr);
        // The registry answers the entry by its name, as registered.
        EXPECT_EQ(RegisterDataDrivenSysMesg(handle->shortName.chars(), u"other", 0u), handle);
        // Checked after the second registration on purpose: the wording "other" passed there must
        // not have replaced the original.
        EXPECT_EQ(handle->description, StringId(row.text));
        // The same body handle number is what LoadMessageRows writes into a row to reach this
        // entry.
        const _dataDrivenSprintfHandle* body = DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle);
        ASSERT_NE(body, nullptr);
        const WChar* sample = body->sampleQuery.chars();
        // A message without arguments may have a null sample, which counts as empty here.
        EXPECT_EQ(std::u16string(sample != nullptr ? sample : u""), row.arguments);
        names.push_back(handle->shortName.chars());
    }
    // Sorting brings equal names together, so adjacent_find sees a duplicate wherever it stood in
    // the table.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name for each";
    // Both ends of the range are tried: -1 lies just before the first message, and the count is
    // one past the last.
    EXPECT_EQ(ActivityFlagAssistantMessage(-1), nullptr);
    EXPECT_EQ(ActivityFlagAssistantMessage(ActivityFlagMessageCount), nullptr);
    EXPECT_EQ(ActivityFlagClientMessage(-1), nullptr);
    EXPECT_EQ(ActivityFlagClientMessage(ActivityFlagClientTextCount), nullptr);
}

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
        // A code that was not registered yet would be created by the call above with "other", an
        // empty sample and no origin, and the comparisons below would then fail.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->shortDescription, StringId(f.description)) << f.code;
        // The sample is compared in its encoded form, so the "%20" in the topic stays as it is.
        EXPECT_EQ(type->sampleQuery, StringId(f.sample)) << f.code;
        EXPECT_EQ(type->originType, DataWarehouseFactOriginClient) << f.code;
    }
}
