// What the avatar wears and the items acting on it: slots, putting on and taking off, what taking
// off restores, the ownership re-check and the safe lookset, and item tasks over a loopback item
// service and change-me service with the items' scripts served from memory.
#include "Av3/Avatar3Accoutrements.h"

#include "Av3/Avatar3PobTasks.h"
#include "Script/PixScriptEngine.h"

#include "Av3PlainAvatar.h"
#include "LocalServices.h"
#include "MemScriptAssets.h"
#include "TestLogCapture.h"
#include "ScriptedZsAvInfoManager.h"
#include "TextSysMesgSender.h"
#include "ZoneDouble.h"
#include "Perm/PermMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The queries, answers and log texts below spell this doid out as 4660.
constexpr u64 Doid = Av3RigDoid;
// The suffix makes 7777 a 64-bit value before the shift; shifting a 32-bit int by 32 is undefined.
constexpr u64 LocalHost = 0x0A000001ull | (7777ull << 32);

// The data-driven texts of a test process carry a marker in front of the text.
bool EndsWith(const std::u16string& text, const std::u16string& end)
{
    // The size is compared first because the subtraction is unsigned: for a text shorter than the
    // ending it would wrap round, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
#define EXPECT_ENDS_WITH(whole, tail) EXPECT_TRUE(EndsWith(whole, tail)) << std::string((whole).begin(), (whole).end())

// Nil, an invalid value and a null text all become "<nil>", since a std::string must not be built
// from a null pointer. A failed comparison then also shows what was there.
std::string TextOfValue(const ScriptValue& v)
{
    const char* t = v.isValid() && !v.isNil() ? static_cast<const char*>(v) : nullptr;
    return t != nullptr ? t : "<nil>";
}

// Keeps the texts in the order sent and drops the delay, so a delayed message can be checked at
// once.
class Messages final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64, int, const WChar* text) override { sent.emplace_back(text); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { sent.emplace_back(text); }
    std::vector<std::u16string> sent;
};

// Each request becomes one line such as "501 __checkOwnershipAndPutOn", so a test can compare the
// whole list, order included.
class Verbs final : public PixAv3PobVerbs
{
public:
    void performVerbOnPob(u64 poid, const WChar* verb) override { asked.push_back(std::to_string(poid) + " " + std::string(verb, verb + std::char_traits<char16_t>::length(verb))); }
    std::vector<std::string> asked;
};

// Marshals the record and feeds it to the avatar's sink, so the state table is filled by the
// avatar's own decoding and not written directly. The ASSERT leaves only this helper; the calling
// test runs on after a failure.
void Member(Avatar3* avatar, const Avatar3Dasp& r)
{
    PoTbuf* t = Avatar3DaspMarshal(r);
    ASSERT_TRUE(avatar->daspSink()->takeDasp(t, 0, t->length()));
}

void SkinMember(Avatar3* avatar, u32 code, const char16_t* skute, const char16_t* texture)
{
    Avatar3Dasp r{};
    r.code = code;
    // Code 41 fills the intrinsic hair and 43 the intrinsic head; any other code uses the common
    // skin record. Codes 51 to 58 end up as skins 0 to 7 of the state table, so 52 is the hair's
    // skin 1.
    Avatar3DaspSkin& skin = code == 41 ? r.intrinsicHair : code == 43 ? r.intrinsicHead : r.skin;
    SetFile(skin.skuteName, skute);
    skin.numTextureNames = 1;
    SetFile(skin.textureNames[0], texture);
    Member(avatar, r);
}

class Avatar3AccoutrementsTest : public ::testing::Test
{
protected:
    // The scripts are constructed from the avatar's environment and the local queue, so both
    // members have to be declared before them. Doid and every poid the tests look up at the
    // services are homed on this host.
    Avatar3AccoutrementsTest() : scripts(a.env, local.vq.queue())
    {
        SetAvManClientFactory(a.env, local.factory);
        SetSysMesgSender(a.env, &messages);
        a.env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
        local.serve(&pobman);
        local.serve(&changeMe);
        local.homeHere({Doid, 900, 901, 902, 77});
        // The avatar's script engine is made again over the scripts served here.
        DeleteMyFidScriptEngine(a.env);
        a.avatar->setEnvironment(a.env);
    }
    // An operating source of truth of the skeleton, wearing its skins and the intrinsic head and hair.
    void wear(const char16_t* skeleton)
    {
        // The names tell where a skin came from: "my..." is intrinsic, "worn0" to "worn7" is what
        // the avatar arrived with, and anything else was set by an item. The members are fed
        // before the avatar starts operating.
        SkinMember(a.avatar, 41, u"myhair", u"myhair.dds");
        SkinMember(a.avatar, 43, u"myhead", u"");
        for (u32 s = 0; s < 8; ++s)
            SkinMember(a.avatar, 51 + s, (u"worn" + std::u16string(1, char16_t(u'0' + s))).c_str(), u"worn.jpg");
        a.operateAs(1, skeleton);
    }
    Avatar3Accoutrements& acc() { return a.avatar->accoutrements(); }
    std::u16string skute(u32 s) { return FileName(a.avatar->stateTable().skin[s].skuteName); }
    std::u16string texture(u32 s) { return FileName(a.avatar->stateTable().skin[s].textureNames[0]); }
    // An item script's value.
    ScriptValue item(const std::string& lua)
    {
        // Runs the text as a Lua chunk and returns its result, so the text has to be a complete
        // "return { ... }" statement.
        ScriptValue v;
        EXPECT_EQ(a.avatar->scriptEngine()->runBufferWithResult(&v, lua.c_str(), static_cast<int>(lua.size()), "item"), 0);
        return v;
    }
    int facts(u32 code)
    {
        int n = 0;
        for (const auto& f : a.facts.sent)
            n += f.code == code;
        return n;
    }
    // Delivers the services' answers, then steps the avatar. One answer can lead to a further
    // request or a script load, so the pair is repeated; a test that wants to see a state in
    // between calls local.settle() alone.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            local.settle();
            a.avatar->step();
        }
    }

    // Members are destroyed from the last to the first: the scripts go before the avatar, and the
    // avatar before the messages and services its environment was given.
    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService changeMe{u"ChangeMe"};
    Messages messages;
    Av3PlainAvatar a;
    MemScriptAssets scripts;
};

// A hair item made for the ft0 skeleton, with one skute and one texture. On an mt0 avatar the same
// item is refused.
const char* kHair =
    "return { pobType = 'accoutrement', accoutrementType = 'hair', skeleton = 'ft0',"
    "  edprops = function() return { { 'HairSkuteName', 'kft0hr09' }, { 'HairTextureNames0', 'red.jpg' } } end }";

}  // namespace

TEST(Av3AccoutrementSlots, TypesPropertiesAndSlots)
{
    struct Case
    {
        const char16_t* type;
        u32 slot;
        const char16_t* property;
    } cases[] = {
        {u"upperBody", 1, u"upperBodyPoid"},  {u"hair", 3, u"hairPoid"},        {u"eyebrowPencil", 7, u"eyebrowPencilPoid"},
        {u"face", 10, u"facePoid"},           {u"outfit", 12, u"lastAppliedOutfit"}, {u"lookset", 13, u"lastAppliedLookset"},
        {u"hat", 0, nullptr},                 {u"", 0, nullptr},
    };
    // Slot 0 stands for a type that has no slot. A missing property is compared as "-", because no
    // string can be built from a null name.
    for (const Case& c : cases) {
        EXPECT_EQ(Av3AccoutrementSlot(c.type), c.slot);
        const WChar* p = Av3AccoutrementProperty(c.slot);
        EXPECT_EQ(p != nullptr ? std::u16string(p) : u"-", c.property != nullptr ? c.property : u"-");
    }
    EXPECT_EQ(Av3AccoutrementProperty(11), nullptr);
}

TEST_F(Avatar3AccoutrementsTest, PuttingOnRecordsTheSlotSetsTheItemsPropertiesAndReportsOnce)
{
    wear(u"ft0");
    const ScriptValue hair = item(kHair);
    acc().doVerbForActivePobResult(u"putOn", hair, 77);
    EXPECT_EQ(acc().worn(3), 77u);
    // Slot numbers and skin indices differ: hair is accoutrement slot 3 but skin 1.
    EXPECT_EQ(skute(1), u"kft0hr09");
    EXPECT_EQ(texture(1), u"red.jpg");
    EXPECT_EQ(facts(243), 1);
    EXPECT_EQ(a.facts.sent.back().key(u"poid"), "77");
    // The same item again: no second fact.
    acc().doVerbForActivePobResult(u"putOn", hair, 77);
    EXPECT_EQ(facts(243), 1);
    // A try-on (poid 0) applies the properties without a slot or a fact.
    acc().removeAccoutrement(3);
    // Slot 3 was emptied just before, so a poid found there now could only come from the try-on.
    // The count of facts stays at 1 for the same reason.
    acc().doVerbForActivePobResult(u"tryOn", hair, 0);
    EXPECT_EQ(acc().worn(3), 0u);
    EXPECT_EQ(skute(1), u"kft0hr09");
    EXPECT_EQ(facts(243), 1);
}

TEST_F(Avatar3AccoutrementsTest, TakingOffHairRestoresTheIntrinsicHair)
{
    wear(u"ft0");
    acc().doVerbForActivePobResult(u"putOn", item(kHair), 77);
    // The item is evaluated again, so taking off works with a different table than putting on did.
    // The slot is matched by the accoutrement type, not by the table's identity.
    acc().doVerbForActivePobResult(u"takeOff", item(kHair), 77);
    EXPECT_EQ(acc().worn(3), 0u);
    EXPECT_EQ(skute(1), u"myhair");
    // The colour scheme keeps no hair file: the emptied texture is filled from the intrinsic hair.
    EXPECT_EQ(texture(1), u"myhair.dds");
}

TEST_F(Avatar3AccoutrementsTest, TheEyebrowPencilAlsoRestoresTheHeadOfAnMt0Avatar)
{
    for (const char16_t* skeleton : {u"mt0", u"ft0"}) {
        // Each skeleton gets an avatar of its own, so the second round cannot see what the first
        // one restored.
        Av3PlainAvatar b;
        SkinMember(b.avatar, 43, u"myhead", u"");
        SkinMember(b.avatar, 51, u"pencilled", u"face.jpg");
        b.operateAs(1, skeleton);
        Avatar3DaspTable& t = b.avatar->stateTable();
        // The scheme's colour and the current feature colour differ, so a restored 0x112233 can be
        // told from an untouched 0x445566. The colour comes back on both skeletons; the head's
        // skute changes from "pencilled" to "myhead" on mt0 only.
        t.colorScheme.colorSchemeArray[7].color = 0x112233;
        t.skinHeader.featureColors[7].color = 0x445566;
        b.avatar->accoutrements().removeAccoutrement(7);
        EXPECT_EQ(t.skinHeader.featureColors[7].color, 0x112233u);
        EXPECT_EQ(FileName(t.skin[0].skuteName), std::u16string(skeleton) == u"mt0" ? u"myhead" : u"pencilled");
    }
}

TEST_F(Avatar3AccoutrementsTest, TheOwnershipCheckKeepsAnEmptyFaceSlotAndReactivatesWornItems)
{
    wear(u"ft0");
    Verbs verbs;
    acc().setPobVerbs(&verbs);
    Avatar3DaspAccoutrements& worn = a.avatar->stateTable().accoutrements;
    a.avatar->stateTable().accoutrementsPresent = 1;
    // All slots are cleared, then two are filled: slot 1 holds an item to check and slot 2 the
    // value 10, while the others stay at 0.
    worn = {};
    worn.upperBodyPoid = 501;
    worn.lowerBodyPoid = 10;  // the value 10 is never checked
    acc().setTryOnEnd(5000);
    acc().checkAllAccoutrementOwnership();
    // The whole list is compared, which shows that neither the 10 nor an empty slot led to a
    // request.
    EXPECT_EQ(verbs.asked, (std::vector<std::string>{"501 __checkOwnershipAndPutOn"}));
    EXPECT_EQ(acc().tryOnEnd(), 0u);
    // Empty slots 1 to 9 are taken off (glasses back to none), the face stays.
    EXPECT_EQ(skute(5), u"");
    EXPECT_EQ(skute(7), u"worn7");
    EXPECT_EQ(skute(3), u"worn3");  // slot 2 holds 10
}

TEST_F(Avatar3AccoutrementsTest, ALostLooksetPutsTheSafeLooksetOnAndALostOutfitNothing)
{
    wear(u"ft0");
    Avatar3DaspAccoutrements& worn = a.avatar->stateTable().accoutrements;
    worn.lastAppliedLookset = 300;
    worn.lastAppliedOutfit = 400;
    // The outfit is lost first, while no call has been made, so the single call seen later can
    // only belong to the lookset.
    a.avatar->onPobOwnershipLost(400);
    local.settle();
    EXPECT_TRUE(changeMe.calls.empty());
    a.avatar->onPobOwnershipLost(300);
    local.settle();
    ASSERT_EQ(changeMe.calls.size(), 1u);
    EXPECT_EQ(changeMe.calls[0].command, u"PutOnSafeLookset");
    EXPECT_EQ(changeMe.calls[0].query, u"avoid=4660");
    // Leaving a spa does the same.
    a.avatar->looks().setSpaDoid(8);
    // The spa is entered and left before the queue is settled. The total of 2 shows that the pair
    // added one call, not two.
    a.avatar->looks().setSpaDoid(0);
    local.settle();
    EXPECT_EQ(changeMe.calls.size(), 2u);
}

TEST_F(Avatar3AccoutrementsTest, CrossDressingIsRefusedWithItsMessage)
{
    // The item's script names ft0 while this avatar is mt0, and that mismatch is what refuses it.
    // Slot, skin and message are all checked, as a refusal must leave the first two alone.
    wear(u"mt0");
    a.avatar->setPilotMode(LocalHost, nullptr);
    acc().doVerbForActivePobResult(u"putOn", item(kHair), 77);
    EXPECT_EQ(acc().worn(3), 0u);
    EXPECT_EQ(skute(1), u"worn1");
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_TRUE(EndsWith(messages.sent[0], u"System Message: Sorry, cross dressing is not currently allowed."));
}

TEST_F(Avatar3AccoutrementsTest, ACloneForwardsTheVerbAndChangesNothing)
{
    SkinMember(a.avatar, 52, u"worn1", u"worn.jpg");
    a.operateAs(2);
    // On a clone the request leaves as event 102, which carries the poid and the verb; slots and
    // skins are left to the source of truth.
    a.avatar->onActivePobRequestsAction(u"putOn", item(kHair), 77);
    EXPECT_EQ(skute(1), u"worn1");
    const auto deves = a.admin.decodedDeves();
    ASSERT_EQ(deves.size(), 1u);
    EXPECT_EQ(deves[0].code, 102u);
    EXPECT_EQ(deves[0].activatablePob.poid, 77u);
    EXPECT_EQ(std::u16string(deves[0].activatablePob.verb.verb.chars()), u"putOn");
    // A copy receiving the event applies nothing and asks no service.
    Avatar3Deve e = deves[0];
    // The clone's own event is fed back to it. Only a source of truth starts an item lookup from
    // it, as the next test does.
    ASSERT_TRUE(Av3RigFeedDeve(a.avatar, Doid, e));
    local.settle();
    EXPECT_TRUE(pobman.calls.empty());
}

// --- Item tasks -------------------------------------------------------------------------------

TEST_F(Avatar3AccoutrementsTest, AnItemOwnedBySomebodyElseIsTakenOff)
{
    wear(u"ft0");
    // The slot is filled directly, as if the item had been put on earlier. The verb that arrives
    // is putOn, yet the item has to come off, because the answer names owner 9999 and not 4660.
    a.avatar->stateTable().accoutrements.hairPoid = 77;
    pobman.answer = u"<Answer><Owner>9999</Owner><Type>5</Type><Url>items/hair.zs</Url></Answer>";
    Avatar3Deve e{};
    e.code = 102;
    e.activatablePob.poid = 77;
    e.activatablePob.verb.verb = StringIdToStringIdLeaky(GetStringId(u"putOn"));
    TestLogCapture log(u"Avatar3");
    ASSERT_TRUE(Av3RigFeedDeve(a.avatar, Doid, e));
    settle();
    // A single lookup settles the matter: the foreign owner ends the task before any script is
    // loaded.
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"getpobs");
    EXPECT_EQ(pobman.calls[0].query, u"poid=77");
    EXPECT_EQ(acc().worn(3), 0u);
    EXPECT_EQ(skute(1), u"myhair");
    EXPECT_TRUE(log.has(u"ActivatablePobTask::onAvManClientXmlUserResult owner element found, but false, doid is 4660, poid is 77, verb is putOn\n", 3));
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
}

TEST_F(Avatar3AccoutrementsTest, AnOwnedItemsScriptCarriesTheVerbOut)
{
    wear(u"ft0");
    // The path equals the Url in the service's answer, which is how the task finds the script.
    // doVerb leaves its arguments in the global doVerbSeen, the evidence that it ran and with
    // what.
    scripts.put(u"items/hair.zs",
                "return { pobType = 'accoutrement', accoutrementType = 'hair', skeleton = 'ft0',"
                " doVerb = function(item, args) doVerbSeen = args.verb .. ' ' .. tostring(args.poid) end }");
    pobman.answer = u"<Answer><Owner>4660</Owner><Type>5</Type><Url>items/hair.zs</Url></Answer>";
    a.avatar->pobTasks().performVerbOnPob(77, u"takeOff");
    settle();
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    const char* seen = a.avatar->scriptEngine()->getGlobal("doVerbSeen");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(std::string(seen), "takeOff 77");
    EXPECT_EQ(facts(244), 1);
}

TEST_F(Avatar3AccoutrementsTest, AnOutfitStartsATaskForEachFoundItemAndNamesTheMissingOnes)
{
    wear(u"ft0");
    a.avatar->setPilotMode(LocalHost, nullptr);
    a.avatar->stateTable().accoutrements.upperBodyPoid = 55;
    // The answer has no Url, so the script's path is made from the skeleton and the product
    // number: ft0 and ProductsPid 2 give Av/ft0/zs2.zs.
    scripts.put(u"Av/ft0/zs2.zs", "return { pobType = 'outfit', doVerb = function() end }");
    pobman.answer = u"<Answer><Owner>4660</Owner><Type>1002</Type><ProductsPid>2</ProductsPid></Answer>";
    changeMe.answer = u"<Answer><avoid>4660</avoid><poid>900</poid><found><poid>901</poid><poid>902</poid></found>"
                      u"<name>Beach</name><missing><name>Hat</name><name>Scarf</name></missing></Answer>";
    pobman.hold = true;  // lookups are answered one by one: the items' own stay open
    a.avatar->pobTasks().performVerbOnPob(900, u"putOn");
    local.settle();
    ASSERT_EQ(pobman.held.size(), 1u);
    // Answers only the outfit's own lookup. The task then loads the script, asks the change-me
    // service for the realized outfit and starts one task for each found poid. Those lookups are
    // held in turn, which keeps the two tasks countable.
    pobman.answerHeld();
    settle();
    ASSERT_EQ(changeMe.calls.size(), 1u);
    EXPECT_EQ(changeMe.calls[0].command, u"GetRealizedOutfit");
    EXPECT_EQ(changeMe.calls[0].query, u"avoid=4660&poid=900");
    EXPECT_EQ(acc().worn(1), 0u);  // every accoutrement came off first
    ASSERT_EQ(pobman.calls.size(), 3u);
    EXPECT_EQ(pobman.calls[1].query, u"poid=901");
    EXPECT_EQ(pobman.calls[2].query, u"poid=902");
    // Only the tasks of 901 and 902 remain; the outfit's own task has ended.
    EXPECT_EQ(a.avatar->pobTasks().count(), 2);
    ASSERT_FALSE(messages.sent.empty());
    EXPECT_ENDS_WITH(messages.sent.back(),
              u"System Message: The Outfit Beach refers to items you do not currently own.  The items from this outfit "
              u"that you are missing are: Hat, Scarf.");
    a.avatar->pobTasks().cancelAll();
    // Each open lookup is cancelled once, one for each remaining task.
    EXPECT_EQ(pobman.cancels, 2);
}

TEST_F(Avatar3AccoutrementsTest, ALooksetOfProductThreeIsNotOwned)
{
    wear(u"ft0");
    // The owner is right, but with type 1001 and product 3 the task stops as if no product number
    // had been given. The change-me service is therefore never asked.
    pobman.answer = u"<Answer><Owner>4660</Owner><Type>1001</Type><ProductsPid>3</ProductsPid></Answer>";
    TestLogCapture log(u"Avatar3");
    a.avatar->pobTasks().performVerbOnPob(900, u"putOn");
    settle();
    EXPECT_TRUE(log.has(u"tag=5ef6e0c0 ActivatablePobTask::onAvManClientXmlUserResult: no ProductsPid in pob data; doid=4660 poid=900\n", 2));
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    EXPECT_TRUE(changeMe.calls.empty());
}

TEST_F(Avatar3AccoutrementsTest, InTheMessengerAnotherAvatarsVerbIsDropped)
{
    wear(u"ft0");
    a.env->setIntegerVariable(GetStringId(u"ZamtaIm"), 1);
    // In the messenger the verb is only carried out for the pilot's avatar. 42 is not 4660, so no
    // request is made and no task is left behind.
    a.env->setIntegerVariable(GetStringId(u"pilotDoid"), 42);
    a.avatar->pobTasks().performVerbOnPob(900, u"putOn");
    local.settle();
    EXPECT_TRUE(pobman.calls.empty());
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    // The pilot's own avatar asks with its home and owner.
    a.env->setIntegerVariable(GetStringId(u"pilotDoid"), static_cast<s64>(Doid));
    pobman.hold = true;
    a.avatar->pobTasks().performVerbOnPob(900, u"putOn");
    local.settle();
    ASSERT_EQ(pobman.calls.size(), 1u);
    // The messenger's query is longer than the usual "poid=...": it names the item's poid as the
    // home doid and adds the owner.
    EXPECT_EQ(pobman.calls[0].query, u"homedoid=900&owner=4660&poid=900");
}

TEST_F(Avatar3AccoutrementsTest, ATryOnEndsThirtyStepsASecondLaterAndIsNotShortened)
{
    wear(u"ft0");
    a.avatar->stateTable().accoutrementsPresent = 1;  // nothing worn
    scripts.put(u"av/ft0/zs1000341.zs",
                "return { pobType = 'accoutrement', accoutrementType = 'hair', skeleton = 'ft0',"
                " nameFunc = function() return 'Red Wig' end,"
                " edprops = function() return { { 'HairSkuteName', 'kft0hr09' } } end }");
    TestLogCapture log(u"Avatar3");
    a.avatar->onProductAction(2000, u"tryOn", 1000341, 60);
    settle();
    // The end is the start step plus 30 steps for each second: 2000 + 60 * 30 = 3800.
    EXPECT_EQ(acc().tryOnEnd(), 2000u + 1800u);
    EXPECT_EQ(skute(1), u"kft0hr09");
    ASSERT_FALSE(messages.sent.empty());
    EXPECT_ENDS_WITH(messages.sent.back(), u"System Message: You have 60 seconds to try on Red Wig.  After that, you will go "
                                    u"back to wearing your original clothes.");
    a.avatar->onProductAction(2100, u"tryOn", 1000341, 10);
    settle();
    // The second try-on would end at 2100 + 10 * 30 = 2400, which lies before 3800, so the later
    // end is kept.
    EXPECT_EQ(acc().tryOnEnd(), 3800u);
    EXPECT_TRUE(log.has(u"TryOn: Doid 4660 Not Extending Time\n", 4));
    // At the end the owned items come back: the empty hair slot restores the intrinsic hair.
    a.clock.currentStepNumber = 3800;
    // The clock stands exactly on the end step, so the try-on ends on that step and not on the one
    // after it.
    a.avatar->step();
    EXPECT_EQ(acc().tryOnEnd(), 0u);
    EXPECT_EQ(skute(1), u"myhair");
    EXPECT_TRUE(log.has(u"TryOn: Doid 4660 Ending TryOn\n", 4));
}

namespace {

// Answers every check with the given result and keeps what it was asked.
class Permissions final : public PixPermMan
{
public:
    // Records the action, and of the bindings only the one called "verb". The answer is the
    // current result, so a test can switch from refusing (0) to allowing (1) between two requests.
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings,
                          const ScriptValue&, bool) override
    {
        actions.emplace_back(action);
        for (int i = 0; i < count; ++i)
            if (std::string(bindings[i].name) == "verb")
                verbs.emplace_back(static_cast<const char*>(bindings[i].binding));
        return ScriptValue(result);
    }
    int result = 0;
    std::vector<std::u16string> actions;
    std::vector<std::string> verbs;
};

}  // namespace

TEST_F(Avatar3AccoutrementsTest, AChangeOfClothesThePlaceRefusesIsNotMade)
{
    Permissions perms;
    ZoneManDouble zones;
    ZoneDouble everywhere;
    // The zone contains every point, so the avatar's position has no influence on the outcome.
    everywhere.containsFn = [](const Triple&) { return true; };
    zones.zones.push_back(&everywhere);
    ScriptedZsAvInfoManager avatars;
    a.env->setVariable(PermManEnvName, static_cast<PixPermMan*>(&perms), true);
    a.env->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&avatars), true);
    SetZoneMan(&zones, a.env);
    wear(u"ft0");
    a.avatar->step();
    scripts.put(u"items/hair.zs",
                "return { pobType = 'accoutrement', accoutrementType = 'hair', skeleton = 'ft0',"
                " doVerb = function(item, args) doVerbSeen = args.verb end }");
    pobman.answer = u"<Answer><Owner>4660</Owner><Type>5</Type><Url>items/hair.zs</Url></Answer>";
    TestLogCapture log(u"Avatar3");
    a.avatar->pobTasks().performVerbOnPob(77, u"putOn");
    settle();
    // Exactly one question was asked, under one action name and with the verb bound. It was asked
    // although the owner is right, so ownership alone does not let the script run.
    EXPECT_EQ(perms.actions, (std::vector<std::u16string>{u"AccoutrementChange"}));
    EXPECT_EQ(perms.verbs, (std::vector<std::string>{"putOn"}));
    EXPECT_EQ(a.avatar->scriptEngine()->getGlobal("doVerbSeen").isNil(), true);
    EXPECT_TRUE(log.has(u"ActivatablePobTask::finishActivatingPob: permission denied, doid is 4660, poid is 77, verb is putOn\n", 3));
    // The avatar's permissions helper hears of the refusal (its record goes out under member 132).
    EXPECT_EQ(std::count(a.admin.danimCodes.begin(), a.admin.danimCodes.end(), 132u), 1);
    // Allowed, the item's script runs.
    perms.result = 1;
    // The same item and verb are used again, so the changed permission is the only difference from
    // the refused attempt.
    a.avatar->pobTasks().performVerbOnPob(77, u"putOn");
    settle();
    EXPECT_EQ(TextOfValue(a.avatar->scriptEngine()->getGlobal("doVerbSeen")), "putOn");
    // The zones are locals of this test, while the environment belongs to the fixture and outlives
    // them, so the pointer is taken out before they go.
    SetZoneMan(nullptr, a.env);
}

TEST_F(Avatar3AccoutrementsTest, AScriptLoadInFlightEndsWithTheTasks)
{
    wear(u"ft0");
    scripts.put(u"items/hair.zs", "return { pobType = 'accoutrement', accoutrementType = 'hair', skeleton = 'ft0',"
                                  " doVerb = function() doVerbSeen = true end }");
    scripts.fs.setDeferReads(true);  // the item's script file is read only when the test says
    pobman.answer = u"<Answer><Owner>4660</Owner><Type>5</Type><Url>items/hair.zs</Url></Answer>";
    a.avatar->pobTasks().performVerbOnPob(77, u"takeOff");
    settle();
    ASSERT_EQ(pobman.calls.size(), 1u);
    ASSERT_GE(scripts.fs.deferredReads(), 1);
    EXPECT_EQ(a.avatar->pobTasks().count(), 1);  // the owner is confirmed, the script is loading
    // The task ends while its file read is still outstanding. The read completes afterwards, and
    // its late result must find no task to continue: doVerb would otherwise set doVerbSeen.
    a.avatar->pobTasks().cancelAll();
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    scripts.fs.runDeferredReads();
    settle();
    EXPECT_TRUE(a.avatar->scriptEngine()->getGlobal("doVerbSeen").isNil());
}

TEST_F(Avatar3AccoutrementsTest, ATryOnWithoutAScriptNameIsDroppedAndTasksEndWithTheirRequests)
{
    // No skin header yet: the product's script name cannot be made.
    a.avatar->onProductAction(2000, u"tryOn", 1000341, 60);
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    a.avatar->onProductAction(2000, u"putOn", 1000341, 60);  // only "tryOn" is a product action
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
    // A lookup in flight is cancelled when the tasks end.
    wear(u"ft0");
    // The held lookup keeps the task in flight, so cancelling the tasks has a request to cancel at
    // the service too.
    pobman.hold = true;
    a.avatar->pobTasks().performVerbOnPob(77, u"putOn");
    local.settle();
    ASSERT_EQ(pobman.held.size(), 1u);
    a.avatar->pobTasks().cancelAll();
    EXPECT_EQ(pobman.cancels, 1);
    EXPECT_EQ(a.avatar->pobTasks().count(), 0);
}
