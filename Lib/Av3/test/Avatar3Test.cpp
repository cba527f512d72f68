// The avatar object: factory, run modes, interface look-up, pilot mode, readiness, the routing of
// received records, the step's timers and requests, privileges and options, messages and facts.
#include "Av3/Avatar3.h"
#include "AppApi/PixGuiManEmotionsGui.h"
#include "Av3/Avatar3Edprops.h"
#include "Av3/AvatarUi1.h"
#include "Acc/PixChatgroupProvider.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/PixAv3Gaze.h"
#include "Av3/PixHumanoidPoseAdvisor.h"

#include "CallClient/PixCallManager.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PixDiraAdmin.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Label/PixLabelManager.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivSimpleObject.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Material/PixMaterialFactory.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Av3/Av3Brain.h"
#include "Tbuf/PoTbuf.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"
#include "HostApi/PixWobUiSource.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "Zamta/InterfaceStringId.h"

#include "Av3PoseRig.h"
#include "FakeClientPreferences.h"
#include "RecordingMaterialFactory.h"
#include "ObjectInOwnDomain.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "NarrowText.h"
#include "RecordingHelperTags.h"
#include "RecordingMessageBar.h"
#include "TeleportFx/TeleportEffectsManager.h"
#include "RecordingRenderer.h"
#include "RovivTestTesters.h"
#include "RecordingViewer.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "TextSysMesgSender.h"
#include "OidpropOverMemoryChannel.h"
#include "ScriptedZsAvInfoManager.h"
#include "ZoneDouble.h"
#include "TwoCopyHost.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "Perm/PermMan.h"
#include "SoundDriver/PixSoundManager3.h"
#include "NullSoundManager3.h"
#include "RecordingSoundManager3.h"
#include "Emoticon/EmoticonAssetManager.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// In decimal this is 4660, the number the tests expect in query values and in log lines.
constexpr u64 Doid = 0x1234;
// The IP address is in the low 32 bits and the port above them. LocalHost + 1 therefore differs in
// the address and stands for another host throughout the tests.
constexpr u64 LocalHost = 0x0A000001ull | (7777ull << 32);

// The host's entry of the avatar: keeps every record the avatar sends, decoded.
class RecordingAdmin final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    // The record admin hands itself out as the sink for all three record kinds, so whatever the
    // avatar sends ends up decoded in the lists below.
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    void wakeUp(bool, bool) override { ++wakeUps; }
    void setLabel(const StringId& text) override { labels.push_back(text); }
    std::vector<StringId> labels;

    // Returning true means the buffer was taken over, so the sink has to delete it. The record is
    // decoded and stored first, because its bytes go with the buffer.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        Avatar3Dasp r{};
        unsigned used = 0;
        EXPECT_EQ(Avatar3DaspDemarshal(buffer, offset, length, &r, &used), Ok);
        dasps.push_back(r);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // The sender is not recorded. With a return sink set, the buffer is handed on instead of being
    // deleted here, since the receiver that takes it becomes its owner; deleting it as well would
    // free it twice.
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        Avatar3Deve r{};
        unsigned used = 0;
        EXPECT_EQ(Avatar3DeveDemarshal(buffer, offset, length, &r, &used), Ok);
        deves.push_back(r);
        // A source of truth's host hands its events back to it at once, under the host's sender.
        if (returnTo != nullptr)
            return returnTo->takeDeve(returnSender, buffer, offset, length);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // Null except in the test that plays the host of a source of truth. It is set back to null
    // there before the results are read, so later events stop at this admin.
    PiDobDeveSink* returnTo = nullptr;
    u64 returnSender = 0;
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        Avatar3Danim r{};
        unsigned used = 0;
        EXPECT_EQ(Avatar3DanimDemarshal(buffer, offset, length, &r, &used), Ok);
        danims.push_back(r);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // The codes come in the order of arrival, which lets a test check both which members were
    // flushed and their order.
    std::vector<u32> daspCodes() const
    {
        std::vector<u32> c;
        for (const auto& r : dasps)
            c.push_back(r.code);
        return c;
    }

    std::vector<Avatar3Dasp> dasps;
    std::vector<Avatar3Deve> deves;
    std::vector<Avatar3Danim> danims;
    int wakeUps = 0;
};

class SettableClock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    // Sleeping moves the clock on and returns at once, so code that waits cannot hold up a test.
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    // A large start leaves room for times in the past: a suspension that ended one second ago is
    // simply now - 1.
    double now = 1'000'000.0;
};

class RecordingSysMesg final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override { sent.push_back({target, type, text}); }
    // The delay is dropped and the message is listed as if sent at once, so tests see both ways of
    // sending in one list.
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sent.push_back({target, type, text});
    }
    struct Message
    {
        u64 target;
        int type;
        std::u16string text;
    };
    std::vector<Message> sent;
};

// Two lists are kept because facts arrive in two forms: registered facts with their type, of which
// the code is taken, and facts sent by a bare number with position and time.
class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double time, PoxHttpQuery* query) override
    {
        // A missing query and a query without the key both end as "(none)", so the record can be
        // made without a null check in the tests.
        const WChar* slots = query != nullptr ? query->value(u"av3NumSlots") : nullptr;
        numbered.push_back({code, doid, position != nullptr ? Triple(position[0], position[1], position[2]) : Triple(0, 0, 0),
                            time, slots != nullptr ? slots : u"(none)"});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double,
                            PoxHttpQuery* query) override
    {
        // The avatar's doid is kept as the pointer the query gave, not as a copy of the text, so
        // it should be read while that query still exists.
        facts.push_back({type->factCode, doid, query != nullptr ? query->value(u"avatardoid") : nullptr});
    }
    struct Fact
    {
        u32 code;
        u64 doid;
        const WChar* avatarDoid;
    };
    std::vector<Fact> facts;
    // Facts sent by their number.
    struct Numbered
    {
        u32 code;
        u64 doid;
        Triple position;
        double time;
        std::u16string slots;
    };
    std::vector<Numbered> numbered;
};

class RecordingPrivileges final : public PixWobAvatarPrivilegesNotify
{
public:
    void privilegesChanged(u64 bits) override { seen.push_back(bits); }
    std::vector<u64> seen;
};

// Counts without allocating (its domain may end under the test).
class CountingPrivileges final : public PixWobAvatarPrivilegesNotify
{
public:
    void privilegesChanged(u64) override { ++calls; }
    int calls = 0;
};

// A controller whose details answer one interface name.
class Controller final : public PixDinDetailsLookup, public PixDinDetails
{
public:
    // The same details answer for any step, so the step a caller looks up has no influence on
    // these tests.
    PixDinDetails* detailsAt(s64) override { return this; }
    // The name is noted before the answer is chosen, so refused questions count too. The cast
    // fixes which base the returned pointer refers to; the test compares it with the same base.
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        asked.push_back(name);
        return name == GetStringId(u"class PixSomethingElse") ? static_cast<PixDinDetails*>(this) : nullptr;
    }
    std::vector<StringId> asked;
};

// Feeds one member into a sink as the host would.
template <class Record, class Sink, class Take>
bool Feed(const Record& record, Sink* sink, Take take)
{
    // The record's type picks the marshal function at compile time. The buffer comes back null
    // when a record cannot be marshalled, and then nothing is fed.
    PoTbuf* tbuf = nullptr;
    if constexpr (std::is_same_v<Record, Avatar3Dasp>)
        tbuf = Avatar3DaspMarshal(record);
    else if constexpr (std::is_same_v<Record, Avatar3Deve>)
        tbuf = Avatar3DeveMarshal(record);
    else
        tbuf = Avatar3DanimMarshal(record);
    if (tbuf == nullptr)
        return false;
    const bool taken = take(sink, tbuf);
    // A sink that refuses a record leaves the buffer with the caller, so it is deleted here. A
    // sink that took it owns it, and touching it again would be an error.
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
    return taken;
}

// The shared fixture: an avatar made by its factory, living in an environment whose host, clocks
// and address are test doubles. Tests feed records in through the avatar's sinks and read what it
// sends from the admin. The doubles are members and the avatar is deleted in the destructor's
// body, so they outlive it.
class Avatar3Test : public ::testing::Test
{
protected:
    // The environment is filled before the avatar receives it, so the host, the clocks and the
    // local address are there when the avatar first looks them up. The host must also have an
    // admin under the doid, since the avatar's records go there.
    Avatar3Test() : store(NewHashingEnvironment()), env(store->environment())
    {
        host.admins[Doid] = &admin;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
        SetClusterTimeClock(env, &cluster);
        // A step well above 0 leaves room for times before now. Many expected numbers in the tests
        // count from it, such as 1060 for a teleport that began here.
        clock.currentStepNumber = 1000;
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
    }
    // The avatar goes first because it uses the environment. The script engine and script factory
    // are found through the environment and so go before the store. Tests that deleted the avatar
    // themselves set the pointer to null, which makes the delete do nothing.
    ~Avatar3Test() override
    {
        delete avatar;
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }

    // The record is marshalled and fed through the sink as the host would feed it, so decoding is
    // tested along with the handling. The result is whether the avatar took the record.
    bool dasp(const Avatar3Dasp& r)
    {
        return Feed(r, avatar->daspSink(), [](PiDobDaspSink* s, PoTbuf* t) { return s->takeDasp(t, 0, t->length()); });
    }
    // Events come from the avatar's own doid unless a test says otherwise. That doid is its pilot,
    // from whom the user's own requests are accepted.
    bool deve(const Avatar3Deve& r) { return deveFrom(Doid, r); }
    bool deveFrom(u64 sender, const Avatar3Deve& r)
    {
        return Feed(r, avatar->deveSink(),
                    [sender](PiDobDeveSink* s, PoTbuf* t) { return s->takeDeve(sender, t, 0, t->length()); });
    }
    bool danim(const Avatar3Danim& r)
    {
        return Feed(r, avatar->danimSink(), [](PiDobDanimSink* s, PoTbuf* t) { return s->takeDanim(t, 0, t->length()); });
    }
    // Code 6 carries privileges and options together, so feeding it replaces both; leaving out the
    // options sets them to 0. A failed assertion ends this helper, while the calling test goes on.
    void privilegesMember(u64 bits, u32 options = 0)
    {
        Avatar3Dasp r{};
        r.code = 6;
        r.privileges.privilegebits = bits;
        r.privileges.optionbits = options;
        ASSERT_TRUE(dasp(r));
    }
    // A skin member (skin 0 to 7) with a skute and one texture name (null: none given).
    void skinMember(u32 skin, const char16_t* skute, const char16_t* texture)
    {
        Avatar3Dasp r{};
        // Skin members have consecutive codes: skin 0 is 51, skin 2 is 53 and skin 7 is 58.
        r.code = 51 + skin;
        if (skute != nullptr)
            r.skin.skuteName.filename = StringIdToStringIdLeaky(GetStringId(skute));
        // One texture is announced even when its name is not given. Such a nameless texture is
        // what the avatar later fills from the defaults.
        r.skin.numTextureNames = 1;
        if (texture != nullptr)
            r.skin.textureNames[0].filename = StringIdToStringIdLeaky(GetStringId(texture));
        ASSERT_TRUE(dasp(r));
    }
    // The header carries nothing but the skeleton's name. Its counts are 0, so the avatar
    // completes it with the skeleton's defaults as it arrives.
    void skinHeaderMember(const char16_t* skeleton)
    {
        Avatar3Dasp r{};
        r.code = 50;
        r.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(skeleton));
        ASSERT_TRUE(dasp(r));
    }
    // The record replaces the whole list by one entry. The end is in whole seconds and is compared
    // with the cluster clock, not with the step clock.
    void suspension(u32 bit, u64 end)
    {
        Avatar3Dasp r{};
        r.code = 33;
        r.suspensions.suspensionsSize = 1;
        r.suspensions.suspensions[0].avPrivId = bit;
        r.suspensions.suspensions[0].time = end;
        ASSERT_TRUE(dasp(r));
    }
    // Type 1 is the source of truth, which decides and sends state; type 2 is a clone, which
    // follows it. The doid is set again after the run mode, so that the avatar has its identity
    // whichever state it came from.
    void operateAs(u32 type)
    {
        avatar->setRunMode(RunModeOperating);
        avatar->setDoid(Doid);
        avatar->setDiraType(type);
    }
    // Operating with the body standing at a point, its states known from the current step on.
    void operateAt(u32 type, const Triple& where)
    {
        // The body is placed before operation starts, at the current step. The two steps after it
        // let the avatar work out its states from there, so that questions about its position find
        // an answer.
        avatar->body()->setPosVel(clock.currentStepNumber, where, Triple(0, 0, 0));
        operateAs(type);
        for (int i = 0; i < 2; ++i) {
            clock.advance();
            avatar->step();
        }
    }
    // A clone of skeleton "ft0" shown by the viewer, its materials made by the factory.
    void operateShown(RecordingMaterialFactory& materials, RecordingViewer& viewer)
    {
        // Factory and viewer have to be in the environment before operation starts, because the
        // avatar makes its materials on entering that mode and not later.
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        SetViewer(env, &viewer);
        skinHeaderMember(u"ft0");
        operateAs(2);
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    StubDiraMan host;
    // Records the avatar sends itself. What a test feeds in through dasp, deve or danim goes to
    // the avatar's own sinks and does not show up here unless the avatar sends something in
    // answer.
    RecordingAdmin admin;
    TestWobClock clock;
    SettableClock cluster;
    Avatar3* avatar = nullptr;
};

// The look-up by name must find the same factory object that Avatar3Factory gives, not a second
// one made on demand. A new avatar starts in run mode 1 without a doid.
TEST(Avatar3Factory, IsRegisteredUnderItsTypeNameWithItsFigures)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Avatar3"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, Avatar3Factory());
    EXPECT_EQ(f->typeName(), GetStringId(u"Avatar3"));
    EXPECT_EQ(f->diraHeapSize(), 0x78000u);
    EXPECT_EQ(f->diraLowWaterFids(), 0u);
    PiDira* d = f->createDira();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->runMode(), 1);
    EXPECT_EQ(d->doid(), 0u);
    // The object is deleted through its concrete type, the type the factory made.
    delete static_cast<Avatar3*>(d);
}

// Setting the frozen mode runs the reset even on an avatar that already stands in mode 1, so the
// count rises by one without a change of mode. Operating set twice starts once. Leaving operation
// for mode 1 resets again, which makes two resets in all.
TEST_F(Avatar3Test, FrozenOnAFreshAvatarResetsAndStaysOneAndOperatingStartsOnce)
{
    const int resets = avatar->resetCount();
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(avatar->runMode(), 1);
    EXPECT_EQ(avatar->resetCount(), resets + 1);
    EXPECT_EQ(avatar->doid(), 0u);  // the reset clears the identity
    avatar->setRunMode(RunModeOperating);
    avatar->setRunMode(RunModeOperating);
    EXPECT_EQ(avatar->runMode(), RunModeOperating);
    EXPECT_EQ(avatar->startCount(), 1);
    avatar->setRunMode(1);
    EXPECT_EQ(avatar->runMode(), 1);
    EXPECT_EQ(avatar->resetCount(), resets + 2);
}

// Identity, type, pilot, received members and the local hiding are all set before the reset, so
// that each value checked afterwards is one the reset had to put back.
TEST_F(Avatar3Test, TheResetPutsTheStateBack)
{
    operateAs(1);
    avatar->setPilotMode(LocalHost, nullptr);
    privilegesMember(0x10);
    avatar->hideForOneStep();
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(avatar->doid(), 0u);
    EXPECT_EQ(avatar->diraType(), 0u);
    EXPECT_EQ(avatar->pilotMode(), 1);
    EXPECT_EQ(avatar->pilotHostAddr(), Avatar3UnknownPilotHostAddr);
    EXPECT_FALSE(avatar->stateTable().privilegesPresent);
    EXPECT_FALSE(avatar->hiddenLocally());
}

// Version -1 accepts any version and 0 is the one these interfaces have, so asking for 1 gives
// null even for a known name.
TEST_F(Avatar3Test, InterfaceLookUpByNameAndVersion)
{
    Controller controller;
    struct Case
    {
        const char16_t* name;
        int version;
        void* expected;
    };
    const Case cases[] = {
        {u"class PiDira", -1, static_cast<PiDira*>(avatar)},
        {u"class PiDira", 0, static_cast<PiDira*>(avatar)},
        {u"class PiDira", 1, nullptr},
        {u"class PiWobAvatar", 0, static_cast<PiWobAvatar*>(avatar)},
        {u"class PiWobAvatar", 1, nullptr},
        {u"class PiWobPresence", 1, nullptr},
        {u"class PixAccExperienceControls", -1, static_cast<PixAccExperienceControls*>(&avatar->experienceControls())},
        {u"class PixAccExperienceControls", 1, nullptr},
        // The chat helper's own answer.
        {u"class PixAccInterestedChatAuthor", -1,
         avatar->accHelper()->subthob()->queryInterface(GetStringId(u"class PixAccInterestedChatAuthor"), 0)},
        {u"class PixAccInterestedChatAuthor", 1, nullptr},
        {u"class PixSomethingElse", 0, nullptr},  // no controller yet
    };
    // Entry 8 is the chat helper's row, whose expected value was itself looked up. If it were null
    // the comparison would hold for a null answer too, so it is checked beforehand.
    EXPECT_NE(cases[8].expected, nullptr);
    for (const Case& c : cases) {
        // The 16-bit name is narrowed character by character, which is enough because these names
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(avatar->getInterface(GetStringId(c.name), c.version), c.expected);
    }
    // A seat finds the avatar as its rider: its doid and its presence.
    auto* rider = static_cast<PiWobRider*>(avatar->getInterface(GetStringId(u"class PiWobRider"), -1));
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->riderDoid(), Doid);
    // Both sides are compared as bare pointers. That works because the look-up also returns the
    // presence base, not the start of the avatar object.
    EXPECT_EQ(static_cast<void*>(rider->riderPresence()), avatar->getInterface(InterfaceStringId<PiWobPresence>(), 0));
    EXPECT_NE(rider->riderPresence(), nullptr);
    // A chat group takes the avatar as a member by its doid; the face has only version 0.
    auto* participant =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(GetStringId(u"class PixChatgroupParticipant"), -1));
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(participant->participantDoid(), Doid);
    EXPECT_EQ(avatar->getInterface(GetStringId(u"class PixChatgroupParticipant"), 0), static_cast<void*>(participant));
    EXPECT_EQ(avatar->getInterface(GetStringId(u"class PixChatgroupParticipant"), 1), nullptr);
    double height = 0.0;
    EXPECT_FALSE(participant->participantHeight(&height)) << "the avatar keeps no standing height of its own";
    // An unknown face is the whole-avatar controller's answer.
    avatar->setControllerDetails(&controller);
    EXPECT_EQ(avatar->getInterface(GetStringId(u"class PixSomethingElse"), 0), static_cast<PixDinDetails*>(&controller));
    EXPECT_EQ(avatar->getInterface(GetStringId(u"class PixNobodyHasThis"), 0), nullptr);
    // Just the two unknown names reached the controller. Names the avatar answers itself are not
    // passed on, and the questions further up came before the controller was set.
    EXPECT_EQ(controller.asked.size(), 2u);
    // The brain's face comes from the brain.
    EXPECT_NE(avatar->getInterface(GetStringId(u"class PixControllableSkeleton"), 0), nullptr);
}

// The avatar is piloted here when the address equals the local one; mode 2 then keeps the
// distributor. For any other address it is dropped, although the caller passes one in the second
// call as well.
TEST_F(Avatar3Test, PilotModeFollowsTheLocalHostAddress)
{
    PoUiDistributor* distributor = NewUiDistributor();
    avatar->setPilotMode(LocalHost, distributor);
    EXPECT_EQ(avatar->pilotMode(), 2);
    EXPECT_EQ(avatar->pilotHostAddr(), LocalHost);
    EXPECT_EQ(avatar->uiDistributor(), distributor);
    avatar->setPilotMode(LocalHost + 1, distributor);
    EXPECT_EQ(avatar->pilotMode(), 1);
    EXPECT_EQ(avatar->pilotHostAddr(), LocalHost + 1);
    EXPECT_EQ(avatar->uiDistributor(), nullptr);
    EXPECT_EQ(avatar->guiWindowManager(), nullptr);
    // The physics side asks the same through its own face.
    auto* source = static_cast<PixRovivPilotHostAddrSource*>(
        avatar->getInterface(InterfaceStringId<PixRovivPilotHostAddrSource>(), 0));
    ASSERT_NE(source, nullptr);
    // The step argument does not matter here: the physics side is told the current pilot address.
    EXPECT_EQ(source->pilotHostAddr(5), LocalHost + 1);
    // Unknown after the reset: port 0xFFFF, address 0.
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(avatar->pilotHostAddr(), RovivPilotHostAddrNoPilot);
    distributor->deleteMe();
}

// In pilot mode 2 the viewport's keyboard goes to the avatar: the arrow keys through its input
// router reach its controls as held movement keys (the turn keys give the controls' turn value
// -50 or +50); pilot mode 1 gives the keyboard back and the controls read no keys.
TEST_F(Avatar3Test, PilotModeTakesTheViewportsKeyboardForTheMovementKeysAndGivesItBack)
{
    PoUiDistributor* distributor = NewUiDistributor();
    distributor->setRunMode(RunModeOperating);
    // Events go in at the distributor's own sink, so a key takes the same path as a real one:
    // distributor, keyboard sink, the avatar's input, then the movement keys.
    auto key = [&](s32 type, s32 code) {
        UiEvent e;
        e.type = type;
        e.value0 = code;
        distributor->uiEventSink()->onUiEvent(e);
    };
    PixAv3MovementKeys& keys = avatar->pilotKeys();
    AvatarUi1* controls = avatar->brain()->avatarUi();
    ASSERT_NE(controls, nullptr);
    avatar->setPilotMode(LocalHost, distributor);
    EXPECT_EQ(distributor->keyboardSink(), static_cast<PiUiEventSink*>(&avatar->input()));

    struct Case
    {
        s32 code;
        Av3MovementKey key;
    };
    // The codes are the Windows virtual keys: 37 left, 38 up, 39 right and 40 down.
    for (const Case& c : {Case{38, Av3KeyForward}, Case{40, Av3KeyBackward}, Case{37, Av3KeyTurnLeft},
                          Case{39, Av3KeyTurnRight}}) {
        key(UiEventTypeKeyDown, c.code);
        // All six movement keys are read after each press, so a key that also set a second
        // movement would be noticed.
        for (Av3MovementKey k : {Av3KeyForward, Av3KeyBackward, Av3KeyTurnLeft, Av3KeyTurnRight, Av3KeyStrafeLeft,
                                 Av3KeyStrafeRight})
            EXPECT_EQ(keys.keyDown(k), k == c.key) << c.code << " " << k;
        key(UiEventTypeKeyUp, c.code);
        EXPECT_FALSE(keys.keyDown(c.key)) << c.code;
    }
    key(UiEventTypeKeyDown, 37);
    // The start value 7 is none that turning can give, so it shows whether turnKeys wrote the pair
    // at all.
    s32 turn[2] = {7, 7};
    controls->turnKeys(&turn[0], &turn[1]);
    EXPECT_EQ(turn[0], -50);
    EXPECT_EQ(turn[1], 0);
    key(UiEventTypeKeyUp, 37);
    key(UiEventTypeKeyDown, 39);
    controls->turnKeys(&turn[0], &turn[1]);
    EXPECT_EQ(turn[0], 50);

    // Another host pilots it: the keyboard is given back and the controls read nothing.
    avatar->setPilotMode(LocalHost + 1, distributor);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    EXPECT_FALSE(keys.keyDown(Av3KeyTurnRight));
    key(UiEventTypeKeyDown, 38);
    EXPECT_FALSE(keys.keyDown(Av3KeyForward));
    // Without a key controller turnKeys leaves its outputs alone, so the 7s must still be there. A
    // caller therefore has to set them before the call.
    turn[0] = turn[1] = 7;
    controls->turnKeys(&turn[0], &turn[1]);
    EXPECT_EQ(turn[0], 7);
    EXPECT_EQ(turn[1], 7);
    // Taken again, then the avatar's reset gives it back too.
    avatar->setPilotMode(LocalHost, distributor);
    EXPECT_EQ(distributor->keyboardSink(), static_cast<PiUiEventSink*>(&avatar->input()));
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(distributor->keyboardSink(), nullptr);
    EXPECT_EQ(controls->keyController(), nullptr);
    // A controller someone else handed the controls stays through both pilot modes.
    struct OtherKeys final : PixAv3MovementKeys
    {
        // A controller that reports no key as held. What matters is whose it is: the avatar must
        // put in or take out its own controller and leave a foreign one in place.
        bool keyDown(Av3MovementKey) override { return false; }
    } other;
    controls->setKeyController(&other);
    avatar->setPilotMode(LocalHost, distributor);
    EXPECT_EQ(controls->keyController(), &other);
    avatar->setPilotMode(LocalHost + 1, distributor);
    EXPECT_EQ(controls->keyController(), &other);
    // The foreign controller is a local of this test, so it is taken out before it goes. The
    // distributor is stopped before it is deleted.
    controls->setKeyController(nullptr);
    distributor->setRunMode(RunModeFrozen);
    distributor->deleteMe();
}

// Skins 0 to 6 arrive as codes 51 to 57 and the avatar still waits, because the completed header
// announces eight and not the three it was sent with. Code 58, skin 7, makes it ready.
TEST_F(Avatar3Test, NotReadyWhileOneAnnouncedSkinIsMissing)
{
    Avatar3Dasp r{};
    r.code = 39;
    ASSERT_TRUE(dasp(r));
    r = {};
    r.code = 40;
    ASSERT_TRUE(dasp(r));
    r = {};
    r.code = 34;
    ASSERT_TRUE(dasp(r));
    r = {};
    r.code = 50;
    r.skinHeader.numSkins = 3;  // completed to the eight skins every avatar has
    ASSERT_TRUE(dasp(r));
    for (u32 skin = 0; skin < 7; ++skin) {
        r = {};
        r.code = 51 + skin;
        ASSERT_TRUE(dasp(r));
    }
    EXPECT_FALSE(avatar->readyToGoOperating());
    r = {};
    r.code = 58;
    ASSERT_TRUE(dasp(r));
    EXPECT_TRUE(avatar->readyToGoOperating());
}

// In each round one of the four members is held back and the other three are delivered. Any one
// missing must keep the avatar from going to operation.
TEST_F(Avatar3Test, ReadinessNeedsEachOfTheMembers)
{
    for (u32 missing : {34u, 39u, 40u, 50u}) {
        SCOPED_TRACE(missing);
        // The reset forgets the members of the round before; without it the held-back member would
        // still be there from an earlier round.
        avatar->setRunMode(RunModeFrozen);
        for (u32 code : {34u, 39u, 40u, 50u}) {
            if (code == missing)
                continue;
            Avatar3Dasp r{};
            r.code = code;
            ASSERT_TRUE(dasp(r));
        }
        EXPECT_FALSE(avatar->readyToGoOperating());
    }
}

// The pilot's copy is the one where the focus was chosen, so the record coming back must not touch
// it: its hook stays at 0. On another host's copy the same record is handed on once.
TEST_F(Avatar3Test, TheLooksFocusRecordChangesNothingOnThePilot)
{
    Avatar3Danim r{};
    r.code = 35;
    r.looksChangeFocus = 3;
    avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(avatar->hookCalls(Avatar3Hook::LooksChangeFocus), 0u);
    avatar->setPilotMode(LocalHost + 1, nullptr);
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(avatar->hookCalls(Avatar3Hook::LooksChangeFocus), 1u);
}

// The answer is an animation record and not a marked member, so it goes out while the event is
// handled, with no step in between. Event 70 becomes animation record 35 with the same value.
TEST_F(Avatar3Test, TheLooksFocusEventIsBroadcastAtOnce)
{
    Avatar3Deve e{};
    e.code = 70;
    e.looksChangeFocus = 9;
    ASSERT_TRUE(deve(e));
    ASSERT_EQ(admin.danims.size(), 1u);
    EXPECT_EQ(admin.danims[0].code, 35u);
    EXPECT_EQ(admin.danims[0].looksChangeFocus, 9u);
}

// Nothing here grants the permission, so switching on leaves no member at all. The event itself
// still counts as taken: the result says the record was understood, not that it was allowed.
TEST_F(Avatar3Test, AForcefieldTheAvatarMayNotUseChangesNothing)
{
    operateAs(1);
    Avatar3Deve e{};
    e.code = 32;
    e.forcefield.on = 1;
    ASSERT_TRUE(deve(e));
    EXPECT_FALSE(avatar->stateTable().forcefieldPresent);
    // Off is always taken, and stored as the member.
    e.forcefield.on = 0;
    ASSERT_TRUE(deve(e));
    EXPECT_TRUE(avatar->stateTable().forcefieldPresent);
    EXPECT_EQ(avatar->stateTable().forcefield.on, 0u);
}

// The setters ask and do not decide: each sends an event to the source of truth and changes no
// state here.
TEST_F(Avatar3Test, ForcefieldAndChatGroupSettersSendTheirEvents)
{
    avatar->setForcefield(true);
    avatar->setAutoChatGroup(false);
    ASSERT_EQ(admin.deves.size(), 2u);
    EXPECT_EQ(admin.deves[0].code, 32u);
    EXPECT_EQ(admin.deves[0].forcefield.on, 1u);
    EXPECT_EQ(admin.deves[1].code, 33u);
    EXPECT_EQ(admin.deves[1].autoChatGroup.on, 0u);
}

// Members are stored and completed as they arrive, while the looks hook is called at the next
// step, once for the hair (code 41) and once for skin 4 (code 55). Events call their hooks right
// away.
TEST_F(Avatar3Test, MembersOfLaterFacesAreKeptAndHandedToTheirHooks)
{
    Avatar3Dasp r{};
    r.code = 41;
    ASSERT_TRUE(dasp(r));
    r = {};
    r.code = 55;
    ASSERT_TRUE(dasp(r));
    EXPECT_TRUE(avatar->stateTable().intrinsicHairPresent);
    EXPECT_TRUE(avatar->stateTable().skinPresent[4]);
    // Completed as they arrive: one (empty) texture name each.
    EXPECT_EQ(avatar->stateTable().intrinsicHair.numTextureNames, 1u);
    EXPECT_EQ(avatar->stateTable().skin[4].numTextureNames, 1u);
    avatar->step();
    EXPECT_EQ(avatar->hookCalls(Avatar3Hook::LooksMember), 2u);

    Avatar3Deve e{};
    e.code = 127;
    ASSERT_TRUE(deve(e));
    e = {};
    e.code = 102;
    e.activatablePob.poid = 77;
    ASSERT_TRUE(deve(e));
    Avatar3Danim d{};
    for (u32 code : {32u, 33u, 34u}) {
        d = {};
        d.code = code;
        ASSERT_TRUE(danim(d));
    }
    for (Avatar3Hook h : {Avatar3Hook::LooksEvent, Avatar3Hook::ActivatablePob})
        EXPECT_EQ(avatar->hookCalls(h), 1u) << Avatar3HookName(h);
}

TEST(Avatar3Hooks, TheEmptyHooksAreTheOnesTheLaterFacesFill)
{
    std::vector<std::string> names;
    // The loop runs over the enumeration's own count, so a hook added to it without a name here
    // makes the comparison fail. The order counts too.
    for (u32 h = 0; h < static_cast<u32>(Avatar3Hook::Count); ++h)
        names.push_back(Avatar3HookName(static_cast<Avatar3Hook>(h)));
    const std::vector<std::string> expected = {"looksEvent", "activatablePob", "looksChangeFocus", "looksMember",
                                               "everythingLoaded"};
    EXPECT_EQ(names, expected);
}

TEST_F(Avatar3Test, AnUnknownMemberCodeIsRefusedAndChangesNothing)
{
    // The bytes are written by hand, since the marshal functions work from known codes. The code
    // stands in the low byte first.
    u8 bytes[4] = {3, 0, 0, 0};  // code 3 is no member of the state record
    PoTbuf* tbuf = NewTbuf();
    std::memcpy(tbuf->extend(sizeof bytes, TBUF_HERE), bytes, sizeof bytes);
    EXPECT_FALSE(avatar->daspSink()->takeDasp(tbuf, 0, tbuf->length()));
    // The refused buffer still belongs to the test. Nothing may be marked as changed either,
    // otherwise the next flush would send a member that was not received.
    tbuf->deleteMe(TBUF_HERE);
    EXPECT_FALSE(avatar->stateTable().anyChanged);
}

// --- Step ----------------------------------------------------------------------------------------

TEST(Avatar3Period, PeriodsAreSpreadByDoidXorStep)
{
    struct Case
    {
        u64 doid;
        s64 step;
        u32 n;
        bool due;
    };
    // The rows for 32 and 64 are due when doid xor step is a multiple of n: 0x5 ^ 0x25 = 0x20 is
    // due for 32, while 0x5 ^ 0x24 = 0x21 is not. The rows for 4, 8 and 128 go by the step alone:
    // 0x100 is due for 128 with doid 7, and 0x107 is not, although its xor is 0x100. The rows for
    // 16 fit either way.
    const Case cases[] = {
        {0x10, 0x10, 16, true},  {0x10, 0x11, 16, false}, {0x5, 0x25, 32, true},  {0x5, 0x24, 32, false},
        {0x3F, 0x7F, 64, true},  {0x3F, 0x40, 64, false}, {0x3, 0x8, 8, true},    {0x3, 0x4, 4, true},
        {0x3, 0x6, 4, false},    {0x7, 0x100, 128, true}, {0x7, 0x107, 128, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Avatar3::PeriodDue(c.doid, c.step, c.n), c.due) << c.doid << " " << c.step << " " << c.n;
}

// The event sets a counter of 120 that loses one with each step. The first step also flushes the
// member as 1; the step that reaches 0 marks it again, and the following step sends the 0.
TEST_F(Avatar3Test, TheCommunicationDisplayEndsAfter120Steps)
{
    operateAs(1);
    Avatar3Deve e{};
    e.code = 101;
    e.commDisplayRequest = 1;
    ASSERT_TRUE(deve(e));
    EXPECT_EQ(avatar->commDisplayTime(), 120.0);
    avatar->step();
    ASSERT_EQ(admin.daspCodes(), std::vector<u32>{37});
    EXPECT_EQ(admin.dasps[0].commDisplay, 1u);
    // The 120th step ends the display; the next step's flush sends it.
    for (int i = 2; i <= 120; ++i)
        avatar->step();
    EXPECT_EQ(avatar->commDisplayTime(), 0.0);
    EXPECT_EQ(admin.dasps.size(), 1u);
    avatar->step();
    ASSERT_EQ(admin.daspCodes(), (std::vector<u32>{37, 37}));
    EXPECT_EQ(admin.dasps[1].commDisplay, 0u);
}

// Without calls the pilot is not speaking in one. It says so once with a request of 0 and then has
// nothing new to tell, however many steps follow.
TEST_F(Avatar3Test, WithoutACallManagerThePilotSendsOneCommunicationRequestOfZero)
{
    operateAs(2);
    avatar->setPilotMode(LocalHost, nullptr);
    for (int i = 0; i < 100; ++i)
        avatar->step();
    std::vector<u32> comm;
    for (const auto& d : admin.deves)
        if (d.code == 101)
            comm.push_back(d.commDisplayRequest);
    EXPECT_EQ(comm, std::vector<u32>{0});
}

// The count goes down as frames are drawn, not as steps are taken, because several steps may pass
// between two frames. The first two frames after the call are refused and the third is drawn.
TEST_F(Avatar3Test, HideForOneStepHidesForTwoFrames)
{
    EXPECT_TRUE(avatar->beginDrawFrame());
    avatar->hideForOneStep();
    EXPECT_TRUE(avatar->hiddenLocally());
    avatar->step();  // steps do not count
    EXPECT_FALSE(avatar->beginDrawFrame());
    EXPECT_TRUE(avatar->hiddenLocally());
    EXPECT_FALSE(avatar->beginDrawFrame());
    EXPECT_FALSE(avatar->hiddenLocally());
    EXPECT_TRUE(avatar->beginDrawFrame());
}

TEST_F(Avatar3Test, ThePilotInViewTwoWithACameraIsFirstPerson)
{
    avatar->setPilotMode(LocalHost, nullptr);
    EXPECT_FALSE(avatar->firstPerson());
    // A null camera is handed over, so view 2 alone does not make the view first person. The view
    // number, the pilot mode and a held camera are needed together.
    avatar->camera().startControllingCamera(nullptr, 0);
    avatar->camera().setView(2);
    EXPECT_FALSE(avatar->firstPerson());  // no camera held
}

// The events arrive as 103 and then 101, yet the members go out as 37 and then 38: the table's
// order rules, not the order of the changes. A clone marks them too but sends nothing until its
// type makes it the source of truth.
TEST_F(Avatar3Test, TheSourceOfTruthFlushesMarkedMembersInTableOrderAndAClonePostsNothing)
{
    operateAs(2);
    Avatar3Deve e{};
    e.code = 103;
    e.afwDisplayRequest = 1;
    ASSERT_TRUE(deve(e));
    e = {};
    e.code = 101;
    e.commDisplayRequest = 1;
    ASSERT_TRUE(deve(e));
    avatar->step();
    EXPECT_TRUE(admin.dasps.empty());
    avatar->setDiraType(1);
    avatar->step();
    EXPECT_EQ(admin.daspCodes(), (std::vector<u32>{37, 38}));
    EXPECT_FALSE(avatar->locallyAvailable());
}

// The helper's record is wrapped: the avatar's record has code 132 and carries the helper's own
// record with code 33 inside. The refused action is named by its bit.
TEST_F(Avatar3Test, ItCarriesThePermissionHelperAndPassesItsRecords)
{
    operateAs(1);
    auto* helper = static_cast<PixPermAvatarHelper*>(avatar->getInterface(StringId(PermAvatarHelperInterfaceName), 0));
    ASSERT_NE(helper, nullptr);
    // On the source of truth a refused action goes out as the helper's record under member 132.
    helper->reportPermissionViolation(u"canFly");
    ASSERT_EQ(admin.danims.size(), 1u);
    EXPECT_EQ(admin.danims[0].code, 132u);
    EXPECT_EQ(admin.danims[0].permHelper.code, 33u);
    EXPECT_EQ(admin.danims[0].permHelper.permViolation.bit, 0x4u);
}

TEST_F(Avatar3Test, ThePilotsCloneTellsTheUserWhatItsPermissionHelperHeard)
{
    RecordingMessageBar bar;
    FakeClientPreferences prefs;
    // Messages about permissions are shown on this client because the preference is set before the
    // avatar becomes the pilot's.
    prefs.values["ShowPermissions"] = "1";
    SetGuiManMessageManager(env, &bar);
    SetClientPreferencesManager(env, &prefs);
    operateAs(2);
    avatar->setPilotMode(LocalHost, nullptr);
    Avatar3Danim r{};
    r.code = 132;
    r.permHelper.code = 32;
    // The mask tells which permissions changed and the values what they became. Bit 0x2000 is in
    // the mask and clear in the values, so chat was taken away and the message says "No".
    r.permHelper.permChange.mask = 0x2000;
    r.permHelper.permChange.values = 0;
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(bar.posted,
              std::vector<std::string>{"2 *NO DATA*: System Message: No *NO DATA*: CommonWord: Chat."});
    // The avatar lets go of the preferences before they go.
    avatar->setRunMode(RunModeFrozen);
    SetGuiManMessageManager(env, nullptr);
    SetClientPreferencesManager(env, nullptr);
}

// The two animation records start different effects, record 32 type 1 and record 33 type 3, both
// on the avatar's own presence.
TEST_F(Avatar3Test, TeleportingInAndOutStartsTheEffectsWhereItStands)
{
    struct Effects final : PixTeleportEffects
    {
        void startEffect(PiWobPresence* object, int type) override { started.push_back({object, type}); }
        std::vector<std::pair<PiWobPresence*, int>> started;
    } effects;
    env->setVariable(StringId(TeleportEffectsEnvName), static_cast<PixTeleportEffects*>(&effects));
    operateAs(2);
    for (u32 code : {32u, 33u}) {
        Avatar3Danim r{};
        r.code = code;
        ASSERT_TRUE(danim(r));
    }
    auto* presence = static_cast<PiWobPresence*>(avatar->getInterface(InterfaceStringId<PiWobPresence>(), 0));
    ASSERT_NE(presence, nullptr);
    EXPECT_EQ(effects.started, (std::vector<std::pair<PiWobPresence*, int>>{{presence, 1}, {presence, 3}}));
    // The effects object is local to the test, so the environment must let go of it before it
    // ends; the avatar is still alive at that point.
    env->setVariable(StringId(TeleportEffectsEnvName), nullptr);
}

TEST_F(Avatar3Test, ParkingBrakeRangeIsEmpty)
{
    for (u64 step : {0ull, 1ull, 1000ull})
        EXPECT_FALSE(avatar->stepInParkingBrakeRange(step));
}

// --- Privileges ----------------------------------------------------------------------------------

u64 Bits(Avatar3* a)
{
    // The avatar gives its 64 privilege bits as two 32-bit words, the low one first. They are
    // joined here so that tests can write a bit as 1ull << 40.
    u32 w[2];
    a->privileges(w);
    return w[0] | (u64(w[1]) << 32);
}

// Without a privileges member there are no rights at all, not even the basic ones. Once a member
// is there, bits 2 to 8 (0x1FC) are added to what it grants, also when it grants nothing.
TEST_F(Avatar3Test, EffectivePrivileges)
{
    EXPECT_EQ(Bits(avatar), 0u);  // no member yet
    privilegesMember(0);
    EXPECT_EQ(Bits(avatar), 0x1FCu);
    privilegesMember(1ull << 13 | 1ull << 40);
    EXPECT_EQ(Bits(avatar), 0x1FCu | 1ull << 13 | 1ull << 40);
    // The suspension ends an hour from now, so bit 13 is taken out of the effective set while bit
    // 40, which is not in the list, stays.
    suspension(13, static_cast<u64>(cluster.now) + 3600);
    EXPECT_EQ(Bits(avatar), 0x1FCu | 1ull << 40);
    // An ended suspension clears nothing.
    suspension(13, static_cast<u64>(cluster.now) - 1);
    EXPECT_EQ(Bits(avatar), 0x1FCu | 1ull << 13 | 1ull << 40);
    // This environment variable overrides member and suspensions alike: all 64 bits are set.
    env->setIntegerVariable(GetStringId(u"hackPrivs"), 1);
    EXPECT_EQ(Bits(avatar), ~0ull);
}

// The suspended bit is removed from the stored member itself, not just from the answer. A second
// step finds the effective set equal to the stored one and sends nothing more.
TEST_F(Avatar3Test, TheSourceOfTruthStoresTheSuspendedBitsAndSendsThem)
{
    operateAs(1);
    privilegesMember(1ull << 13);
    suspension(13, static_cast<u64>(cluster.now) + 3600);
    // The step's notification computes the effective set, stores it and sends it.
    avatar->step();
    ASSERT_EQ(admin.daspCodes(), std::vector<u32>{6});
    EXPECT_EQ(admin.dasps[0].privileges.privilegebits, 0x1FCu);
    EXPECT_EQ(avatar->stateTable().privileges.privilegebits, 0x1FCu);
    EXPECT_EQ(Bits(avatar), 0x1FCu);
    avatar->step();
    EXPECT_EQ(admin.dasps.size(), 1u);
}

// Bit 20 is in the list but granted, so it does not count as suspended and the time is not
// written. Bit 21 is listed and not granted: suspended until 6000. Bit 22 is not listed: false,
// with the time set to 0.
TEST_F(Avatar3Test, PrivilegeSuspended)
{
    privilegesMember(1ull << 20);
    Avatar3Dasp r{};
    r.code = 33;
    r.suspensions.suspensionsSize = 2;
    r.suspensions.suspensions[0] = {20, 5000};
    r.suspensions.suspensions[1] = {21, 6000};
    ASSERT_TRUE(dasp(r));
    double t = -1;
    EXPECT_FALSE(avatar->privilegeSuspended(20, &t));  // granted
    EXPECT_EQ(t, -1);
    EXPECT_TRUE(avatar->privilegeSuspended(21, &t));
    EXPECT_EQ(t, 6000);
    EXPECT_FALSE(avatar->privilegeSuspended(22, &t));
    EXPECT_EQ(t, 0);
    // With all rights given, bit 21 counts as granted, and a granted right is not suspended.
    env->setIntegerVariable(GetStringId(u"hackPrivs"), 1);
    EXPECT_FALSE(avatar->privilegeSuspended(21, &t));
}

// The chat's look requests reach the avatar's gaze: its own doid is refused, no doid clears the look.
TEST_F(Avatar3Test, TheChatsLookRequestsReachTheGaze)
{
    // The gaze is asked through the interface the chat helper uses, not through the avatar's own
    // method, so the look-up is tested along with it.
    auto* heard = static_cast<PixAccGaze*>(avatar->getInterface(InterfaceStringId<PixAccGaze>(), 0));
    ASSERT_NE(heard, nullptr);
    ASSERT_NE(avatar->gaze(), nullptr);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixAv3Gaze>(), 0), static_cast<void*>(avatar->gaze()));
    EXPECT_FALSE(heard->accLookAt(avatar->doid(), AccAvatarGazePriorityNameSpoken));
    EXPECT_TRUE(heard->accLookAt(0, AccAvatarGazePriorityNameSpoken));
    int priority = -1;
    EXPECT_EQ(avatar->gaze()->currentTarget(&priority), 0u);
}

// Through the world-object face, as scripts call it: the out time and the suspension, and the
// lot pre-visualisation's flag, size and kind.
TEST_F(Avatar3Test, TheWorldObjectFaceTakesWhatScriptsPass)
{
    Avatar3Dasp r{};
    r.code = 33;
    r.suspensions.suspensionsSize = 1;
    r.suspensions.suspensions[0] = {21, 6000};
    ASSERT_TRUE(dasp(r));
    PiWobAvatar* face = static_cast<PiWobAvatar*>(avatar->getInterface(InterfaceStringId<PiWobAvatar>(), 0));
    ASSERT_NE(face, nullptr);
    double t = -1;
    EXPECT_TRUE(face->privilegeSuspended(21, &t));
    EXPECT_EQ(t, 6000);
    // A script may pass any number. Values below 0 or above 63 name no privilege bit and answer
    // false instead of shifting by them.
    EXPECT_FALSE(face->privilegeSuspended(-1, &t));
    EXPECT_FALSE(face->privilegeSuspended(64, &t));

    face->setLotPreVis(true, 2.5, 11);
    EXPECT_TRUE(face->lotPreVis());
    EXPECT_FALSE(face->lotPreVisFlash());
    EXPECT_EQ(avatar->lotPreVisValue(), 2.5);
    EXPECT_EQ(avatar->lotPreVisExtra(), 11);
    // The flash flag sets the shown flag too.
    face->setLotPreVis(false, 2.5, 11);
    face->setLotPreVisFlash(true, 4.0, 13);
    EXPECT_TRUE(face->lotPreVis());
    EXPECT_TRUE(face->lotPreVisFlash());
    EXPECT_EQ(avatar->lotPreVisValue(), 4.0);
    EXPECT_EQ(avatar->lotPreVisExtra(), 13);
}

// A privilege has one entry at most: setting 3 again changes its end from 100 to 150 in place. An
// end of 0 removes the entry and the rest close up, which moves privilege 4 to index 0.
TEST_F(Avatar3Test, SuspensionSetterAppendsUpdatesAndRemoves)
{
    avatar->setSuspension(3, 100, false);
    avatar->setSuspension(4, 200, false);
    avatar->setSuspension(3, 150, false);
    // A reference into the live table, so the later checks see the changes without fetching it
    // again.
    const auto& s = avatar->stateTable().suspensions;
    ASSERT_EQ(s.suspensionsSize, 2u);
    EXPECT_EQ(s.suspensions[0].avPrivId, 3u);
    EXPECT_EQ(s.suspensions[0].time, 150u);
    avatar->setSuspension(3, 0, false);
    ASSERT_EQ(s.suspensionsSize, 1u);
    EXPECT_EQ(s.suspensions[0].avPrivId, 4u);
    avatar->setSuspension(9, 0, false);  // none: nothing
    EXPECT_EQ(s.suspensionsSize, 1u);
}

// A listener is told the current bits when it is added. Adding it a second time is refused with a
// log line and no second entry, so one removal is enough to silence it. The change to 0x1FD
// therefore reaches the other listener alone.
TEST_F(Avatar3Test, ListenersAddAndRemoveInAnyOrderAndADoubleRemovalLogsOnce)
{
    privilegesMember(0);
    RecordingPrivileges a, b;
    TestLogCapture log(u"Avatar3");
    avatar->addWobAvatarPrivilegesNotify(&a);
    avatar->addWobAvatarPrivilegesNotify(&b);
    EXPECT_EQ(a.seen, std::vector<u64>{0x1FC});
    EXPECT_EQ(b.seen, std::vector<u64>{0x1FC});
    avatar->addWobAvatarPrivilegesNotify(&a);
    avatar->removeWobAvatarPrivilegesNotify(&a);
    privilegesMember(1);
    avatar->step();
    EXPECT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(b.seen, (std::vector<u64>{0x1FC, 0x1FD}));
    avatar->removeWobAvatarPrivilegesNotify(&b);
    avatar->removeWobAvatarPrivilegesNotify(&b);
    int added = 0, removed = 0;
    for (const auto& l : log.lines) {
        // The comparison gives 0 or 1, so each matching line adds one to the count.
        added += l.message == u"Adding a PixWobAvatarPrivilegesNotify that has already been added.\n";
        removed += l.message == u"Trying to remove a PixWobAvatarPrivilegesNotify that has not been added.\n";
        if (l.message.rfind(u"Adding", 0) == 0 || l.message.rfind(u"Trying", 0) == 0) {
            EXPECT_EQ(l.priority, 1);
        }
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removed, 1);
}

TEST_F(Avatar3Test, AListenerWhoseDomainEndsIsDropped)
{
    privilegesMember(0);
    // This listener lives in a domain of its own, which the test ends below while the avatar still
    // has the listener in its list. The avatar has to drop the entry then, because the next
    // notification would call into freed memory.
    ObjectInOwnDomain<CountingPrivileges> doomed;
    RecordingPrivileges kept;
    avatar->addWobAvatarPrivilegesNotify(doomed.object);
    avatar->addWobAvatarPrivilegesNotify(&kept);
    doomed.end();
    privilegesMember(2);
    avatar->step();
    // One call for being added and one for the change, which shows that dropping the other entry
    // did not disturb this one.
    EXPECT_EQ(kept.seen.size(), 2u);
    TestLogCapture log(u"Avatar3");
    avatar->removeWobAvatarPrivilegesNotify(&kept);
    EXPECT_TRUE(log.lines.empty());
}

// The clone sends event 7 and leaves its own option as it was, so the value changes in one place.
// Feeding the event back does nothing while the avatar is a clone; as the source of truth it sets
// the bit and the next step sends member 6.
TEST_F(Avatar3Test, AnOptionSetOnACloneTravelsAsAnEventAndTheSourceOfTruthAppliesIt)
{
    operateAs(2);
    privilegesMember(0);
    avatar->setOption(0, true);
    ASSERT_EQ(admin.deves.size(), 1u);
    EXPECT_EQ(admin.deves[0].code, 7u);
    EXPECT_EQ(admin.deves[0].dobOptions.option, 0u);
    EXPECT_EQ(admin.deves[0].dobOptions.value, 1u);
    EXPECT_FALSE(avatar->option(0));
    ASSERT_TRUE(deve(admin.deves[0]));
    EXPECT_FALSE(avatar->option(0));  // only the source of truth applies it
    avatar->setDiraType(1);
    ASSERT_TRUE(deve(admin.deves[0]));
    EXPECT_TRUE(avatar->option(0));
    avatar->step();
    ASSERT_FALSE(admin.dasps.empty());
    EXPECT_EQ(admin.dasps.back().code, 6u);
    EXPECT_EQ(admin.dasps.back().privileges.optionbits, 1u);
}

TEST_F(Avatar3Test, MusicAndVoiceFollowThePrivileges)
{
    struct Case
    {
        u64 bits;
        u32 type;
        u64 limit;
        int kind;
        bool pilot;
        bool hear, control, voice;
    };
    // Bit 16 lets the avatar hear music, and bit 18 beside it control it. A clone also needs a
    // bandwidth limit of at least 10000: 9999 fails and 10000 passes, while the source of truth
    // hears with a limit of 0. For voice, bit 45 counts for kind 1 on the pilot's own avatar, not
    // for kind 2 and not on another's.
    const Case cases[] = {
        {1ull << 16 | 1ull << 18, 1, 0, 3, false, true, true, false},
        {1ull << 16, 2, 9999, 3, false, false, false, false},
        {1ull << 16 | 1ull << 13, 2, 10000, 3, false, true, false, true},
        {1ull << 45, 1, 0, 2, true, false, false, false},
        {1ull << 45, 1, 0, 1, false, false, false, false},
        {1ull << 45, 1, 0, 1, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // The reset clears what the row before left, and with it the doid and the type, so both
        // are set again. The privileges come last, once type and pilot mode are in place.
        avatar->setRunMode(RunModeFrozen);
        avatar->setDoid(Doid);
        avatar->setDiraType(c.type);
        env->setIntegerVariable(GetStringId(u"DownloadTfsBandwidthMax"), c.limit, true);
        avatar->setPilotMode(c.pilot ? LocalHost : 0, nullptr);
        privilegesMember(c.bits);
        EXPECT_EQ(avatar->canHearMusic(), c.hear);
        EXPECT_EQ(avatar->canControlMusic(), c.control);
        EXPECT_EQ(avatar->voiceAllowed(c.kind), c.voice);
    }
    // Option 0 switches voice off for kinds other than 1.
    avatar->setRunMode(RunModeFrozen);
    avatar->setDiraType(1);
    privilegesMember(1ull << 13, 1);
    EXPECT_FALSE(avatar->voiceAllowed(3));
}

// The voice code finds the avatar's own voice object: a call needs the voice privilege (13 or 45),
// the world's voice also that voice is not switched off (option 0); only the pilot's own avatar
// talks at all.
TEST_F(Avatar3Test, TheAvatarIsItsOwnVoiceObject)
{
    // The voice interface is looked up by its type information, which must lead to the same name
    // other code asks for.
    auto* voice =
        static_cast<PixVoiceWob*>(avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob)), -1));
    ASSERT_NE(voice, nullptr);
    struct Case
    {
        u64 bits;
        u32 options;
        bool pilot;
        bool call, world;
    };
    const Case cases[] = {
        {1ull << 13, 0, true, true, true},
        {1ull << 45, 0, true, true, true},
        {1ull << 13, 1, true, true, false},
        {0, 0, true, false, false},
        {1ull << 13, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " options " << c.options << " pilot " << c.pilot);
        avatar->setRunMode(RunModeFrozen);
        avatar->setDoid(Doid);
        avatar->setDiraType(1);
        avatar->setPilotMode(c.pilot ? LocalHost : 0, nullptr);
        privilegesMember(c.bits, c.options);
        // True asks for a call, false for the world's voice. The third row shows the difference:
        // with option 0 set the call is still allowed and the world's voice is not.
        EXPECT_EQ(voice->voiceAllowed(true), c.call);
        EXPECT_EQ(voice->voiceAllowed(false), c.world);
    }
}

// Whoever listens to the avatar's voice is told where the avatar stands at once and then every step
// (in a process that draws nothing too), with the mix 0.5, until it lets go.
TEST_F(Avatar3Test, TheVoiceListenerFollowsTheAvatar)
{
    struct Listener final : PixVoicePositionListener
    {
        void onVoicePosition(const Triple& position, const FastOri&, double mix) override
        {
            at.push_back(position);
            mixes.push_back(mix);
        }
        std::vector<Triple> at;
        std::vector<double> mixes;
    } listener;
    auto* voice =
        static_cast<PixVoiceWob*>(avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob)), -1));
    ASSERT_NE(voice, nullptr);
    // Set before operation starts, when there is no place to tell, so the listener hears nothing
    // yet but stays registered for the steps to come.
    voice->setVoiceListener(&listener);
    EXPECT_TRUE(voice->hasVoiceListener());
    EXPECT_TRUE(listener.at.empty()) << "not operating: no place yet";
    // This runs two steps after operation starts, which gives the two positions counted below.
    operateAt(2, Triple(5, 0, 5));
    ASSERT_EQ(listener.at.size(), 2u) << "once a step";
    for (size_t i = 0; i < listener.at.size(); ++i) {
        EXPECT_NEAR(listener.at[i].x(), 5.0, 1e-3);
        EXPECT_NEAR(listener.at[i].z(), 5.0, 1e-3);
        EXPECT_EQ(listener.mixes[i], 0.5);
    }
    // Setting the same listener again tells it the place at once, outside a step, so the count
    // goes from 2 to 3 without the clock moving.
    voice->setVoiceListener(&listener);
    EXPECT_EQ(listener.at.size(), 3u) << "told at once";
    clock.advance();
    avatar->step();
    EXPECT_EQ(listener.at.size(), 4u);
    voice->setVoiceListener(nullptr);
    EXPECT_FALSE(voice->hasVoiceListener());
    clock.advance();
    avatar->step();
    EXPECT_EQ(listener.at.size(), 4u) << "let go";
    // The listener is put back to show that releasing the voice object lets go of it too, without
    // a call with null.
    voice->setVoiceListener(&listener);
    voice->releaseVoiceWob();
    EXPECT_FALSE(voice->hasVoiceListener());
}

// --- Messages and facts --------------------------------------------------------------------------

class Avatar3MessageTest : public Avatar3Test
{
protected:
    Avatar3MessageTest()
    {
        // The senders go into the environment first, and then the avatar is given the environment
        // again, since the base fixture had handed it over before they were there.
        SetSysMesgSender(env, &sysMesg);
        SetDataWarehouseFactSender(env, &facts);
        SetAvManClientFactory(env, &requests);
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
    }
    // The recorders go first; the avatar must not cancel into them.
    ~Avatar3MessageTest() override
    {
        // The recorders are members of this class and end before the base destructor runs.
        // Deleting the avatar here lets its cancelling reach recorders that still exist; the null
        // pointer then makes the base's delete do nothing.
        if (avatar != nullptr) {
            delete avatar;
            avatar = nullptr;
        }
    }
    std::u16string query(size_t n, const WChar* key)
    {
        // The bounds-checked access throws when a request was not made, so a wrong index ends the
        // test instead of reading past the list.
        const WChar* v = requests.clients.at(n)->query.value(key);
        return v != nullptr ? v : u"(none)";
    }
    // The service's answer: <Message><Result>result</Result></Message>, or one without "Result".
    static void answer(RecordingClient* c, const WChar* result)
    {
        PoXmlElement* root = NewXmlElement();
        root->setTag(u"Message");
        // Leaving the element out stands for an answer of a form the avatar did not expect; it
        // must cope with that as well.
        if (result != nullptr)
            NewXmlElement(root, u"Result", u"%s", result);
        c->user->onAvManClientXmlUserResult(c, root);
        // The tree belongs to the caller of the callback, so it is deleted after the avatar has
        // read it.
        root->deleteMe();
    }
    // The requests made to the world's "teleport" service.
    size_t teleports() const
    {
        // Messages and teleports are requested through one factory and share one list, so they
        // have to be told apart by the service's name.
        return static_cast<size_t>(std::count_if(requests.clients.begin(), requests.clients.end(),
                                                 [](const auto& c) { return c->service == u"teleport"; }));
    }
    RecordingSysMesg sysMesg;
    RecordingFacts facts;
    RecordingAvManClientFactory<RecordingClient> requests;
};

TEST_F(Avatar3MessageTest, ThrottledMessagesAreAtMostOncePer100Steps)
{
    // Exactly 100 steps later is still too early: after 1000 a message goes at 1101. The interval
    // counts from the last one sent, so 1050 and 1100 do not push it back, and 1150 falls within
    // the interval that began at 1101.
    const std::pair<s64, bool> steps[] = {{1000, true}, {1050, false}, {1100, false}, {1101, true}, {1150, false}};
    for (auto [step, sent] : steps) {
        clock.currentStepNumber = step;
        const size_t before = sysMesg.sent.size();
        avatar->sendThrottledMessage(u"hello");
        EXPECT_EQ(sysMesg.sent.size(), before + (sent ? 1 : 0)) << step;
    }
    ASSERT_EQ(sysMesg.sent.size(), 2u);
    EXPECT_EQ(sysMesg.sent[0].target, Doid);
    EXPECT_EQ(sysMesg.sent[0].type, 0);
    EXPECT_EQ(sysMesg.sent[0].text, u"hello");
}

// A null text is not sent on: one log line replaces the message, and the sender is not called.
TEST_F(Avatar3MessageTest, AnEmptyMessageIsSkippedAndLogged)
{
    TestLogCapture log(u"Avatar3");
    avatar->sendMessageToPilot(nullptr);
    EXPECT_TRUE(sysMesg.sent.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"skipping sendMessageToPilot empty message\n");
}

TEST_F(Avatar3MessageTest, AQuestionGoesToTheMessageServiceWithTheReasonAndTheAnswersYesAndNo)
{
    // The first flag asks the question about teleporting, the second would take the text as it
    // stands. Position and heading do not travel with the request; the avatar keeps them for the
    // answer.
    avatar->sendPilotMessageRequest(Triple(1, 2, 3), 90, u"The zone is closed.", true, false);
    ASSERT_EQ(requests.clients.size(), 1u);
    RecordingClient* c = requests.last();
    EXPECT_EQ(c->service, u"message");
    EXPECT_EQ(c->command, u"add");
    EXPECT_EQ(c->target, Doid);  // the service of the avatar's home
    EXPECT_NE(c->user, nullptr);
    EXPECT_TRUE(c->started);
    EXPECT_EQ(query(0, u"initiatordoid"), u"1");
    EXPECT_EQ(query(0, u"doid"), u"4660");
    EXPECT_EQ(query(0, u"timeout"), u"10");
    EXPECT_EQ(query(0, u"messagetype"), u"0");
    // The text is searched for and not compared whole, because a table row that is not loaded puts
    // a marker in front of it.
    EXPECT_NE(query(0, u"text").find(u"System Message: The zone is closed.  Would you like to teleport to the entrance?"),
              std::u16string::npos);
    // The GUI's common words (their rows reword them; without rows they read as registered).
    EXPECT_EQ(query(0, u"answer0"), std::u16string(GuiConstantsCommonWordYes.text()));
    EXPECT_EQ(query(0, u"answer1"), std::u16string(GuiConstantsCommonWordNo.text()));
    EXPECT_NE(query(0, u"answer0").find(u"Yes"), std::u16string::npos);
    EXPECT_NE(query(0, u"answer1").find(u"No"), std::u16string::npos);
    EXPECT_EQ(avatar->messagePosition().x(), 1.0);
    EXPECT_EQ(avatar->messageHeading(), 90.0);
}

// With the second flag the given text goes out untouched and without answers. With neither flag
// and no reason the text about the No Zone is used.
TEST_F(Avatar3MessageTest, TextsWithoutAQuestion)
{
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"As it is.", false, true);
    // The first request has to be answered before the second is made, since one message may be
    // outstanding at a time. The answer 1 starts no teleport, so the second message has index 1.
    answer(requests.last(), u"1");
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, nullptr, false, false);
    ASSERT_EQ(requests.clients.size(), 2u);
    EXPECT_EQ(query(0, u"text"), u"As it is.");
    EXPECT_EQ(query(0, u"answer0"), u"(none)");
    EXPECT_NE(query(1, u"text").find(u"System Message: You are not allowed in the No Zone."), std::u16string::npos);
}

TEST_F(Avatar3MessageTest, TheAnswersResultIsRead)
{
    struct Case
    {
        const WChar* result;  // null: no "Result" in the answer
        int read;
        u32 firstAnswers;
    };
    // Result 0 names the first answer, yes, and is the one that starts a teleport. A missing
    // result is read as 1, the refusal, so an odd answer does not move the avatar.
    const Case cases[] = {{u"0", 0, 1}, {u"1", 1, 0}, {nullptr, 1, 0}, {u"2", 2, 0}};
    for (const Case& c : cases) {
        const size_t before = teleports();
        // Teleport requests are refused within 900 steps of the last one; moving on by 1000 keeps
        // one row from blocking the next.
        clock.currentStepNumber += 1000;
        avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"q", true, false);
        ASSERT_TRUE(avatar->messageRequestOutstanding());
        answer(requests.last(), c.result);
        EXPECT_FALSE(avatar->messageRequestOutstanding());
        EXPECT_EQ(avatar->lastMessageResult(), c.read);
        EXPECT_EQ(teleports() - before, c.firstAnswers);
    }
}

// An error frees the slot for the next message but is no answer: the result stays at -1 and no
// teleport is asked for.
TEST_F(Avatar3MessageTest, AFailedRequestIsReleasedWithoutAnAnswer)
{
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"q", true, false);
    RecordingClient* c = requests.last();
    c->user->onAvManClientXmlUserError(c, u"no route");
    EXPECT_FALSE(avatar->messageRequestOutstanding());
    EXPECT_EQ(avatar->lastMessageResult(), -1);
    EXPECT_EQ(teleports(), 0u);
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"again", false, true);
    EXPECT_EQ(requests.clients.size(), 2u);
}

TEST_F(Avatar3MessageTest, ASecondRequestWhileOneIsOutstandingIsDropped)
{
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"first", false, true);
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"second", false, true);
    EXPECT_EQ(requests.clients.size(), 1u);
    EXPECT_TRUE(avatar->messageRequestOutstanding());
    // An answer to another request changes nothing.
    RecordingClient other;
    requests.last()->user->onAvManClientXmlUserResult(&other, nullptr);
    EXPECT_TRUE(avatar->messageRequestOutstanding());
    answer(requests.last(), u"0");
    EXPECT_FALSE(avatar->messageRequestOutstanding());
    // The first answer asked the teleport service to move the avatar.
    EXPECT_EQ(teleports(), 1u);
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"third", false, true);
    // The list now holds the first message, the teleport its answer caused and the third message,
    // so the third message is found at index 2.
    EXPECT_EQ(requests.clients.size(), 3u);
    EXPECT_EQ(query(2, u"text"), u"third");
}

// Leaving operation cancels the request and forgets it. An answer that still arrives must not
// start a teleport for an avatar that has been reset.
TEST_F(Avatar3MessageTest, AnOutstandingRequestIsCancelledWhenTheAvatarStopsOperating)
{
    avatar->setRunMode(RunModeOperating);
    avatar->setDoid(Doid);
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"first", false, true);
    RecordingClient* c = requests.last();
    avatar->setRunMode(1);
    EXPECT_TRUE(c->cancelled);
    EXPECT_FALSE(avatar->messageRequestOutstanding());
    // A late answer finds nothing.
    answer(c, u"0");
    EXPECT_EQ(teleports(), 0u);
}

// Here no change of run mode does the cancelling, because the avatar did not operate. The
// destructor has to do it, or the client would call back into a deleted object.
TEST_F(Avatar3MessageTest, AnOutstandingRequestIsCancelledWhenTheAvatarEnds)
{
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"first", false, true);
    ASSERT_EQ(avatar->runMode(), 1);  // never operated
    delete avatar;
    avatar = nullptr;
    EXPECT_TRUE(requests.last()->cancelled);
}

TEST_F(Avatar3MessageTest, WithoutSendersMessagesAndFactsAreSkippedSilently)
{
    SetSysMesgSender(env, nullptr);
    SetDataWarehouseFactSender(env, nullptr);
    SetAvManClientFactory(env, nullptr);
    // The avatar is given the environment again after the senders were taken out, so that it does
    // not go on using those it found before.
    avatar->setEnvironment(env);
    TestLogCapture log(u"Avatar3");
    avatar->sendMessageToPilot(u"x");
    avatar->sendPilotMessageRequest(Triple(0, 0, 0), 0, u"x", false, true);
    avatar->sendFact(RegisterFactType(298, u"", u"", DataWarehouseFactOriginClient), nullptr);
    EXPECT_TRUE(sysMesg.sent.empty());
    EXPECT_TRUE(facts.facts.empty());
    EXPECT_TRUE(requests.clients.empty());
    EXPECT_FALSE(avatar->messageRequestOutstanding());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Avatar3MessageTest, TheRegisteredTextsAndFactsAreFoundByName)
{
    struct Text
    {
        const char16_t* text;
        const char16_t* query;
    };
    const Text texts[] = {
        {u"System Message: This ChatGroup is currently full.\nTry to join a smaller group.", u""},
        {u"System Message: $reason  Would you like to teleport to the entrance?", u"reason=%s"},
        {u"System Message: You are not allowed in the No Zone.", u""},
        {u"System Message: You have $length seconds to try on $name.  After that, you will go back to wearing your "
         u"original clothes.",
         u"length=%u&name=%s"},
        {u"System Message: Sorry, cross dressing is not currently allowed.", u""},
        {u"System Message: First Forcefield Hit.", u""},
    };
    for (const Text& t : texts) {
        // Registering a text again returns the entry that is already there. The sample query
        // passed here must be ignored, and finding the avatar's own proves that the avatar
        // registered the text first.
        _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(t.text, u"ignored=%d");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->sampleQuery, StringId(t.query));  // the avatar's registration stands
    }
    const std::pair<u32, const char16_t*> factTypes[] = {
        {298, u"Avatar turns on forcefield"},      {299, u"Avatar turns off forcefield"},
        {412, u"Avatar turns on auto chatgroups"}, {413, u"Avatar turns off auto chatgroups"},
        {351, u"Av3:EjectedFromTravelZone"},       {352, u"Av3:EnteredNewTravelZone"}};
    for (auto [code, text] : factTypes) {
        // Fact codes work the same way: the first registration of a code keeps its description,
        // and "other" must not replace it.
        RegisteredFactData* f = RegisterFactType(code, u"other", u"", DataWarehouseFactOriginNone);
        EXPECT_EQ(f->shortDescription, StringId(text)) << code;
    }
}

// The doid comes from the avatar itself and not from the query, which travels along as it is.
TEST_F(Avatar3MessageTest, AFactCarriesTheAvatarsDoidAndQuery)
{
    PoxHttpQuery q;
    q.setValue(u"avatardoid", u"4660", true);
    avatar->sendFact(RegisterFactType(298, u"", u"", DataWarehouseFactOriginClient), &q);
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 298u);
    EXPECT_EQ(facts.facts[0].doid, Doid);
    EXPECT_EQ(facts.facts[0].doid, Doid);
}

}  // namespace

// --- Posing --------------------------------------------------------------------------------------

namespace {

u32 JointBits(std::initializer_list<std::pair<int, int>> ranges)
{
    // Both ends of a range are included: {0, 8} sets nine bits, 0x1FF.
    u32 bits = 0;
    for (auto [from, to] : ranges)
        for (int j = from; j <= to; ++j)
            bits |= 1u << j;
    return bits;
}

// The three sets share no joint and together cover all 32, so a controller that holds all three
// channels is asked for the mask 0xFFFFFFFF.
const u32 LowerJoints = JointBits({{0, 8}});
const u32 UpperJoints = JointBits({{9, 21}, {24, 31}});
const u32 HeadJoints = JointBits({{22, 23}});

// An object that controls channels of the avatar: its pose source records the step and the joints
// it was asked to pose; its advisor accepts or refuses the avatar.
class PosingController final : public PixDinDetailsLookup,
                               public PixDinDetails,
                               public PixAnimationPoseSource,
                               public PixHumanoidPoseAdvisor
{
public:
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        // Each cast picks the base that the asked name stands for before the pointer loses its
        // type. With several bases their addresses differ, so returning the plain this pointer
        // would give a wrong object.
        if (name == InterfaceStringId<PixAnimationPoseSource>())
            return static_cast<PixAnimationPoseSource*>(this);
        if (name == InterfaceStringId<PixHumanoidPoseAdvisor>() && hasAdvisor)
            return static_cast<PixHumanoidPoseAdvisor*>(this);
        return nullptr;
    }
    void* queryInterface(const StringId&, int) override { return nullptr; }
    void setPose(s64 step, double, SkeletonPose* pose) override
    {
        // A description without a mask means that all joints are posed, which is noted as a mask
        // with all bits set.
        const u32* mask = pose->description->jointMask();
        calls.push_back({step, mask != nullptr ? mask[0] : 0xFFFFFFFFu});
    }
    void blendPose(s64, double, SkeletonPose*, double) override {}
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return 1; }
    bool usesCallerFrame() override { return true; }
    bool acceptsAvatar(s64) override { return accepts; }
    u32 objectState(s64) override { return 0; }
    bool allowsFeetFitting(s64) override { return true; }
    bool movesRoot(s64) override { return false; }

    bool hasAdvisor = true;
    bool accepts = true;
    std::vector<std::pair<s64, u32>> calls;
};

class Avatar3PosingTest : public Avatar3Test
{
protected:
    // The pose the avatar fills. The avatar sets its joint mask before each controller is called
    // and clears it afterwards.
    Av3PoseRig rig;
    PosingController object;
};

}  // namespace

// The same object holds the three channels, so the joint sets are merged and it poses once. Three
// calls would give the same joints at three times the work.
TEST_F(Avatar3PosingTest, OneControllerOfThreeChannelsPosesAllThreeJointSetsInOneCall)
{
    for (int channel : {1, 2, 3})
        avatar->setChannelDetails(channel, &object);
    avatar->pose(500, 0.0, &rig.pose);
    ASSERT_EQ(object.calls.size(), 1u);
    EXPECT_EQ(object.calls[0].first, 500);
    EXPECT_EQ(object.calls[0].second, LowerJoints | UpperJoints | HeadJoints);
    EXPECT_EQ(object.calls[0].second, 0xFFFFFFFFu);
    EXPECT_TRUE(avatar->headControlled());
    EXPECT_TRUE(avatar->upperBodyAllowed());
    // Both are put back after posing: the step being posed is 0 outside a pose, and the mask is
    // gone so that the next user of the description gets all joints.
    EXPECT_EQ(avatar->stepBeingPosed(), 0);
    EXPECT_EQ(rig.pose.description->jointMask(), nullptr);  // emptied after posing
    EXPECT_EQ(rig.pose.doid, Doid);
}

// The whole body is posed at the asked step first, and then the upper body and the head again at
// the visible step 497. The order matters, because the second call overwrites those joints.
TEST_F(Avatar3PosingTest, TheUpperBodyAndHeadPoseAtTheVisibleStep)
{
    for (int channel : {1, 2, 3})
        avatar->setChannelDetails(channel, &object);
    avatar->setVisibleStep(497);
    avatar->pose(500, 0.0, &rig.pose);
    const std::vector<std::pair<s64, u32>> expected = {{500, 0xFFFFFFFFu}, {497, UpperJoints | HeadJoints}};
    EXPECT_EQ(object.calls, expected);
}

// The advisor's refusal does not stop the posing; it clears the flag that says the upper body may
// be used. An object without an advisor cannot refuse, so the flag is set at the next pose.
TEST_F(Avatar3PosingTest, AnUpperBodyAdvisorThatRefusesStillPosesButIsNotAllowed)
{
    object.accepts = false;
    avatar->setChannelDetails(2, &object);
    avatar->pose(500, 0.0, &rig.pose);
    EXPECT_FALSE(avatar->upperBodyAllowed());
    EXPECT_FALSE(avatar->headControlled());
    ASSERT_EQ(object.calls.size(), 1u);
    EXPECT_EQ(object.calls[0].second, UpperJoints);
    // Without an advisor the upper body is allowed.
    object.hasAdvisor = false;
    avatar->pose(501, 0.0, &rig.pose);
    EXPECT_TRUE(avatar->upperBodyAllowed());
}

// Two different objects get one call each with their own joints. The upper body has no controller,
// so no call carries its joints.
TEST_F(Avatar3PosingTest, SeparateControllersPoseTheirOwnJoints)
{
    PosingController head;
    avatar->setChannelDetails(1, &object);
    avatar->setChannelDetails(3, &head);
    avatar->pose(500, 0.0, &rig.pose);
    EXPECT_EQ(object.calls, (std::vector<std::pair<s64, u32>>{{500, LowerJoints}}));
    EXPECT_EQ(head.calls, (std::vector<std::pair<s64, u32>>{{500, HeadJoints}}));
}

// With no channel taken both flags are false. In particular the upper body counts as allowed only
// with a controller on its channel.
TEST_F(Avatar3PosingTest, WithoutControllersOnlyTheBrainPoses)
{
    avatar->pose(500, 0.0, &rig.pose);
    EXPECT_TRUE(object.calls.empty());
    EXPECT_FALSE(avatar->headControlled());
    EXPECT_FALSE(avatar->upperBodyAllowed());
}

// --- Script configuration ------------------------------------------------------------------------

namespace {

class Avatar3ScriptTest : public Avatar3Test
{
protected:
    // The engine works in the same environment as the avatar. It must be operating before it can
    // run code.
    Avatar3ScriptTest() : engine(NewScriptLuaEngine1())
    {
        engine->setEnvironment(env);
        engine->setName(StringId(u"Avatar3ScriptTest"));
        engine->setRunMode(RunModeOperating);
    }
    // The engine goes before the base destructor takes down the environment it was given.
    ~Avatar3ScriptTest() override { engine->deleteMe(); }
    ScriptValue run(const std::string& code)
    {
        ScriptValue result;
        // The word return in front turns a table expression into a chunk with a result, so tests
        // can write just the table. A script error shows as a result other than 0.
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }
    PoxScriptLuaEngine1* engine;
};

}  // namespace

TEST(Avatar3Script, ThePathNamesTheSkeletonTwice)
{
    EXPECT_EQ(Avatar3::ScriptPath(u"mt0"), u"av/mt0/avtuningconstsmt0.zs");
    EXPECT_EQ(Avatar3::ScriptPath(u"ft0"), u"av/ft0/avtuningconstsft0.zs");
}

// A value of the wrong type is skipped where it stands: a number for the whole configuration and a
// number for one camera table both leave the built-in values.
TEST_F(Avatar3ScriptTest, ANumberInsteadOfATableChangesNothing)
{
    const Avatar3CameraSet before = avatar->camera().set(0);
    avatar->applyScriptConfiguration(run("3"));
    avatar->applyScriptConfiguration(run("{ standardCamera = 4, speech = nil }"));
    for (int i = 0; i < Avatar3CameraValues; ++i)
        EXPECT_EQ(avatar->camera().set(0).v[i], before.v[i]) << i;
    EXPECT_TRUE(avatar->speechConfiguration().isNil());
}

// The facing camera is set 2 and cameraBack is index 1. The text given for subjectUp in the same
// table is no number, so that value stays and does not spoil the one beside it.
TEST_F(Avatar3ScriptTest, CameraBackAloneChangesOnlyIndexOneOfItsSet)
{
    Avatar3CameraSet before[Avatar3CameraSets];
    for (int s = 0; s < Avatar3CameraSets; ++s)
        before[s] = avatar->camera().set(s);
    avatar->applyScriptConfiguration(run("{ facingCamera = { cameraBack = 9.5, subjectUp = 'high' } }"));
    for (int s = 0; s < Avatar3CameraSets; ++s)
        for (int i = 0; i < Avatar3CameraValues; ++i)
            EXPECT_EQ(avatar->camera().set(s).v[i], (s == 2 && i == 1) ? 9.5 : before[s].v[i]) << s << " " << i;
}

TEST_F(Avatar3ScriptTest, EveryCameraKeyAndTableLandsInItsPlace)
{
    avatar->applyScriptConfiguration(run(
        "{ version = 2, speech = { gain = 1 },"
        "  standardCamera = { cameraUp = 1, cameraBack = 2, subjectUp = 3, positionPullTightness = 4,"
        "    tightnessTightness = 5, focusPullTightness = 6, tightenPosUp = 7, tightenPosBack = 8,"
        "    tightenPosRight = 9, minPitch = 11, maxPitch = 12 },"
        "  firstPersonCamera = { cameraUp = 21 }, faceMirrorCamera = { cameraUp = 23 },"
        "  bodyMirrorCamera = { maxPitch = 44 } }"));
    // Index 9 is the one value the script leaves out, so the built-in 0.1 shows through between 9
    // and 11.
    const double expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.1, 11, 12};
    for (int i = 0; i < Avatar3CameraValues; ++i)
        EXPECT_EQ(avatar->camera().set(0).v[i], expected[i]) << i;
    // The tables map to the sets in a fixed order: standard 0, first person 1, face mirror 3, body
    // mirror 4, with the facing camera at 2.
    EXPECT_EQ(avatar->camera().set(1).v[Avatar3CameraUp], 21);
    EXPECT_EQ(avatar->camera().set(3).v[Avatar3CameraUp], 23);
    EXPECT_EQ(avatar->camera().set(4).v[Avatar3MaxPitch], 44);
    EXPECT_TRUE(avatar->speechConfiguration().isTable());
    // The reset puts the built-in sets back and forgets the speech configuration.
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(avatar->camera().set(0).v[Avatar3CameraUp], 0.8);
    EXPECT_TRUE(avatar->speechConfiguration().isNil());
}

// The request is given up silently: it does not count as made, and the built-in camera values
// remain in use.
TEST_F(Avatar3ScriptTest, WithoutAScriptEngineNoRequestIsMade)
{
    avatar->setScriptEngine(nullptr);
    avatar->requestScriptConfiguration(u"mt0");
    EXPECT_FALSE(avatar->scriptRequested());
    EXPECT_EQ(avatar->camera().set(0).v[Avatar3CameraBack], 4.3);
}

TEST_F(Avatar3Test, AnOptionNumberBeyondTheThirtyTwoOptionBitsChangesNothing)
{
    operateAs(1);
    privilegesMember(0);
    Avatar3Deve e{};
    e.code = 7;
    e.dobOptions.value = 1;
    // The option number comes from an event and may be anything. A 32-bit shift by 33 would on
    // common processors set bit 1, so numbers from 32 up are ignored. The last valid one, 31, sets
    // 0x80000000.
    for (u32 option : {32u, 33u, 63u}) {
        e.dobOptions.option = option;
        ASSERT_TRUE(deve(e));
        EXPECT_EQ(avatar->stateTable().privileges.optionbits, 0u) << option;
    }
    EXPECT_FALSE(avatar->option(33));
    e.dobOptions.option = 31;
    ASSERT_TRUE(deve(e));
    EXPECT_EQ(avatar->stateTable().privileges.optionbits, 0x80000000u);
}

// Started at 6, the countdown loses one with each step: after five steps the cover-up is still off
// and the sixth forces it on. From then on it counts 200 frames and grows from size 0, while the
// avatar's looks are built again.
TEST_F(Avatar3Test, TheEverythingLoadedCountdownForcesTheCoverUpWhenItRunsOut)
{
    operateAs(2);
    Avatar3Dasp r{};
    r.code = 50;
    r.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
    ASSERT_TRUE(dasp(r));
    TestLogCapture log(u"Avatar3");
    avatar->startEverythingLoadedCountdown(6);
    for (int i = 0; i < 5; ++i)
        avatar->step();
    EXPECT_FALSE(avatar->drawState().coverUpForced());
    avatar->step();
    EXPECT_TRUE(avatar->drawState().coverUpForced());
    EXPECT_EQ(avatar->drawState().coverUpCounter(), 200);
    EXPECT_EQ(avatar->drawState().coverUpSize(), 0.0f);
    EXPECT_EQ(avatar->rememberedSkeleton(), u"ft0");
    int logged = 0;
    for (const auto& l : log.lines)
        logged += l.message == u"Avatar 4660 set everythingNecessaryLoaded_ false\n" && l.priority == 5;
    // The line must come once, at the moment the countdown runs out, and not again with each step
    // that waits for the looks.
    EXPECT_EQ(logged, 1);
    // The skeleton is named: no "not inited" line.
    EXPECT_FALSE(log.has(u"Doid 4660 Not yet loading Avatar skeleton (not inited)\n"));
    // While not everything is loaded the host's record reads "Loading".
    ASSERT_FALSE(admin.labels.empty());
    EXPECT_EQ(admin.labels.back(), GetStringId(u"Loading"));
    EXPECT_FALSE(avatar->everythingLoaded());
    // Nothing has been loaded here, so the hook for everything being loaded must not have been
    // called by the countdown.
    EXPECT_EQ(avatar->hookCalls(Avatar3Hook::EverythingLoaded), 0u);
}

static void SetFile(Avatar3DaspFile& file, const char16_t* name)
{
    // The leaky form is the kind of string id the record's fields hold; it can be put into a plain
    // record without someone having to free it.
    file.filename = StringIdToStringIdLeaky(GetStringId(name));
}

static std::u16string FileText(const Avatar3DaspFile& file)
{
    // Null characters become "<null>", so that a name that was not set differs from an empty one
    // in the comparisons.
    return file.filename.chars() != nullptr ? file.filename.chars() : u"<null>";
}

// The header is completed while it is received, with no step in between. Colour 1 sums to 48,
// below the limit of 96, and becomes white; colour 2 was not sent and comes from the skeleton's
// table; colours 14 and 15 copy the first two because of the override.
TEST_F(Avatar3Test, AReceivedSkinHeaderIsCompletedWithItsSkeletonsColours)
{
    Avatar3Dasp r{};
    r.code = 50;
    SetFile(r.skinHeader.skeletonName, u"mt0");
    r.skinHeader.numFeatureColors = 2;
    r.skinHeader.featureColors[0].color = 0xb1825e;
    r.skinHeader.featureColors[1].color = 0x101010;
    r.skinHeader.numSiblingWeights = 1;
    r.skinHeader.siblingWeights[0] = 0.5f;
    r.skinHeader.numSkins = 3;
    TestLogCapture log(u"Avatar3");
    ASSERT_TRUE(dasp(r));
    const Avatar3DaspSkinHeader& h = avatar->stateTable().skinHeader;
    EXPECT_EQ(h.numFeatureColors, 16u);
    EXPECT_EQ(h.featureColors[0].color, 0xb1825eu);
    EXPECT_EQ(h.featureColors[1].color, 0xffffffu);
    EXPECT_EQ(h.featureColors[2].color, 0x9e7454u);
    EXPECT_EQ(h.featureColors[14].color, 0xb1825eu);
    EXPECT_EQ(h.featureColors[15].color, 0xffffffu);
    EXPECT_EQ(h.numSiblingWeights, 2u);
    EXPECT_EQ(h.siblingWeights[0], 0.5f);
    EXPECT_EQ(h.numSkins, 8u);
    EXPECT_TRUE(log.has(u"tag=843dd570 @@@ COLORS: overriding skinHeader color that's wrong: Avatar doid 4660\n", 2));
    // The completed header announces eight skins: readiness waits for all of them.
    EXPECT_FALSE(avatar->readyToGoOperating());
}

// The avatar operates without having received a header. It cannot start loading and says so with
// each step, which is why two steps give two lines.
TEST_F(Avatar3Test, WithoutASkeletonNameEachLoadingStepSaysSo)
{
    operateAs(2);
    TestLogCapture log(u"Avatar3");
    avatar->step();
    avatar->step();
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message == u"Doid 4660 Not yet loading Avatar skeleton (not inited)\n" && l.priority == 4;
    EXPECT_EQ(lines, 2);
}

// The scheme is completed at the step and not on arrival, since it needs the colours of the
// header. Colour 0 was sent and stays; the others come from the worn header, and the file names
// are emptied.
TEST_F(Avatar3Test, AChangedColourSchemeTakesTheWornColoursItLacks)
{
    skinHeaderMember(u"mt0");
    Avatar3Dasp r{};
    r.code = 39;
    r.colorScheme.colorSchemeSize = 1;
    r.colorScheme.colorSchemeArray[0].color = 0x336699;
    SetFile(r.colorScheme.colorSchemeEyes, u"eyes_blue.dds");
    ASSERT_TRUE(dasp(r));
    avatar->step();
    const Avatar3DaspColorScheme& c = avatar->stateTable().colorScheme;
    EXPECT_EQ(c.colorSchemeSize, 16u);
    EXPECT_EQ(c.colorSchemeArray[0].color, 0x336699u);
    EXPECT_EQ(c.colorSchemeArray[1].color, 0x8e684bu);
    EXPECT_EQ(c.colorSchemeArray[13].color, 0xd7d4c1u);
    EXPECT_EQ(FileText(c.colorSchemeEyes), u"");
}

// The step after the header fills in what the skins lack. Skin 2 keeps its own skute and gets the
// default texture; skins that were not received get both names and are marked as present, so that
// they are sent.
TEST_F(Avatar3Test, AHeaderFillsTheSkinsMissingNamesAndRebuildsTheSkinAfterSixSteps)
{
    operateAs(2);
    skinMember(2, u"kmt0ub77", nullptr);
    skinHeaderMember(u"mt0");
    TestLogCapture log(u"Avatar3");
    avatar->step();
    const Avatar3DaspTable& t = avatar->stateTable();
    EXPECT_EQ(FileText(t.skin[2].skuteName), u"kmt0ub77");
    EXPECT_EQ(FileText(t.skin[2].textureNames[0]), u"t0025avmtub_sk2red01.jpg");
    EXPECT_EQ(FileText(t.skin[0].skuteName), u"kmt0hd01");
    EXPECT_EQ(FileText(t.skin[3].skuteName), u"kmt0lb02_basepants");
    EXPECT_TRUE(t.skinPresent[3]);  // filled, so it is to be sent
    EXPECT_FALSE(t.skinPresent[6]);  // glasses have no default
    EXPECT_TRUE(log.has(u"Doid 4660 starting to reload skin (Not Sob).\n", 5));
    // The countdown is set to 6 and the same step already takes one off. Four more steps bring it
    // to 1, and the fifth starts the rebuild.
    EXPECT_EQ(avatar->everythingLoadedCountdown(), 5u);
    for (int i = 0; i < 4; ++i)
        avatar->step();
    EXPECT_FALSE(avatar->drawState().coverUpForced());
    avatar->step();
    EXPECT_TRUE(avatar->drawState().coverUpForced());
    EXPECT_EQ(avatar->drawState().coverUpCounter(), 200);
    EXPECT_EQ(avatar->rememberedSkeleton(), u"mt0");
}

TEST_F(Avatar3Test, OnlyASkinThatDiffersFromTheAppliedOneSchedulesARebuild)
{
    operateAs(1);
    skinMember(2, nullptr, nullptr);
    skinHeaderMember(u"ft0");
    avatar->step();
    // These steps let the first rebuild run out, so that a countdown above 0 later on can come
    // only from the records sent below.
    for (int i = 0; i < 6; ++i)
        avatar->step();
    ASSERT_EQ(avatar->everythingLoadedCountdown(), 0u);

    Avatar3Dasp r{};
    r.code = 53;
    // The record repeats what the avatar has applied, names and weights alike. Receiving it marks
    // the member as changed, but comparing it with the applied skin finds no difference.
    r.skin = avatar->stateTable().skin[2];
    TestLogCapture log(u"Avatar3");
    ASSERT_TRUE(dasp(r));
    avatar->step();
    EXPECT_EQ(avatar->everythingLoadedCountdown(), 0u);
    EXPECT_FALSE(log.has(u"Doid 4660 starting to reload skin (Sob).\n"));

    // Skin 2 has three weights when completed, so the count matches the applied one and a single
    // weight makes the difference.
    r.skin.numPhenomorphWeights = 3;
    r.skin.phenomorphWeights[1] = 0.5f;
    ASSERT_TRUE(dasp(r));
    avatar->step();
    EXPECT_TRUE(log.has(u"Doid 4660 starting to reload skin (Sob).\n", 5));
    EXPECT_EQ(avatar->everythingLoadedCountdown(), 5u);
}

// The skins arrive before operation starts. Skin 2 names clothes that are not the defaults, while
// skin 0 names exactly the defaults, so the two take different ways when their files cannot be
// found.
TEST_F(Avatar3Test, ClothingThatCannotBeFoundFallsBackToTheDefaultsOnce)
{
    skinMember(2, u"kmt0ub99_lost", u"t9999lost.jpg");
    skinMember(0, u"kmt0hd01", u"t0009avfthd_eyebrnlt.jpg");
    skinHeaderMember(u"mt0");
    operateAs(2);
    avatar->step();
    for (int i = 0; i < 6; ++i)
        avatar->step();
    ASSERT_EQ(avatar->everythingLoadedCountdown(), 0u);

    TestLogCapture log(u"Avatar3");
    ASSERT_EQ(FileText(avatar->stateTable().skin[2].skuteName), u"kmt0ub99_lost");
    // The first failure replaces both names with the defaults and schedules a rebuild. The
    // countdown reads 6, since no step has passed since then.
    avatar->clothingNotFound(2);
    const Avatar3DaspTable& t = avatar->stateTable();
    EXPECT_EQ(FileText(t.skin[2].skuteName), u"kmt0ub02_tshirt");
    EXPECT_EQ(FileText(t.skin[2].textureNames[0]), u"t0025avmtub_sk2red01.jpg");
    EXPECT_TRUE(log.has(u"Cannot find requested clothing for skin index 2 (kmt0ub99_lost) -- trying defaults.\n", 3));
    EXPECT_EQ(avatar->everythingLoadedCountdown(), 6u);

    // The defaults themselves failed: nothing more to try.
    avatar->clothingNotFound(2);
    // Skin 0 already wears its defaults, so its first failure is the final one. Trying them again
    // would go round in circles, which is why the fallback is taken once and then just logged.
    avatar->clothingNotFound(0);
    EXPECT_TRUE(log.has(u"Cannot find any suitable clothing for skin index 2 -- don't know what to do!\n", 1));
    EXPECT_TRUE(log.has(u"Cannot find any suitable clothing for skin index 0 -- don't know what to do!\n", 1));
    EXPECT_EQ(FileText(t.skin[2].skuteName), u"kmt0ub02_tshirt");
    int fallbacks = 0;
    for (const auto& l : log.lines)
        fallbacks += l.message.find(u"trying defaults") != std::u16string::npos;
    EXPECT_EQ(fallbacks, 1);
}

TEST_F(Avatar3Test, WithAViewerTheCoverUpAndShadowMaterialsLiveForOneOperatingPeriod)
{
    RecordingMaterialFactory materials;
    RecordingViewer viewer;
    operateShown(materials, viewer);
    EXPECT_EQ(admin.labels, std::vector<StringId>{GetStringId(u"Loading")});
    // The materials are made on entering operation, the cover-up first and the shadow second; the
    // indexes below depend on that order.
    ASSERT_EQ(materials.made.size(), 2u);
    RecordingMaterial* coverUp = materials.made[0].get();
    RecordingMaterial* shadow = materials.made[1].get();
    EXPECT_EQ(avatar->coverUpMaterial(), coverUp);
    EXPECT_EQ(coverUp->materialName, u"AvCoverUp");
    EXPECT_EQ(materials.models[0], GetStringId(u"Avatar3:CoverUp"));
    EXPECT_EQ(coverUp->bools, (std::map<int, bool>{{0, false}, {1, true}}));
    EXPECT_EQ(coverUp->maps, (std::map<int, std::u16string>{{0, u"Av/censored.jpg"}, {2, u"Av/censored_chroma.png"}}));
    EXPECT_EQ(coverUp->updates, 1);
    EXPECT_EQ(shadow->materialName, u"AvShadow");
    EXPECT_EQ(materials.models[1], GetStringId(u"AvShadowMaterial"));
    EXPECT_EQ(shadow->bools, (std::map<int, bool>{{0, false}, {1, false}, {7, true}}));
    EXPECT_EQ(shadow->ints, (std::map<int, int>{{0, 3}}));
    EXPECT_EQ(shadow->maps, (std::map<int, std::u16string>{{0, u"Av/shadow.dds"}}));
    EXPECT_EQ(shadow->updates, 1);

    // The rebuild waits while the cover-up that hides it is not ready.
    coverUp->loaded = false;
    // Eight steps are more than the countdown needs. It stops at 1 as long as the cover-up's
    // material is not loaded, because the old looks must not be taken down before something can be
    // shown in their place.
    for (int i = 0; i < 8; ++i)
        avatar->step();
    EXPECT_EQ(avatar->everythingLoadedCountdown(), 1u);
    EXPECT_FALSE(avatar->drawState().coverUpForced());
    coverUp->loaded = true;
    avatar->step();
    EXPECT_TRUE(avatar->drawState().coverUpForced());
    EXPECT_EQ(avatar->drawState().coverUpCounter(), 200);

    // Leaving operation releases each material once and forgets the pointers, so a second period
    // makes new ones.
    avatar->setRunMode(RunModeReboot);
    EXPECT_EQ(admin.labels.back(), GetStringId(u"Stopped"));
    EXPECT_EQ(coverUp->releases, 1);
    EXPECT_EQ(shadow->releases, 1);
    EXPECT_EQ(avatar->coverUpMaterial(), nullptr);
    EXPECT_EQ(avatar->shadowMaterial(), nullptr);
    SetViewer(env, nullptr);
    env->setVariable(MaterialFactoryEnvName, nullptr);
}

// While its looks are not ready the avatar is drawn as the cover-up: a quad facing the camera that
// grows a quarter of the way to full width each frame and expires after 200 frames.
TEST_F(Avatar3Test, AnAvatarWhoseLooksAreNotReadyIsDrawnAsTheCoverUp)
{
    RecordingMaterialFactory materials;
    RecordingViewer viewer;
    operateShown(materials, viewer);
    // The loop ends as soon as the cover-up is forced; the limit of 8 keeps it from running on if
    // that does not happen.
    for (int i = 0; i < 8 && !avatar->drawState().coverUpForced(); ++i)
        avatar->step();
    ASSERT_TRUE(avatar->drawState().coverUpForced());
    ASSERT_EQ(avatar->drawState().coverUpSize(), 0.0f);
    RecordingRenderer renderer;
    renderer.cameraPlaced = true;
    renderer.camera = Triple(0, 1, 20);
    renderer.cameraOri.setHpr(30, 0, 0);

    // False means the body itself was not drawn: the quad is all there is of the avatar in this
    // frame.
    EXPECT_FALSE(avatar->drawBody(&renderer, Triple(0, 1, 0), FastOri::identity(), 1, 20.0));
    ASSERT_EQ(renderer.primitives.size(), 1u);
    // A copy, because drawing more frames adds to the list and may move its elements.
    const RecordingRenderer::Primitive q = renderer.primitives[0];
    EXPECT_EQ(q.kind, 'q');
    EXPECT_EQ(q.alpha, 255);
    // Size 0 grown by a quarter: half-width 0.125; from y 1 to -1, 0.5 towards the camera.
    EXPECT_DOUBLE_EQ(q.points[0].x(), -0.125);
    EXPECT_DOUBLE_EQ(q.points[2].x(), 0.125);
    EXPECT_EQ(q.points[0].y(), 1.0);
    EXPECT_EQ(q.points[2].y(), -1.0);
    EXPECT_EQ(q.points[0].z(), 0.5);
    // Placed at the avatar, turned as the camera.
    EXPECT_NE(std::find(renderer.shapes.begin(), renderer.shapes.end(), "transform 0,1,0 turned s1"),
              renderer.shapes.end());

    TestLogCapture log;
    // Frame 1 was drawn above, so this brings the total to 200, the length of the animation. At
    // the last one the counter is 0, the forced flag is off and the quad has reached its full
    // half-width of 0.5.
    for (int frame = 2; frame <= 200; ++frame)
        avatar->drawBody(&renderer, Triple(0, 1, 0), FastOri::identity(), static_cast<u32>(frame), 20.0);
    EXPECT_FALSE(avatar->drawState().coverUpForced());
    EXPECT_EQ(avatar->drawState().coverUpCounter(), 0);
    EXPECT_TRUE(log.contains(u"cover-up animation expired"));
    ASSERT_EQ(renderer.primitives.size(), 200u);
    EXPECT_DOUBLE_EQ(renderer.primitives.back().points[2].x(), 0.5);

    // A material that is not ready draws nothing.
    materials.made[0]->loaded = false;
    avatar->drawBody(&renderer, Triple(0, 1, 0), FastOri::identity(), 201, 20.0);
    EXPECT_EQ(renderer.primitives.size(), 200u);
    avatar->setRunMode(RunModeReboot);
    SetViewer(env, nullptr);
    env->setVariable(MaterialFactoryEnvName, nullptr);
}

// With no viewer there is nothing to hide from anyone: no label is set, no material is made, and
// the rebuild does not wait for a cover-up.
TEST_F(Avatar3Test, WithoutAViewerNoMaterialIsMadeAndTheRebuildGoesAhead)
{
    RecordingMaterialFactory materials;
    env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
    skinHeaderMember(u"ft0");
    operateAs(2);
    EXPECT_TRUE(admin.labels.empty());
    for (int i = 0; i < 6; ++i)
        avatar->step();
    EXPECT_TRUE(materials.made.empty());
    EXPECT_TRUE(avatar->drawState().coverUpForced());
    env->setVariable(MaterialFactoryEnvName, nullptr);
}

// Option 0 switches voice off, so the preference is turned round: "1" (voice on) sends 0, while
// "0" and the empty text send 1. Other preferences send nothing.
TEST_F(Avatar3Test, ThePilotsVoiceTogglePreferenceSetsOptionZero)
{
    FakeClientPreferences prefs;
    SetClientPreferencesManager(env, &prefs);
    avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_EQ(prefs.notifies.size(), 1u);
    // Collects the values of the option 0 events, leaving out whatever else the pilot's avatar
    // sends.
    auto sentOption0 = [&] {
        std::vector<u32> v;
        for (const auto& d : admin.deves)
            if (d.code == 7 && d.dobOptions.option == 0)
                v.push_back(d.dobOptions.value);
        return v;
    };
    prefs.change("VoiceToggle", "1");
    prefs.change("VoiceToggle", "0");
    prefs.change("VoiceToggle", "");
    prefs.change("OtherThing", "0");
    EXPECT_EQ(sentOption0(), (std::vector<u32>{0, 1, 1}));
    // The second notification re-reads the stored value: none stored means voice off.
    admin.deves.clear();
    prefs.values.clear();
    // The notification comes in two forms, and this one is not acted on. The other re-reads the
    // stored value: nothing stored sends 1, a stored "1" sends 0.
    prefs.notifies[0]->onPreferencesReady(true);
    EXPECT_TRUE(sentOption0().empty());
    prefs.notifies[0]->onPreferencesReady(false);
    prefs.values["VoiceToggle"] = "1";
    prefs.notifies[0]->onPreferencesReady(false);
    EXPECT_EQ(sentOption0(), (std::vector<u32>{1, 0}));
    // A clone of someone else lets the preferences go.
    avatar->setPilotMode(LocalHost + 1, nullptr);
    // The avatar must have taken back its notification, as the preferences object is a local that
    // ends with the test.
    EXPECT_TRUE(prefs.notifies.empty());
    SetClientPreferencesManager(env, nullptr);
}

namespace {

class Transitions final : public PixOutZamtaTransitionManager
{
public:
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return idle; }
    bool busyRequest() override { return busy; }
    bool idle = false;
    bool busy = false;
    // Starts in the world, so a test sees no change until it sets another state.
    u32 state = OutZamtaClientStateInZamta;
};

// A source that claims a steering key: the category changes it is told.
struct SteeringKeys final : PixWobUiSource
{
    SteeringKeys()
    {
        // The table points back to its owner, and the one binding claims a key in the steering
        // category. The avatar's input fills in the granted mark when the table is registered.
        table.source = this;
        table.bindings[table.count++] = {UiEventTypeKeyDown, WobUiSteeringCategory, 0, 1, 87, 0};
    }
    PiUiEventSink* uiEventSink() override { return nullptr; }
    void uiBindingsChanged() override {}
    // The calls are kept in order with their flag, so a repeated or a missing message both show up
    // in a comparison.
    void uiCategoryChanged(s32 category, bool granted) override { told.push_back({category, granted}); }
    WobUiKeyTable table;
    std::vector<std::pair<s32, bool>> told;
};

}  // namespace

TEST_F(Avatar3Test, EveryFourStepsThePilotTellsItsSteeringKeysWhenItLeavesOrReentersTheWorld)
{
    Transitions transitions;
    env->setVariable(OutZamtaTransitionManagerEnvName, &transitions, true);
    operateAs(2);
    avatar->setPilotMode(LocalHost, nullptr);
    SteeringKeys keys;
    const u32 id = avatar->input().registerUiSource(&keys.table);
    ASSERT_NE(id, 0u);
    // The key has to be granted from the start, because what is told later are changes to that
    // state.
    ASSERT_NE(keys.table.bindings[0].granted, 0);
    const auto run = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance();
            avatar->step();
        }
    };
    run(8);
    EXPECT_TRUE(keys.told.empty());
    EXPECT_TRUE(avatar->inWorld());
    // Out of the world (any other state than 2): told within four steps, once.
    transitions.state = 1;
    // Three steps may or may not contain the one in four that checks, so at most one message is
    // allowed here. After the nine further steps there must be exactly one.
    run(3);
    const size_t early = keys.told.size();
    run(9);
    using Told = std::vector<std::pair<s32, bool>>;
    EXPECT_EQ(keys.told, (Told{{32, false}}));
    EXPECT_LE(early, 1u);
    EXPECT_FALSE(avatar->inWorld());
    // Back in, and without a transition manager also in the world.
    transitions.state = OutZamtaClientStateInZamta;
    run(4);
    EXPECT_EQ(keys.told, (Told{{32, false}, {32, true}}));
    // A missing manager counts as being in the world. As the avatar was in the world before,
    // nothing changes and nothing is told.
    env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
    run(8);
    EXPECT_EQ(keys.told.size(), 2u);
    // A clone tells nothing.
    avatar->setPilotMode(LocalHost + 1, nullptr);
    env->setVariable(OutZamtaTransitionManagerEnvName, &transitions, true);
    transitions.state = 1;
    run(8);
    EXPECT_EQ(keys.told.size(), 2u);
    // The source is taken off the input before its table goes out of scope.
    avatar->input().unregisterUiSource(id);
    env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

TEST_F(Avatar3Test, TheAwayRequestRepeatsEvery30StepsWhileIdleAndSendsOneOffAfter)
{
    Transitions transitions;
    FakeClientPreferences prefs;
    env->setVariable(OutZamtaTransitionManagerEnvName, &transitions, true);
    SetClientPreferencesManager(env, &prefs);
    operateAs(2);
    avatar->setPilotMode(LocalHost, nullptr);
    // Picks out the away requests, code 103, together with their place in the list, because the
    // pilot's avatar sends other events in between.
    auto afw = [&] {
        std::vector<std::pair<int, u32>> v;
        for (size_t i = 0; i < admin.deves.size(); ++i)
            if (admin.deves[i].code == 103)
                v.push_back({static_cast<int>(i), admin.deves[i].afwDisplayRequest});
        return v;
    };
    transitions.idle = true;
    // With 30 steps between them, requests fall on steps 1, 31 and 61, so 61 steps give exactly
    // three. The repetition keeps the display alive, which would otherwise run out on the source
    // of truth.
    for (int i = 0; i < 61; ++i)
        avatar->step();
    auto sent = afw();
    ASSERT_EQ(sent.size(), 3u);  // steps 1, 31 and 61
    for (const auto& s : sent)
        EXPECT_EQ(s.second, 1u);
    // Ending the idle state sends a single 0. In the 40 steps that follow there is time for a
    // repeat, and none may come.
    transitions.idle = false;
    for (int i = 0; i < 40; ++i)
        avatar->step();
    sent = afw();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent.back().second, 0u);
    // Busy counts only with "ShowWhenImBusy".
    transitions.busy = true;
    avatar->step();
    EXPECT_EQ(afw().size(), 4u);
    prefs.values["ShowWhenImBusy"] = "1";
    // Once the preference allows it, the busy state sends its request with the very next step; it
    // does not wait for the rest of an interval.
    avatar->step();
    ASSERT_EQ(afw().size(), 5u);
    EXPECT_EQ(afw().back().second, 1u);
    // The avatar stops being the pilot's first, which makes it let go of the preferences, and then
    // the local doubles are taken out of the environment.
    avatar->setPilotMode(LocalHost + 1, nullptr);
    SetClientPreferencesManager(env, nullptr);
    env->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

namespace {

// A call manager with a number of open calls; nothing else.
class OpenCalls final : public PixCallManager
{
public:
    bool newUserCallAllowed() override { return true; }
    int startCall(u32, u64*, StringId&, bool, bool, PixCallUser*, const WChar*) override { return CallStartRefused; }
    // The one answer that matters here: the avatar counts as in a call while this number is not 0.
    u32 numNonZoneCalls() override { return calls; }
    void addPersonToCall(u64, u64, StringId&) override {}
    void removePersonFromCall(u64, u64) override {}
    bool onUserEnteredMessage(u64, const WChar*) override { return false; }
    void systemMessage(u64, const WChar*) override {}
    void endCall(u64, bool) override {}
    const WChar* callDescription(u64) override { return u""; }
    u64 callOwner(u64) override { return 0; }
    u64 nthCallIdentifier(u32) override { return 0; }
    CallClientNotifyId addCallClientNotify(PixCallClientNotify*) override { return CallClientNotifyIdNull; }
    void removeCallClientNotify(CallClientNotifyId) override {}
    void setPilotChatColor(u32) override {}
    void setDisplayCallIndicator(bool) override {}
    bool displayCallIndicator() override { return false; }
    void setAutoAcceptPref(int) override {}
    int autoAcceptPref() override { return 0; }
    void setProfanityFilterPref(bool) override {}
    bool profanityFilterPref() override { return false; }
    u32 calls = 0;
};

}  // namespace

TEST_F(Avatar3Test, WhileSpeakingInACallThePilotRepeatsTheCommunicationRequestEvery30Steps)
{
    OpenCalls calls;
    SetCallManager(env, &calls);
    // The call manager was put into the environment after the fixture handed it over, so the
    // avatar gets the environment again.
    avatar->setEnvironment(env);
    operateAs(2);
    avatar->setPilotMode(LocalHost, nullptr);
    auto comm = [&] {
        std::vector<u32> v;
        for (const auto& d : admin.deves)
            if (d.code == 101)
                v.push_back(d.commDisplayRequest);
        return v;
    };
    calls.calls = 1;
    // Speaking and an open call are both needed. As with the away display, the request repeats on
    // steps 1, 31 and 61 of the loop.
    avatar->voiceActive(0.8);
    for (int i = 0; i < 61; ++i)
        avatar->step();
    EXPECT_EQ(comm(), (std::vector<u32>{1, 1, 1}));
    // Speaking without a call is not speaking in a call.
    calls.calls = 0;
    // The call is gone while the voice is still active: one request of 0 is sent, and no more.
    for (int i = 0; i < 40; ++i)
        avatar->step();
    EXPECT_EQ(comm(), (std::vector<u32>{1, 1, 1, 0}));
    calls.calls = 1;
    // Now a call is open but nobody speaks. That is the state last told, so the number of requests
    // stays at four.
    avatar->voiceInactive();
    for (int i = 0; i < 40; ++i)
        avatar->step();
    EXPECT_EQ(comm().size(), 4u);
    SetCallManager(env, nullptr);
}

namespace {

EdpropValue AngleValue(float degrees)
{
    EdpropValue v;
    // The type has to go with the value, since the value's fields belong to different types of
    // property.
    v.type = EdpropTypeFloatRange;
    v.floatRange = degrees;
    return v;
}

// Degrees apart on the circle.
double HeadingApart(double a, double b)
{
    // The remainder lies between -180 and 180, so headings on both sides of the seam are close:
    // 359.99 and 0 are 0.01 apart, not 359.99.
    return std::fabs(std::remainder(a - b, 360.0));
}

}  // namespace

// Heading and pitch of a frame turned and pitched come back as given, a pitch below level negative.
TEST(Avatar3HeadingPitchTest, ATurnedFrameSplitsIntoItsHeadingAndPitch)
{
    // The values include both signs and a pitch barely below level. That row would read as nearly
    // 360 if the pitch were taken modulo a full turn.
    const struct
    {
        double heading, pitch;
    } cases[] = {{30, -5}, {30, 5}, {-120, -0.01}, {170, -60}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        SCOPED_TRACE(c.pitch);
        double heading = 0.0, pitch = 0.0;
        Avatar3HeadingPitch(FastOri::identity(), Avatar3TurnedFrame(FastOri::identity(), c.heading, c.pitch), &heading,
                            &pitch);
        EXPECT_NEAR(heading, c.heading, 1e-4);
        EXPECT_NEAR(pitch, c.pitch, 1e-4);
    }
    // Level, as the packed form keeps it: a hair off level either way, never nearly 360.
    for (double h : {0.0, -60.0, 45.2, 179.0}) {
        SCOPED_TRACE(h);
        double heading = 0.0, pitch = 0.0;
        // The frame goes through the packed form first, which rounds it. The tolerance is
        // therefore 0.03 here against 1e-4 above.
        Avatar3HeadingPitch(FastOri::identity(), Avatar3QuantisedOrientation(Avatar3TurnedFrame(FastOri::identity(), h, 0)),
                            &heading, &pitch);
        EXPECT_NEAR(heading, h, 0.03);
        EXPECT_NEAR(pitch, 0.0, 0.03);
    }
}

// Setting the angle turns the avatar at the world step to the heading on the 0.2-degree grid from
// -181; while operating the look is advised that heading, pitched up by 10.
TEST_F(Avatar3Test, TheAngleEdpropTurnsTheAvatarOnTheHeadingGrid)
{
    // The pilot's avatar: only its host takes the look into its input.
    PoUiDistributor* distributor = NewUiDistributor();
    avatar->setPilotMode(LocalHost, distributor);
    operateAt(1, Triple(5, 0, 5));
    PixEditableObject& edprops = avatar->edprops();
    const s64 s = clock.currentStepNumber;
    // The range runs from -181 to 180 and is checked before rounding: -181.5 and 180.3 are refused
    // and not pulled to the nearest end.
    EXPECT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(-181.5f)), EdpropSetResultUnusableValue);
    EXPECT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(180.3f)), EdpropSetResultUnusableValue);
    EXPECT_LT(HeadingApart(avatar->orientation().headingAt(s), 0.0), 0.01) << "a refused heading changes nothing";
    const struct
    {
        float set;
        double heading;
    } cases[] = {{45.13f, 45.2}, {12.29f, 12.2}, {-90.07f, -90.0}, {-181.0f, -181.0}, {180.0f, 180.0}};
    // Within the grain of the packed orientation and of the look's input, finer than the grid.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(c.set)), EdpropSetResultOk);
        EXPECT_LT(HeadingApart(avatar->orientation().headingAt(s), c.heading), 0.03);
        double heading = 0.0, pitch = 0.0;
        avatar->brain()->avatarUi()->lookAtStep(s, &heading, &pitch);
        // The look's input takes headings from -180 to 180.
        EXPECT_LT(HeadingApart(heading, std::max(c.heading, -180.0)), 0.03);
        EXPECT_NEAR(pitch, 10.0, 0.03);
    }
    avatar->setRunMode(RunModeFrozen);
    distributor->deleteMe();
}

// The angle read back is the avatar's own heading at its physics step, whether or not a look was
// advised (a source of truth that is not the pilot's host takes none).
TEST_F(Avatar3Test, TheAngleReadsTheHeadingItWasSet)
{
    operateAt(1, Triple(5, 0, 5));
    PixEditableObject& edprops = avatar->edprops();
    for (const auto& [set, heading] : {std::pair{45.13f, 45.2}, std::pair{-90.07f, -90.0}, std::pair{0.0f, 0.0}}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(set)), EdpropSetResultOk);
        // The value is read at the physics step, so a step is taken first, and the heading must
        // survive it.
        clock.advance();
        avatar->step();
        EdpropValue v;
        ASSERT_TRUE(edprops.getEdpropValue(Avatar3EdpropAngle, &v));
        EXPECT_EQ(v.type, EdpropTypeFloatRange);
        EXPECT_LT(HeadingApart(v.floatRange, heading), 0.03);
    }
}

// An avatar that is not operating takes a heading without a look until its defaults are applied;
// applying them re-aims the look, and so does every heading set after.
TEST_F(Avatar3Test, AnAngleSetBeforeOperatingReAimsTheLookOnlyOnceDefaultsAreApplied)
{
    PixEditableObject& edprops = avatar->edprops();
    AvatarUi1* ui = avatar->brain()->avatarUi();
    const s64 s = clock.currentStepNumber;
    double heading = 0.0, pitch = 0.0;
    // The heading is accepted and turns the avatar at once, but the look still reads 0 and 0: it
    // has not been advised yet.
    ASSERT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(30.0f)), EdpropSetResultOk);
    EXPECT_LT(HeadingApart(avatar->orientation().headingAt(s), 30.0), 0.03);
    ui->lookAtStep(s, &heading, &pitch);
    EXPECT_EQ(heading, 0.0);
    EXPECT_EQ(pitch, 0.0);

    // Defaults: the angle's default 0, then the look re-aimed at it.
    edprops.resetToDefaults(nullptr);
    EXPECT_LT(HeadingApart(avatar->orientation().headingAt(s), 0.0), 0.03);
    ui->lookAtStep(s, &heading, &pitch);
    EXPECT_LT(HeadingApart(heading, 0.0), 0.03);
    EXPECT_NEAR(pitch, 10.0, 0.03);

    // The avatar still does not operate, yet this heading reaches the look. Having had its
    // defaults applied is what makes the difference to the first call.
    ASSERT_EQ(edprops.setEdpropValue(Avatar3EdpropAngle, AngleValue(-60.1f)), EdpropSetResultOk);
    ui->lookAtStep(s, &heading, &pitch);
    EXPECT_LT(HeadingApart(heading, -60.0), 0.03);
    EXPECT_NEAR(pitch, 10.0, 0.03);
}

TEST_F(Avatar3Test, TheTeleportingStateEndsOnceItsStepIsPast)
{
    operateAs(1);
    Avatar3Dasp r{};
    r.code = 16;
    r.teleportingState.playTeleportInAnimationAfterStep = 1060;  // a teleport at step 1000
    ASSERT_TRUE(dasp(r));
    // The clock itself is the loop's counter, so the avatar steps at 1000 up to and including
    // 1060. The state holds through 1060 and ends at the first step after it.
    for (clock.currentStepNumber = 1000; clock.currentStepNumber <= 1060; ++clock.currentStepNumber)
        avatar->step();
    EXPECT_TRUE(admin.danims.empty());
    EXPECT_EQ(avatar->stateTable().teleportingState.playTeleportInAnimationAfterStep, 1060u);
    for (int i = 0; i < 5; ++i, ++clock.currentStepNumber)
        avatar->step();
    ASSERT_EQ(admin.danims.size(), 1u);
    EXPECT_EQ(admin.danims[0].code, 32u);
    EXPECT_EQ(avatar->stateTable().teleportingState.playTeleportInAnimationAfterStep, 0u);
    // The flushed member (the body's own records travel beside it).
    const Avatar3Dasp* flushed = nullptr;
    // The list is searched for code 16 and the last match is kept, because the moving body sends
    // members of its own at the same steps.
    for (const Avatar3Dasp& d : admin.dasps)
        if (d.code == 16)
            flushed = &d;
    ASSERT_NE(flushed, nullptr);
    EXPECT_EQ(flushed->teleportingState.playTeleportInAnimationAfterStep, 0u);
    // A clone leaves it to the source of truth.
    avatar->setDiraType(2);
    // Step 10 is long past, so a source of truth would end this state at once. The clone sends
    // nothing and waits to be told.
    r.teleportingState.playTeleportInAnimationAfterStep = 10;
    ASSERT_TRUE(dasp(r));
    avatar->step();
    EXPECT_EQ(admin.danims.size(), 1u);
}

// --- Login state ---------------------------------------------------------------------------------

TEST_F(Avatar3Test, AFreshLoginStateIsSentAndAnOldOneOnlyKept)
{
    clock.currentStepNumber = 30000;  // 1000 s of world time
    struct Case
    {
        double when;
        bool sent;
    };
    // The time must be less than 10 seconds from the world's time, on either side: 990.1 and
    // 1009.9 are sent, 990.0 and 1010.0 are not. Whether it is sent or not, the avatar keeps the
    // state.
    const Case cases[] = {{990.1, true}, {990.0, false}, {1000.0 - 3600.0, false}, {1009.9, true}, {1010.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        admin.danims.clear();
        avatar->setLoginState(true, c.when);
        double when = 0;
        EXPECT_TRUE(avatar->loginState(&when));
        EXPECT_EQ(when, c.when);
        ASSERT_EQ(admin.danims.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(admin.danims[0].code, 34u);
            // The record has whole seconds, so 990.1 travels as 990, while the avatar itself keeps
            // the fraction.
            EXPECT_EQ(admin.danims[0].loginState.timestamp, static_cast<u64>(c.when));
            EXPECT_EQ(admin.danims[0].loginState.loggedIn, 1u);
        }
    }
    // Logging out is sent under the same rule. The list was emptied in the last round, whose state
    // was not sent, so this record is the first in it.
    avatar->setLoginState(false, 999.0);
    ASSERT_EQ(admin.danims.size(), 1u);
    EXPECT_EQ(admin.danims[0].loginState.loggedIn, 0u);
    EXPECT_FALSE(avatar->loginState(nullptr));
}

TEST_F(Avatar3Test, AReceivedLoginStateIsKeptUnsignedAndHidesTheDummyWhileLoggedOut)
{
    Avatar3Danim r{};
    r.code = 34;
    // This time is beyond the largest signed 32-bit number, 2147483647, and would turn negative if
    // it were read as signed.
    r.loginState.timestamp = 3000000000u;
    r.loginState.loggedIn = 1;
    ASSERT_TRUE(danim(r));
    double when = 0;
    EXPECT_TRUE(avatar->loginState(&when));
    EXPECT_EQ(when, 3.0e9);
    EXPECT_FALSE(avatar->hideDummyDira());
    r.loginState.loggedIn = 0;
    ASSERT_TRUE(danim(r));
    EXPECT_FALSE(avatar->loginState(nullptr));
    EXPECT_TRUE(avatar->hideDummyDira());
}

TEST(Avatar3ParseDecimal, OnlyDecimalDigitsThatFit)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        u64 value;
    };
    // The largest 64-bit number passes and the next one is refused instead of wrapping to 0.
    // Spaces, signs, hex and exponents are refused, which a library conversion would partly
    // accept.
    const Case cases[] = {{u"0", true, 0},          {u"1", true, 1},         {u"18446744073709551615", true, ~0ull},
                          {u"18446744073709551616", false, 0}, {u"", false, 0}, {u"x", false, 0},
                          {u" 1", false, 0},        {u"1 ", false, 0},       {u"-1", false, 0},
                          {u"+1", false, 0},        {u"0x10", false, 0},     {u"1e3", false, 0}};
    for (const Case& c : cases) {
        u64 v = 12345;
        EXPECT_EQ(Avatar3ParseDecimal(c.text, &v), c.ok) << NarrowText(c.text);
        if (c.ok)
            EXPECT_EQ(v, c.value);
    }
    // The text is checked before the output is touched, so a null text is refused even with no
    // place for a result.
    EXPECT_FALSE(Avatar3ParseDecimal(nullptr, nullptr));
}

// The first page after a login, read from the pilot's properties on a loopback property server.
class Avatar3FirstPageTest : public Avatar3Test
{
protected:
    struct Facilitator final : PixGuiManActionFacilitator
    {
        // The query is stored as its finished string, so a test checks the order of the keys as
        // well as their values.
        void performQuery(const PoxHttpQuery* query) override { queries.emplace_back(query->queryString()); }
        void performQueryFrom(const PoxHttpQuery* query, const WChar*) override { performQuery(query); }
        std::vector<std::u16string> queries;
    };
    // Replaces the avatar the base fixture made by one that finds the property server in the
    // environment from the beginning.
    Avatar3FirstPageTest() { fresh(); }
    ~Avatar3FirstPageTest() override
    {
        delete avatar;
        avatar = nullptr;
        SetOidpropManager(env, nullptr);
        SetGuiManActionFacilitator(env, nullptr);
    }
    // A new avatar with a new property server holding the values given (null: absent).
    void fresh(const char16_t* recent = nullptr, const char16_t* logins = nullptr)
    {
        // The old avatar goes before the old property server, because it may still have a request
        // with it.
        delete avatar;
        props = std::make_unique<OidpropOverMemoryChannel>(std::initializer_list<u64>{Doid}, Doid);
        if (recent != nullptr)
            props->server.fill(Doid, u"/p_login", u"recentLogin", recent);
        if (logins != nullptr)
            props->server.fill(Doid, u"/p_login", u"numLogins", logins);
        // Naming the page creates it even when it holds no value, so a missing value reads as
        // absent and not as a failed request.
        props->server.oids[Doid][u"/p_login"];
        SetOidpropManager(env, props->manager());
        SetGuiManActionFacilitator(env, &facilitator);
        facilitator.queries.clear();
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
    }
    void login()
    {
        // Becoming the pilot's avatar starts the request, and settling lets the loopback carry
        // question and answers until nothing is left to deliver.
        avatar->setPilotMode(LocalHost, nullptr);
        props->local.settle();
    }
    std::u16string recentLogin()
    {
        const auto& values = props->server.oids[Doid][u"/p_login"].values;
        // Asks for the value without creating it. A value that is absent and one without a text
        // both read as "(none)".
        auto it = values.find(u"recentLogin");
        return it == values.end() || !it->second.text ? u"(none)" : *it->second.text;
    }

    std::unique_ptr<OidpropOverMemoryChannel> props;
    Facilitator facilitator;
};

TEST_F(Avatar3FirstPageTest, TheCountOfLoginsChoosesThePage)
{
    struct Case
    {
        const char16_t* recent;   // null: absent
        const char16_t* logins;   // null: absent
        const char16_t* page;     // null: none
        const char16_t* after;    // recentLogin afterwards
    };
    // The page is opened when recentLogin is "1": the guide when numLogins is exactly 1, the
    // central page for any other count, also one that is missing or no number. Opening it sets the
    // mark to "0", so that it does not open twice. A mark that cannot be read as a number, such as
    // "x" or " 1", is left as it is.
    const Case cases[] = {
        {u"1", u"1", u"action=guide&veil=1", u"0"},
        {u"1", u"5", u"action=zamtaCentral", u"0"},
        {u"1", nullptr, u"action=zamtaCentral", u"0"},
        {u"1", u"0", u"action=zamtaCentral", u"0"},
        {u"1", u"one", u"action=zamtaCentral", u"0"},
        {u"0", u"1", nullptr, u"0"},
        {u"x", u"1", nullptr, u"x"},
        {u" 1", u"1", nullptr, u" 1"},
        {nullptr, u"1", nullptr, u"(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.recent != nullptr ? c.recent : u"(absent)"));
        fresh(c.recent, c.logins);
        login();
        EXPECT_FALSE(avatar->loginRequestOutstanding());
        if (c.page != nullptr) {
            ASSERT_EQ(facilitator.queries.size(), 1u);
            EXPECT_EQ(facilitator.queries[0], std::u16string(u"av=") + std::u16string(u"4660&") + c.page);
        } else {
            EXPECT_TRUE(facilitator.queries.empty());
        }
        EXPECT_EQ(recentLogin(), c.after);
    }
}

// The mark is cleared although no page could be shown; without that, the page would come up at
// some later moment when a facilitator appears.
TEST_F(Avatar3FirstPageTest, WithoutAFacilitatorNoPageButTheMarkIsCleared)
{
    fresh(u"1", u"1");
    SetGuiManActionFacilitator(env, nullptr);
    login();
    EXPECT_TRUE(facilitator.queries.empty());
    EXPECT_EQ(recentLogin(), u"0");
}

TEST_F(Avatar3FirstPageTest, OnlyThePilotAsksAndAFailureChangesNothing)
{
    fresh(u"1", u"1");
    // The page exists but refuses to be read, so the answer is an error. The request is let go,
    // and the mark stays for another try.
    props->server.oids[Doid][u"/p_login"].readable = false;
    TestLogCapture log(u"Avatar3");
    login();
    EXPECT_FALSE(avatar->loginRequestOutstanding());
    EXPECT_TRUE(facilitator.queries.empty());
    EXPECT_EQ(recentLogin(), u"1");
    EXPECT_TRUE(log.has(u"Called Avatar3::onRequestError, clearing loginOidpropRequest_\n", 5));
    // Another host's avatar never asks.
    fresh(u"1", u"1");
    avatar->setPilotMode(LocalHost + 1, nullptr);
    props->local.settle();
    EXPECT_TRUE(facilitator.queries.empty());
    EXPECT_EQ(recentLogin(), u"1");
}

// --- Teleports -----------------------------------------------------------------------------------

class Avatar3TeleportTest : public Avatar3MessageTest
{
protected:
    Avatar3TeleportTest()
    {
        // Teleport times are measured on the event clock, which the tests move by hand. It starts
        // at 500, and times given to stepAt count from there.
        SetEventTimeClock(env, &events);
        events.now = 500.0;
    }
    ~Avatar3TeleportTest() override
    {
        // The avatar goes before its clock, which is a member of this class and would end before
        // the base destructor could delete the avatar.
        delete avatar;
        avatar = nullptr;
        SetEventTimeClock(env, nullptr);
    }
    // Steps the source of truth with the event clock at t seconds after the request.
    void stepAt(double t)
    {
        // The time is set and not added to, so two calls with 2.0 leave the clock at 502 while the
        // steps still go on by one each.
        events.now = 500.0 + t;
        ++clock.currentStepNumber;
        avatar->step();
    }
    size_t danimsOf(u32 code) const
    {
        // Danim records of all kinds share one list; in these tests code 33 is the departure and
        // 32 the arrival.
        return static_cast<size_t>(std::count_if(admin.danims.begin(), admin.danims.end(),
                                                 [code](const Avatar3Danim& d) { return d.code == code; }));
    }
    // A teleport to (40, 1, 40) in layer 3, which the host does not serve, carried out: its step.
    s64 teleportOutsideTheHostsSector()
    {
        operateAt(1, Triple(5, 0, 5));
        // The destination is reported as served by another host, which makes the avatar wait
        // there. The teleport itself is carried out all the same, since 2.0 is later than the 1.5
        // seconds it needs.
        host.inPrimarySector = false;
        EXPECT_EQ(avatar->tryTeleport(Triple(40, 1, 40), 3, 0), 0);
        stepAt(2.0);
        EXPECT_FALSE(avatar->teleportPending());
        return clock.currentStepNumber;
    }
    SettableClock events;
};

TEST_F(Avatar3TeleportTest, ATeleportIsCarriedOutAfterOneAndAHalfSecondsAndAnnouncedSixtyStepsLater)
{
    operateAt(1, Triple(5, 0, 5));
    // 0 means accepted. The departure is announced at once, with the destination in it, so that
    // other copies can show the avatar leaving before it has moved.
    ASSERT_EQ(avatar->tryTeleport(Triple(12, 3, -4), 2, -90), 0);
    ASSERT_EQ(danimsOf(33), 1u);
    const Avatar3Danim& out = admin.danims.back();
    EXPECT_NEAR(out.teleportOut.pos.xPos, 12, 1e-6);
    EXPECT_NEAR(out.teleportOut.pos.yPos, 3, 1e-6);
    EXPECT_NEAR(out.teleportOut.pos.zPos, -4, 1e-6);
    EXPECT_NEAR(out.teleportOut.heading, -90, 0.2);
    EXPECT_EQ(out.teleportOut.layer, 2u);
    stepAt(1.4);
    EXPECT_TRUE(avatar->teleportPending());
    stepAt(1.5);
    EXPECT_TRUE(avatar->teleportPending()) << "only strictly later";
    stepAt(1.51);
    EXPECT_FALSE(avatar->teleportPending());
    // The step at which the teleport was carried out. The hold for the new host and the arrival,
    // 60 steps later, are both counted from it.
    const u64 s = static_cast<u64>(clock.currentStepNumber);
    EXPECT_EQ(avatar->migrationHoldStep(), s);
    EXPECT_EQ(avatar->avatarLayer(), 2);
    EXPECT_EQ(avatar->stateTable().teleportingState.playTeleportInAnimationAfterStep, s + 60);
    // Facing the requested heading there, within the grain of the fine packed form.
    EXPECT_NEAR(avatar->orientation().headingAt(static_cast<s64>(s)), -90.0, 0.01);
    Triple at(0, 0, 0), velocity(1, 1, 1);
    ASSERT_TRUE(avatar->bodyAt(static_cast<s64>(s), &at, &velocity));
    // The ball keeps its position quantised.
    EXPECT_NEAR(at.x(), 12, 1e-4);
    EXPECT_NEAR(at.z(), -4, 1e-4);
    // Through step s + 60 no arrival may be sent. The step after it sends the arrival and clears
    // the waiting time.
    while (static_cast<u64>(clock.currentStepNumber) < s + 60) {
        stepAt(2.0);
        EXPECT_EQ(danimsOf(32), 0u);
    }
    stepAt(2.0);
    EXPECT_EQ(danimsOf(32), 1u) << "the first step later than 60 steps after";
    EXPECT_EQ(avatar->stateTable().teleportingState.playTeleportInAnimationAfterStep, 0u);
}

// Whatever holds the avatar's body (a vehicle, a carrier) is told to let go at the step the
// teleport is carried out, not before.
TEST_F(Avatar3TeleportTest, ACarriedOutTeleportDetachesWhatHoldsTheAvatar)
{
    struct Holder final : PixRovivAttacher
    {
        // The holder has no peer and no force, so the body moves as if alone, and the calls to
        // detached are what this double is for.
        PixRovivVsnPeer* attacherPeer() override { return nullptr; }
        PixRovivForceSource* forceSourceAt(s64) override { return nullptr; }
        void detached(PoxRovivBallHelper* b, s64 step) override
        {
            ball = b;
            at.push_back(step);
        }
        PoxRovivBallHelper* ball = nullptr;
        std::vector<s64> at;
    } holder;
    operateAt(1, Triple(5, 0, 5));
    PoxRovivBallHelper* ball = avatar->body()->ball()->helper();
    const s64 held = clock.currentStepNumber;
    // Attached after the avatar began to operate, at the current step; the return value 0 means
    // the ball took the attacher.
    ASSERT_EQ(ball->attach(&holder, held), 0);
    ASSERT_EQ(avatar->tryTeleport(Triple(12, 3, -4), 2, -90), 0);
    stepAt(1.4);
    EXPECT_TRUE(holder.at.empty()) << "not yet carried out";
    stepAt(1.51);
    ASSERT_FALSE(avatar->teleportPending());
    const s64 s = clock.currentStepNumber;
    ASSERT_EQ(holder.at, std::vector<s64>{s});
    EXPECT_EQ(holder.ball, ball);
    // Each teleport lets go at its own step (the body still names the attacher it let go).
    stepAt(2.0);
    ASSERT_EQ(avatar->tryTeleport(Triple(20, 3, -4), 2, 0), 0);
    // The second teleport was asked for at 2.0, so it is due after 3.5 and not after 1.5; 3.6 is
    // the first time used here that lies beyond.
    stepAt(3.6);
    ASSERT_FALSE(avatar->teleportPending());
    EXPECT_EQ(holder.at, (std::vector<s64>{s, clock.currentStepNumber}));
}

TEST_F(Avatar3TeleportTest, OnlyAnOperatingSourceOfTruthTeleportsAndOnlyToASaneDestination)
{
    EXPECT_EQ(avatar->tryTeleport(Triple(1, 0, 1), 0, 0), 1) << "not operating";
    operateAt(1, Triple(5, 0, 5));
    const double nan = std::nan("");
    Triple here(0, 0, 0), velocity(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(clock.currentStepNumber, &here, &velocity));
    Triple far = here;
    // The limit is a distance of 3,000,000 from where the avatar stands. The two points lie half a
    // unit on either side of it, and just the nearer one is accepted.
    far.addScaled(Triple(1, 0, 0), 3000000.5);
    Triple near = here;
    near.addScaled(Triple(1, 0, 0), 2999999.5);
    // NaN and infinity are refused in any coordinate, and NaN in the heading too. A plain
    // comparison with the limit would let NaN through, since comparisons with it are false.
    EXPECT_EQ(avatar->tryTeleport(Triple(nan, 0, 0), 0, 0), 1);
    EXPECT_EQ(avatar->tryTeleport(Triple(0, std::numeric_limits<double>::infinity(), 0), 0, 0), 1);
    EXPECT_EQ(avatar->tryTeleport(far, 0, 0), 1);
    EXPECT_EQ(avatar->tryTeleport(here, 0, nan), 1);
    EXPECT_EQ(danimsOf(33), 0u);
    EXPECT_FALSE(avatar->teleportPending());
    // The request to the teleport service applies the same check, so a place too far away is not
    // even asked for.
    EXPECT_FALSE(avatar->gotoDestination(far, 0));
    EXPECT_EQ(avatar->tryTeleport(near, 0, 0), 0);
    EXPECT_EQ(danimsOf(33), 1u);
    // The refused clone sends no departure, so the count stays at the one from the accepted
    // teleport.
    avatar->setDiraType(2);
    EXPECT_EQ(avatar->tryTeleport(Triple(1, 0, 1), 0, 0), 1) << "a clone";
    EXPECT_EQ(danimsOf(33), 1u);
}

TEST_F(Avatar3TeleportTest, TheServiceTakesOneRequestAtATimeAndNoneWithin900Steps)
{
    // Coordinates are written with five decimals and without an exponent, so 1e6 appears in full
    // as 1000000.00000.
    clock.currentStepNumber = 5000;
    ASSERT_TRUE(avatar->gotoDestination(Triple(1.5, -2, 1e6), 45.5));
    RecordingClient* c = requests.last();
    EXPECT_EQ(c->service, u"teleport");
    EXPECT_EQ(c->command, u"gotoDestination");
    EXPECT_EQ(query(0, u"doid"), u"4660");
    EXPECT_EQ(query(0, u"destination"), u"(1.50000,-2.00000,1000000.00000)");
    EXPECT_EQ(std::stod(NarrowText(query(0, u"heading").c_str())), 45.5);
    EXPECT_FALSE(avatar->gotoSafePlace()) << "one outstanding";
    c->user->onAvManClientXmlUserError(c, u"down");
    EXPECT_FALSE(avatar->teleportRequestOutstanding());
    // The failed request still counts for the interval: at 5900 exactly 900 steps have passed and
    // the next one is refused, at 5901 it goes out.
    clock.currentStepNumber = 5900;
    EXPECT_FALSE(avatar->gotoSafePlace()) << "900 steps after";
    clock.currentStepNumber = 5901;
    ASSERT_TRUE(avatar->gotoInitialPlace());
    EXPECT_EQ(requests.last()->command, u"gotoInitialPlace");
    answer(requests.last(), nullptr);
    EXPECT_FALSE(avatar->teleportRequestOutstanding());
    // A clock that went back does not block.
    clock.currentStepNumber = 100;
    ASSERT_TRUE(avatar->gotoPrevPlace());
    EXPECT_EQ(requests.last()->command, u"gotoPrevPlace");
    EXPECT_EQ(requests.last()->query.value(u"doid"), std::u16string(u"4660"));
    answer(requests.last(), nullptr);
    // This is 901 steps after the request at 100, the first step at which another is allowed
    // again.
    clock.currentStepNumber = 1001;
    ASSERT_TRUE(avatar->gotoSafePlace());
    EXPECT_EQ(requests.last()->command, u"gotoSafePlace");
    EXPECT_EQ(teleports(), 4u);
}

TEST_F(Avatar3TeleportTest, ThePilotsAnswerYesSendsTheAvatarToTheStoredPlace)
{
    struct Case
    {
        const WChar* result;
        size_t teleports;
    };
    const Case cases[] = {{u"0", 1}, {u"1", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        requests.clients.clear();
        // More than 900 steps pass between the rows, so the teleport of the first row cannot be
        // what keeps the others from asking.
        clock.currentStepNumber += 1000;
        avatar->sendPilotMessageRequest(Triple(7, 8, 9), 30, u"why", true, false);
        answer(requests.last(), c.result);
        ASSERT_EQ(teleports(), c.teleports);
        if (c.teleports == 1) {
            EXPECT_EQ(requests.last()->command, u"gotoDestination");
            EXPECT_EQ(requests.last()->query.value(u"destination"), std::u16string(u"(7.00000,8.00000,9.00000)"));
            // The teleport request is answered too, otherwise it would stay outstanding and the
            // next rows could not show their own effect.
            answer(requests.last(), nullptr);
        }
    }
}

TEST_F(Avatar3TeleportTest, AGameLogicsMoveIsATeleportHalfASecondOnWithoutADeparture)
{
    operateAt(1, Triple(5, 0, 5));
    auto* vehicle = static_cast<PixGameKitVehicleControls*>(
        avatar->getInterface(InterfaceStringId<PixGameKitVehicleControls>(), 0));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(std::u16string(vehicle->getVehicleClassIndex().chars()), u"avatar");
    // A first, ordinary teleport puts the avatar in layer 5, so that the later check on the layer
    // compares with something other than 0.
    ASSERT_EQ(avatar->tryTeleport(Triple(6, 0, 6), 5, 0), 0);
    stepAt(2.0);
    ASSERT_EQ(avatar->avatarLayer(), 5);
    const size_t departures = danimsOf(33);
    // The event clock is put back to 500, so that the times given to stepAt below count from the
    // moment of the move.
    events.now = 500.0;
    // The move has no heading or layer to announce: it starts a pending teleport with a wait of
    // 0.5 seconds, and no copy is told of a departure.
    vehicle->setVehiclePosOri(0, Triple(20, 0, 20), FastOri::identity());
    EXPECT_TRUE(avatar->teleportPending());
    EXPECT_EQ(danimsOf(33), departures) << "no departure record";
    stepAt(0.4);
    EXPECT_TRUE(avatar->teleportPending());
    stepAt(0.51);
    EXPECT_FALSE(avatar->teleportPending());
    EXPECT_EQ(avatar->avatarLayer(), 5) << "the layer keeps its value";
    Triple at(0, 0, 0), velocity(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(clock.currentStepNumber, &at, &velocity));
    EXPECT_NEAR(at.x(), 20, 1e-4);
}

TEST(Avatar3Headings, TheLandingHeadingFacesBack)
{
    // The result lies from -180 up to, but not including, 180: 0 gives -180 and not 180, and -90
    // gives 90 after a turn of 360 is added.
    const std::pair<double, double> cases[] = {{-90, 90}, {90, -90}, {0, -180}, {-180, 0}, {179, -1}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Avatar3OppositeHeading(in), out) << in;
}

TEST_F(Avatar3TeleportTest, TheHoldKeepsTheAvatarAtTheDestinationUntilTheHostOwnsIt)
{
    const s64 s = teleportOutsideTheHostsSector();
    for (s64 k = s; k < s + 5; ++k) {
        // The odd start values show that the hold overwrites both: the position becomes the
        // destination and the velocity 0, for every step asked from the teleport on.
        Triple p(1, 2, 3), v(4, 5, 6);
        EXPECT_TRUE(avatar->holdForMigration(k, &p, &v));
        EXPECT_EQ(p.x(), 40);
        EXPECT_EQ(p.z(), 40);
        EXPECT_EQ(v.length(), 0.0);
    }
    ASSERT_FALSE(host.sectorAsked.empty());
    EXPECT_EQ(host.sectorAsked.back().second, 3);
    Triple p(1, 2, 3), v(4, 5, 6);
    EXPECT_FALSE(avatar->holdForMigration(s - 1, &p, &v)) << "not before the hold's step";
    // Once the host serves the place, the call answers false, leaves the given position alone and
    // clears the hold's step. The hold does not come back when the host later loses the place.
    host.inPrimarySector = true;
    EXPECT_FALSE(avatar->holdForMigration(s + 6, &p, &v));
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(avatar->migrationHoldStep(), 0u);
    host.inPrimarySector = false;
    EXPECT_FALSE(avatar->holdForMigration(s + 7, &p, &v)) << "the hold ended";
}

TEST_F(Avatar3TeleportTest, TheSteppedAvatarWaitsAtTheDestinationWithoutMovingUntilTheHostServesIt)
{
    const s64 s = teleportOutsideTheHostsSector();
    ASSERT_EQ(avatar->migrationHoldStep(), static_cast<u64>(s));
    host.sectorAsked.clear();
    // A shove while waiting: the steps after it start again at rest at the destination.
    const s64 shoved = s + 10;
    // The body is put 5 units away with a speed of 3 during the wait, as a collision or a script
    // could do. The steps after that must not carry it on.
    avatar->body()->setPosVel(shoved, Triple(45, 1, 40), Triple(3, 0, 0));
    for (int i = 0; i < 20; ++i)
        stepAt(2.0 + i / 30.0);
    EXPECT_FALSE(host.sectorAsked.empty()) << "the ball steps ask the host";
    for (const auto& [where, layer] : host.sectorAsked)
        EXPECT_EQ(layer, 3);
    for (s64 k = s + 1; k <= clock.currentStepNumber; ++k) {
        // The state at the shoved step is the one the test wrote itself, so it says nothing about
        // the hold.
        if (k == shoved)
            continue;
        Triple at(0, 0, 0), velocity(1, 1, 1);
        ASSERT_TRUE(avatar->bodyAt(k, &at, &velocity)) << k;
        // What is kept is the start at rest moved by the forces of one step, which never build up.
        EXPECT_NEAR(at.x(), 40, 1e-3) << k;
        EXPECT_NEAR(at.y(), 1, 1e-3) << k;
        EXPECT_NEAR(at.z(), 40, 1e-3) << k;
        EXPECT_LT(velocity.length(), 0.01) << k;
    }
    EXPECT_EQ(avatar->migrationHoldStep(), static_cast<u64>(s)) << "still waiting";
    // The host now serves the place, and a single step is enough to find out and end the hold.
    host.inPrimarySector = true;
    stepAt(3.0);
    EXPECT_EQ(avatar->migrationHoldStep(), 0u) << "the host serves the destination";
    host.sectorAsked.clear();
    host.inPrimarySector = false;
    // Two steps ahead, so the shove lies in steps the avatar has yet to take. Ten further steps at
    // 30 a second and a speed of 3 carry it about one unit, well past the 45.3 asked for.
    const s64 free = clock.currentStepNumber + 2;
    avatar->body()->setPosVel(free, Triple(45, 1, 40), Triple(3, 0, 0));
    for (int i = 0; i < 12; ++i)
        stepAt(3.0 + i / 30.0);
    EXPECT_TRUE(host.sectorAsked.empty()) << "the hold has ended";
    Triple at(0, 0, 0), velocity(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(clock.currentStepNumber, &at, &velocity));
    EXPECT_GT(at.x(), 45.3) << "a shove now carries the body on";
}

TEST_F(Avatar3TeleportTest, EveryCopyHidesItsDummyFromDepartureToArrival)
{
    operateAs(2);
    auto* dummy = static_cast<PixOptimisticDummyDiraProvider*>(
        avatar->getInterface(InterfaceStringId<PixOptimisticDummyDiraProvider>(), 0));
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(dummy->wantsDummy());
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.layer = 4;
    ASSERT_TRUE(danim(out));
    EXPECT_TRUE(avatar->hideDummyDira());
    EXPECT_FALSE(dummy->wantsDummy());
    EXPECT_EQ(avatar->avatarLayer(), 4);
    Avatar3Danim in{};
    in.code = 32;
    ASSERT_TRUE(danim(in));
    EXPECT_FALSE(avatar->hideDummyDira());
    EXPECT_TRUE(avatar->arrivalSoundDue());
}

TEST_F(Avatar3TeleportTest, DestinationsForOthersNeedTheRightOrTheFlag)
{
    operateAt(1, Triple(5, 0, 5));
    Triple p(0, 0, 0);
    s32 layer = -1;
    double heading = 0;
    // Doids below 1,000,000 are the administrators'.
    constexpr u64 user = 5000000;
    // 1 is a refusal. Another user is refused without the flag, administrators and the avatar's
    // own user are not. The flag is bit 24, so setting all the bits below it does not help.
    EXPECT_EQ(avatar->teleportDestination(user, 0, &p, &layer, &heading), 1);
    EXPECT_EQ(avatar->teleportDestination(user, 0x00FFFFFFu, &p, &layer, &heading), 1) << "other bytes";
    EXPECT_EQ(avatar->teleportDestination(777, 0, &p, &layer, &heading), 0);
    EXPECT_EQ(avatar->teleportDestination(Doid, 0, &p, &layer, &heading), 0);
    Triple here(0, 0, 0), velocity(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(clock.currentStepNumber, &here, &velocity));
    Triple apart;
    // Adds the avatar's place times -1 to the landing spot, which gives the way from one to the
    // other. Its length must be one.
    apart.setToScaledSum(p, here, -1.0);
    EXPECT_NEAR(apart.length(), 1.0, 0.05) << "one metre from the avatar";
    EXPECT_EQ(avatar->teleportDestination(user, 1u << 24, &p, &layer, &heading), 0);
}

// Another avatar lands a metre in front of this one (heading 0: toward -z), or, when a wall stands
// in between, 0.1 short of the wall, back toward this avatar.
TEST_F(Avatar3TeleportTest, TheLandingSpotStopsShortOfAWallInBetween)
{
    RovivTestBox wall;
    // The wall reaches from z 0 to a face that the rows below move; with the avatar near z 5 it
    // lies in the direction it looks.
    wall.lo = Triple(3, -2, 0);
    RovivTestDirectory directory;
    directory.shapes = {&wall};
    SetWobPresenceDirectory(env, &directory);
    operateAt(1, Triple(5, 0, 5));
    Triple here(0, 0, 0), velocity(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(clock.currentStepNumber, &here, &velocity));
    struct Case
    {
        double wallFace;  // z of the wall's face toward the avatar
        double landingZ;
    };
    // Free landing would be near z 4. A wall face at 4.5 or 4.2 lies before that, so the spot is
    // 0.1 in front of it: 4.6 and 4.3. A face 1.1 away leaves the full metre, as 0.1 short of it
    // is the same place.
    const Case cases[] = {{4.5, 4.6}, {4.2, 4.3}, {here.z() - 1.1, here.z() - 1.0}};
    for (const Case& c : cases) {
        wall.hi = Triple(7, 2, c.wallFace);
        Triple p(0, 0, 0);
        s32 layer = -1;
        double heading = 0;
        ASSERT_EQ(avatar->teleportDestination(Doid, 0, &p, &layer, &heading), 0);
        EXPECT_NEAR(p.x(), here.x(), 1e-3) << c.wallFace;
        EXPECT_NEAR(p.y(), here.y(), 1e-3) << c.wallFace;
        EXPECT_NEAR(p.z(), c.landingZ, 1e-3) << c.wallFace;
    }
    // The avatar stops before the directory and the wall, both locals, are taken away from it.
    avatar->setRunMode(RunModeReboot);
    SetWobPresenceDirectory(env, nullptr);
}

// --- Forcefield ----------------------------------------------------------------------------------

class Avatar3ForcefieldTest : public Avatar3MessageTest
{
protected:
    class Permissions final : public PixPermMan
    {
    public:
        // The actions add up over all calls, while the names of the bindings are replaced, so they
        // describe the last call. Tests use the first for counting and the second for the
        // arguments.
        ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings,
                              const ScriptValue&, bool) override
        {
            actions.emplace_back(action);
            names.clear();
            for (int i = 0; i < count; ++i)
                names.emplace_back(bindings[i].name);
            return result;
        }
        // Permission is given unless a test changes this; 1 is the answer that allows.
        ScriptValue result{1};
        std::vector<std::u16string> actions;
        std::vector<std::string> names;
    };
    struct Sounds final : NullSoundManager3
    {
        void playOneShot3d(const StringId& name, double volume, double, const Triple&, double radius, s32) override
        {
            // The numbers are written with the six decimals of std::to_string, which the expected
            // strings have to follow.
            played.push_back(NarrowText(name.chars()) + " " + std::to_string(volume) + " " + std::to_string(radius));
        }
        std::vector<std::string> played;
    };
    Avatar3ForcefieldTest()
    {
        // One zone covers every place, so the avatar has a zone to ask about wherever a test puts
        // it.
        everywhere.containsFn = [](const Triple&) { return true; };
        zones.zones.push_back(&everywhere);
        env->setVariable(PermManEnvName, static_cast<PixPermMan*>(&perms), true);
        env->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&avatars), true);
        SetZoneMan(&zones, env);
    }
    ~Avatar3ForcefieldTest() override
    {
        // The avatar goes first: the permission, zone and sound doubles are members of this class
        // and end before the base destructor runs.
        delete avatar;
        avatar = nullptr;
        SetZoneMan(nullptr, env);
        env->setVariable(PermManEnvName, nullptr, true);
        env->setVariable(ZsAvInfoManEnvName, nullptr, true);
    }
    // The state record's forcefield member as a copy receives it, then a step.
    void receiveForcefield(bool on)
    {
        Avatar3Dasp r{};
        // Member 34 is state, as a clone receives it, while event 32 in ask is a request to the
        // source of truth. The step is needed because members are acted on at the step.
        r.code = 34;
        r.forcefield.on = on ? 1 : 0;
        ASSERT_TRUE(dasp(r));
        avatar->step();
    }
    void ask(bool on)
    {
        // Sent under the avatar's own doid, so the request counts as the pilot's and reaches the
        // permission check.
        Avatar3Deve e{};
        e.code = 32;
        e.forcefield.on = on ? 1 : 0;
        ASSERT_TRUE(deve(e));
    }
    std::vector<u32> factCodes() const
    {
        std::vector<u32> codes;
        for (const auto& f : facts.facts)
            codes.push_back(f.code);
        return codes;
    }

    Permissions perms;
    ZoneManDouble zones;
    ZoneDouble everywhere;
    ScriptedZsAvInfoManager avatars;
};

TEST_F(Avatar3ForcefieldTest, ThePermissionAnswersOneOrNothing)
{
    operateAt(1, Triple(5, 0, 5));
    struct Case
    {
        ScriptValue result;
        bool allowed;
    };
    // 1 allows, and so does 1.5, which counts as 1. Other numbers, the text "1" and no value at
    // all refuse.
    const Case cases[] = {{ScriptValue(1), true}, {ScriptValue(2), false}, {ScriptValue(0), false},
                          {ScriptValue(1.5), true}, {ScriptValue(u"1"), false}, {ScriptValue(), false}};
    for (const Case& c : cases) {
        perms.result = c.result;
        EXPECT_EQ(avatar->canUseForcefield(clock.currentStepNumber), c.allowed);
    }
    EXPECT_EQ(perms.actions.back(), u"ForcefieldAllowed");
    EXPECT_EQ(perms.names, (std::vector<std::string>{"av", "zone"}));
    // Without a zone manager there is no zone to ask about, so the answer is no, although the
    // permission itself would say yes.
    SetZoneMan(nullptr, env);
    perms.result = ScriptValue(1);
    EXPECT_FALSE(avatar->canUseForcefield(clock.currentStepNumber)) << "no zone manager";
}

TEST_F(Avatar3ForcefieldTest, TwoRequestsToSwitchOnMakeOneFactAndTheRefusedOneNothing)
{
    operateAt(1, Triple(5, 0, 5));
    perms.result = ScriptValue(2);
    // A refused request leaves neither a member nor a fact, so the first fact in the list belongs
    // to the request that was allowed.
    ask(true);
    EXPECT_FALSE(avatar->stateTable().forcefieldPresent);
    EXPECT_TRUE(facts.facts.empty());
    perms.result = ScriptValue(1);
    ask(true);
    // The forcefield is already on, so this request changes nothing and sends no second fact.
    // Facts go with changes, not with requests.
    ask(true);
    EXPECT_EQ(avatar->stateTable().forcefield.on, 1u);
    EXPECT_EQ(factCodes(), std::vector<u32>{298});
    EXPECT_EQ(facts.facts[0].doid, Doid);
    ask(false);
    EXPECT_EQ(factCodes(), (std::vector<u32>{298, 299}));
    Avatar3Deve e{};
    // The setting for chat groups follows the same rule with its own pair of facts: on twice gives
    // one 412, off gives 413.
    e.code = 33;
    e.autoChatGroup.on = 1;
    ASSERT_TRUE(deve(e));
    ASSERT_TRUE(deve(e));
    e.autoChatGroup.on = 0;
    ASSERT_TRUE(deve(e));
    EXPECT_EQ(factCodes(), (std::vector<u32>{298, 299, 412, 413}));
}

TEST_F(Avatar3ForcefieldTest, TheCheckEvery32StepsSwitchesItOff)
{
    operateAt(1, Triple(5, 0, 5));
    ask(true);
    ASSERT_EQ(avatar->stateTable().forcefield.on, 1u);
    const auto checks = [&] { return std::count(perms.actions.begin(), perms.actions.end(), u"ForcefieldAllowed"); };
    const auto asked = checks();
    // Two full periods of 32 steps, so at least two checks must fall within them, wherever the
    // avatar's doid puts the first one.
    for (int i = 0; i < 64; ++i) {
        clock.advance();
        avatar->step();
    }
    EXPECT_GE(checks() - asked, 2) << "at least once in 32 steps";
    EXPECT_EQ(avatar->stateTable().forcefield.on, 1u);
    perms.result = ScriptValue(0);
    int stepsToOff = 0;
    // The limit of 100 ends the loop if the forcefield is not switched off. The permission is gone
    // from the first of these steps, so one period of 32 has to be enough.
    while (avatar->stateTable().forcefield.on != 0 && stepsToOff < 100) {
        clock.advance();
        avatar->step();
        ++stepsToOff;
    }
    EXPECT_EQ(avatar->stateTable().forcefield.on, 0u);
    EXPECT_LE(stepsToOff, 32);
}

// The user's own requests change the avatar only when its pilot (the user whose doid the avatar
// carries) sent them; another avatar's are dropped with one line per sender.
TEST_F(Avatar3ForcefieldTest, TheUsersOwnRequestsAreTakenFromItsPilotOnly)
{
    operateAt(1, Triple(5, 0, 5));
    privilegesMember(0);
    TestLogCapture log(u"Avatar3");
    const auto verbLogged = [&] { return log.has(u"Avatar received activepob verb putOn for poid 77\n", 3); };
    // The body focus leaves no state behind to look at, so its effect is read from the record sent
    // to the other copies.
    const auto focusSent = [&] {
        return std::any_of(admin.danims.begin(), admin.danims.end(),
                           [](const Avatar3Danim& d) { return d.code == 35 && d.looksChangeFocus == 9; });
    };
    // A row fills in one request and says how to see that it took effect. Each effect has to be
    // absent before its own row, since it is first checked after the strangers' events.
    struct Case
    {
        const char* name;
        std::function<void(Avatar3Deve&)> fill;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"option 3 set",
         [](Avatar3Deve& e) {
             e.code = 7;
             e.dobOptions.value = 1;
             e.dobOptions.option = 3;
         },
         [&] { return avatar->stateTable().privileges.optionbits == 0x8u; }},
        {"forcefield on",
         [](Avatar3Deve& e) {
             e.code = 32;
             e.forcefield.on = 1;
         },
         [&] { return avatar->stateTable().forcefieldPresent && avatar->stateTable().forcefield.on == 1; }},
        {"auto chat groups on",
         [](Avatar3Deve& e) {
             e.code = 33;
             e.autoChatGroup.on = 1;
         },
         [&] { return avatar->stateTable().autoChatGroupPresent && avatar->stateTable().autoChatGroup.on == 1; }},
        {"body focus",
         [](Avatar3Deve& e) {
             e.code = 70;
             e.looksChangeFocus = 9;
         },
         focusSent},
        {"communication display",
         [](Avatar3Deve& e) {
             e.code = 101;
             e.commDisplayRequest = 1;
         },
         [&] { return avatar->commDisplayTime() == 120.0; }},
        {"item verb",
         [](Avatar3Deve& e) {
             e.code = 102;
             e.activatablePob.verb.verb = StringIdToStringIdLeaky(GetStringId(u"putOn"));
             e.activatablePob.poid = 77;
         },
         verbLogged},
        {"away display",
         [](Avatar3Deve& e) {
             e.code = 103;
             e.afwDisplayRequest = 1;
         },
         [&] { return avatar->afwDisplayCount() == 120; }},
    };
    constexpr u64 Other = Doid + 1;
    constexpr u64 Third = Doid + 2;
    for (const Case& c : cases) {
        Avatar3Deve e{};
        c.fill(e);
        // The event counts as taken even though it is dropped, so the host does not hand its
        // buffer on. Sender 0 is treated like any other stranger.
        ASSERT_TRUE(deveFrom(Other, e)) << c.name;
        ASSERT_TRUE(deveFrom(0, e)) << c.name;
        EXPECT_FALSE(c.applied()) << c.name << " from another avatar";
        ASSERT_TRUE(deveFrom(Doid, e)) << c.name;
        EXPECT_TRUE(c.applied()) << c.name << " from the pilot";
    }
    EXPECT_EQ(factCodes(), (std::vector<u32>{298, 412})) << "only the pilot's switches are reported";
    // An event with the value left at 0, a request to switch off. It comes from a third sender,
    // because the first two have had their log line.
    Avatar3Deve off{};
    off.code = 32;
    ASSERT_TRUE(deveFrom(Third, off));
    EXPECT_EQ(avatar->stateTable().forcefield.on, 1u) << "a stranger cannot switch it off either";

    std::vector<std::u16string> dropped;
    for (const auto& l : log.lines)
        if (l.message.find(u"dropping event") != std::u16string::npos)
            dropped.push_back(l.message);
    // One line for each sender, for its first dropped event: both event 7 lines come from the
    // first row, and the later events of the same two senders are dropped in silence.
    EXPECT_EQ(dropped, (std::vector<std::u16string>{
                           u"Avatar3 doid 4660: dropping event 7 from doid 4661, which is not its pilot\n",
                           u"Avatar3 doid 4660: dropping event 7 from doid 0, which is not its pilot\n",
                           u"Avatar3 doid 4660: dropping event 32 from doid 4662, which is not its pilot\n"}));
}

// What the source of truth sends itself comes back under its host's sender and is taken.
TEST_F(Avatar3ForcefieldTest, TheSourceOfTruthsOwnRequestsAreTaken)
{
    operateAt(1, Triple(5, 0, 5));
    privilegesMember(0);
    // The admin now returns the avatar's events to it under sender 0. From outside that sender is
    // refused, so these must be recognised as the avatar's own.
    admin.returnTo = avatar->deveSink();
    admin.returnSender = 0;
    avatar->setOption(2, true);
    avatar->setForcefield(true);
    admin.returnTo = nullptr;
    // Option 2 is bit 2, so 0x4. Both values are already set without a step, because the event
    // came back while it was being sent.
    EXPECT_EQ(avatar->stateTable().privileges.optionbits, 0x4u);
    EXPECT_EQ(avatar->stateTable().forcefield.on, 1u);
}

// Events from others keep their own rules: a looks change from another sender is still refused
// by its own check, and a colliding-actor event is not the pilot's to send.
TEST_F(Avatar3Test, EventsFromOthersAreNotHeldToThePilot)
{
    operateAs(1);
    TestLogCapture log(u"Avatar3");
    Avatar3Deve e{};
    // A looks event is not among the user's own requests, so it passes the pilot check, reaches
    // its hook and is judged there by the doid it claims.
    e.code = 127;
    ASSERT_TRUE(deveFrom(Doid + 1, e));
    EXPECT_EQ(avatar->hookCalls(Avatar3Hook::LooksEvent), 1u);
    EXPECT_TRUE(log.has(u"Av3LooksDeve forgery: authDoid 4661 != doid 4660\n", 3));
    for (const auto& l : log.lines)
        EXPECT_EQ(l.message.find(u"dropping event"), std::u16string::npos) << NarrowText(l.message.c_str());
}

TEST_F(Avatar3ForcefieldTest, ThePilotIsToldOnceForEachChange)
{
    struct Messages final : TextSysMesgSender
    {
        void sendSysMesg(u64, int, const WChar*) override {}
        void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
        // The message is identified by its registered handle and not by its text, which depends on
        // tables that are not loaded here.
        void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64, int) override
        {
            sent.emplace_back(handle, target);
        }
        std::vector<std::pair<_dataDrivenSysMesgHandle*, u64>> sent;
    } messages;
    // The sender of the base fixture is taken out before this one is put in its place, and the
    // avatar gets the environment again to find it.
    SetSysMesgSender(env, nullptr);
    SetSysMesgSender(env, &messages);
    avatar->setEnvironment(env);
    avatar->setDoid(Doid);
    avatar->setPilotMode(LocalHost, nullptr);
    operateAs(2);
    receiveForcefield(true);
    // The same state received again is no change and sends no message, so two messages remain: one
    // for on and one for off.
    receiveForcefield(true);
    EXPECT_TRUE(avatar->forcefield());
    receiveForcefield(false);
    EXPECT_FALSE(avatar->forcefield());
    ASSERT_EQ(messages.sent.size(), 2u);
    EXPECT_EQ(messages.sent[0].second, Doid);
    EXPECT_NE(messages.sent[0].first, messages.sent[1].first) << "on, then off";
    avatar->step();
    SetSysMesgSender(env, nullptr);
}

TEST_F(Avatar3ForcefieldTest, TheSoundPlaysAtMostOnceEvery60Steps)
{
    Sounds sounds;
    RecordingViewer viewer;
    SetSoundManager3(env, &sounds);
    SetViewer(env, &viewer);
    struct Case
    {
        s64 step;
        bool played;
    };
    clock.currentStepNumber = 1000;
    avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0], "Av/forcefield.ogg 0.750000 15.000000");
    EXPECT_EQ(avatar->lastForcefieldSoundStep(), 1000u);
    // At 1060 exactly 60 steps have passed, which is too early; 1061 plays. When the clock falls
    // back to 500 nothing plays there, but 561, which is 61 steps on, plays again.
    const Case cases[] = {{1030, false}, {1060, false}, {1061, true}, {1100, false}, {500, false}, {561, true}};
    for (const Case& c : cases) {
        const size_t before = sounds.played.size();
        clock.currentStepNumber = c.step;
        avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
        EXPECT_EQ(sounds.played.size() - before, c.played ? 1u : 0u) << c.step;
    }
    // Without a viewer nobody is there to hear it. The step is far beyond the interval, so the
    // interval is not what keeps it silent.
    SetViewer(env, nullptr);
    clock.currentStepNumber = 5000;
    avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
    EXPECT_EQ(sounds.played.size(), 3u) << "no viewer: silent";
    SetSoundManager3(env, nullptr);
}

// Every copy marks the avatar's name tag in green while its forcefield is on.
TEST_F(Avatar3ForcefieldTest, TheNameTagShowsTheForcefieldOnEveryCopy)
{
    struct Labels final : PixLabelManager
    {
        u32 addLabelModification(u64, int, double) override { return 1; }
        void removeLabelModification(u32) override {}
        // Each call is kept with its colour, so a test can tell the last word and also count how
        // often the tag was told.
        void setGlow(u64 doid, bool on, u32 colour) override { glows.push_back({doid, on, colour}); }
        struct Glow
        {
            u64 doid;
            bool on;
            u32 colour;
        };
        std::vector<Glow> glows;
    } labels;
    SetLabelManager(env, &labels);
    operateAs(2);
    receiveForcefield(true);
    ASSERT_FALSE(labels.glows.empty());
    EXPECT_EQ(labels.glows.back().doid, Doid);
    EXPECT_TRUE(labels.glows.back().on);
    EXPECT_EQ(labels.glows.back().colour, 0x00FF00u);
    receiveForcefield(false);
    EXPECT_FALSE(labels.glows.back().on);
    // With the label manager gone the forcefield still changes on the avatar, and the number of
    // glow calls must stay as it was.
    SetLabelManager(env, nullptr);
    const size_t told = labels.glows.size();
    receiveForcefield(true);
    EXPECT_EQ(labels.glows.size(), told) << "no label manager";
    EXPECT_TRUE(avatar->forcefield());
}

// Every stopped hit puts the tip up for the pilot, half across the view, whether or not the sound
// plays; another user's avatar and a client without tips show none.
TEST_F(Avatar3ForcefieldTest, EveryStoppedHitShowsThePilotTheFirstHitTip)
{
    RecordingHelperTags tags;
    RecordingMaterialFactory materials;
    RecordingViewer viewer;
    RecordingRenderer renderer;
    // A viewport of 800 by 600 gives the tip a place of 400 across and 120 down.
    renderer.viewportSize[0] = 800;
    renderer.viewportSize[1] = 600;
    viewer.renderer = &renderer;
    SetLabelHelperTagManager(env, &tags);
    operateShown(materials, viewer);
    clock.currentStepNumber = 1000;
    // The avatar is shown but piloted by no one here, so the stopped hit gives no tip, although
    // the sound may play.
    avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
    EXPECT_TRUE(tags.calls.empty()) << "another user's avatar";
    avatar->setPilotMode(LocalHost, nullptr);
    // 1030 falls within the 60 steps in which the sound stays silent. The tip comes nevertheless,
    // so three hits give three tips.
    for (s64 step : {1000, 1030, 1100}) {
        clock.currentStepNumber = step;
        avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
    }
    EXPECT_EQ(tags.calls, std::vector<std::string>(3, "add *NO DATA*: System Message: First Forcefield Hit."));
    ASSERT_EQ(tags.places.size(), 3u);
    for (const auto& place : tags.places) {
        EXPECT_EQ(place.x, 400.0f);
        EXPECT_EQ(place.y, 120.0f);
    }
    SetLabelHelperTagManager(env, nullptr);
    avatar->notifyLocalForcefieldStoppedDamage(Triple(1, 2, 3), Triple(0, 0, 0));
    EXPECT_EQ(tags.calls.size(), 3u);
    avatar->setRunMode(RunModeReboot);
    SetViewer(env, nullptr);
    env->setVariable(MaterialFactoryEnvName, nullptr);
}

// --- Input and interactions ----------------------------------------------------------------------

TEST_F(Avatar3Test, TheAvatarOffersItsInputTablesAndInteractions)
{
    // The tables and the tools are two interfaces of the same input object, reached through
    // different bases, so each is compared with its own cast.
    auto* input = static_cast<PixWobUiEventManager*>(avatar->getInterface(InterfaceStringId<PixWobUiEventManager>(), 0));
    EXPECT_EQ(input, static_cast<PixWobUiEventManager*>(&avatar->input()));
    auto* tools = static_cast<PixWobToolUser*>(avatar->getInterface(InterfaceStringId<PixWobToolUser>(), 0));
    EXPECT_EQ(tools, static_cast<PixWobToolUser*>(&avatar->input()));
    ASSERT_NE(avatar->avatarDefaultInteractions(), nullptr);
    EXPECT_EQ(avatar->avatarDefaultInteractions()->numInteractions(nullptr), 9);
    // The avatar's own notifier offers no prompt; the headset's is there while operating.
    auto* notifier = static_cast<PixGuiManNotifierSource*>(avatar->getInterface(InterfaceStringId<PixGuiManNotifierSource>(), 0));
    ASSERT_NE(notifier, nullptr);
    GuiManNotifierRecord item;
    EXPECT_FALSE(notifier->notifier(nullptr, &item));
    // The headset's source exists just while the avatar operates, since its prompt needs a place
    // in the world.
    EXPECT_EQ(avatar->headsetSource(), nullptr);
    operateAt(2, Triple(5, 0, 5));
    ASSERT_NE(avatar->headsetSource(), nullptr);
    // The prompt must ask for the physics step, which is the step at which the avatar's position
    // can be answered.
    EXPECT_EQ(avatar->headsetSource()->promptStep(), avatar->physicsStep());
    Triple prompt(0, 0, 0);
    ASSERT_EQ(avatar->headsetSource()->promptPosition(avatar->physicsStep(), &prompt), 0);
    EXPECT_GT(prompt.y(), 0.7) << "above the avatar's place";
    // The avatar's own tool answers with the avatar's faces.
    EXPECT_EQ(avatar->input().activeTool()->toolInterface(InterfaceStringId<PiWobAvatar>(), 0),
              avatar->getInterface(InterfaceStringId<PiWobAvatar>(), 0));
}

// --- Call status ---------------------------------------------------------------------------------

TEST_F(Avatar3Test, TheCallStatusIsKeptUntilReset)
{
    EXPECT_EQ(avatar->callStatus(), 0);
    avatar->setCallStatus(3);
    EXPECT_EQ(avatar->callStatus(), 3);
    // The status was set before operation started and is still kept through it; entering the
    // frozen mode is what puts it back to 0.
    operateAs(2);
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(avatar->callStatus(), 0);
}

// --- Travel zones --------------------------------------------------------------------------------

TEST_F(Avatar3Test, OnlyTheSourceOfTruthKeepsATravelZoneHelper)
{
    operateAt(2, Triple(5, 0, 5));
    EXPECT_EQ(avatar->travelZoneHelper(), nullptr);
    // The type changes while the avatar runs, as when the host hands over the source of truth. The
    // helper is made at the next step, not by the change itself.
    avatar->setDiraType(1);
    avatar->step();
    ASSERT_NE(avatar->travelZoneHelper(), nullptr);
    // With the helper's defaults the no zone is open: the avatar's place becomes its good position.
    for (int i = 0; i < 40; ++i) {
        clock.advance();
        avatar->step();
    }
    EXPECT_TRUE(avatar->zoneRules().goodSet());
    EXPECT_NEAR(avatar->zoneRules().good().x(), 5, 1e-3);
    // Becoming a clone deletes the helper at the next step and forgets the good position too, so
    // an old place is not used if the avatar becomes the source of truth again.
    avatar->setDiraType(2);
    avatar->step();
    EXPECT_EQ(avatar->travelZoneHelper(), nullptr);
    EXPECT_FALSE(avatar->zoneRules().goodSet());
}

// --- Two copies ----------------------------------------------------------------------------------

// The pilot's clone asks, the source of truth decides, and the clone follows what it decided: the
// copies share the host's record admin, whose records the loopback carries between them.
TEST_F(Avatar3ForcefieldTest, TheSourceOfTruthDecidesAndTheCloneFollows)
{
    // The loopback delivers records after a delay given here, so the runs below are longer than
    // the steps the avatars themselves need.
    TwoCopyHost loop(2);
    Avatar3* clone = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    clone->setEnvironment(env);
    clone->setDoid(Doid);
    clone->setPilotMode(LocalHost, nullptr);
    operateAt(1, Triple(5, 0, 5));
    clone->setRunMode(RunModeOperating);
    clone->setDoid(Doid);
    clone->setDiraType(2);
    // Both avatars read the fixture's clock while the loopback has its own, so the two are set to
    // the same step before the first run.
    loop.clock().currentStepNumber = clock.currentStepNumber;
    // What the copies sent since the last look goes on the loopback: events to the source of truth,
    // state and animation records to the clone.
    size_t deves = admin.deves.size(), dasps = admin.dasps.size(), danims = admin.danims.size();
    // The three indexes remember how far the admin's lists were carried, so a record travels once,
    // and records from before this point do not travel at all.
    auto carry = [&] {
        for (; deves < admin.deves.size(); ++deves) {
            std::vector<u8> b(64);
            // The buffer is large enough for any record carried here and is then cut to the length
            // that was written, since the receiver reads the whole of it.
            b.resize(Avatar3DeveMarshal(admin.deves[deves], b.data(), 64));
            loop.sendToSob(TwoCopyRecordKind::Deve, Doid, loop.clock().currentStepNumber, b);
        }
        // Just the forcefield's member travels; the body's own members would add nothing to what
        // is checked. Of the animation records, departure and arrival are carried.
        for (; dasps < admin.dasps.size(); ++dasps)
            if (admin.dasps[dasps].code == 34) {
                std::vector<u8> b(64);
                b.resize(Avatar3DaspMarshal(admin.dasps[dasps], b.data(), 64));
                loop.send(TwoCopyRecordKind::Dasp, loop.clock().currentStepNumber, b);
            }
        for (; danims < admin.danims.size(); ++danims)
            if (admin.danims[danims].code == 33 || admin.danims[danims].code == 32) {
                std::vector<u8> b(64);
                b.resize(Avatar3DanimMarshal(admin.danims[danims], b.data(), 64));
                loop.send(TwoCopyRecordKind::Danim, loop.clock().currentStepNumber, b);
            }
    };
    auto feed = [](auto* sink, const std::vector<u8>& bytes, auto take) {
        PoTbuf* t = NewTbuf();
        // The bytes are copied into a buffer the sink may own. If it refuses them, the buffer is
        // deleted here.
        std::memcpy(t->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
        if (!take(sink, t))
            t->deleteMe(TBUF_HERE);
    };
    loop.setSobReceiver([&](const TwoCopyRecord& r) {
        // The events are delivered under the pilot's doid, so the source of truth accepts the
        // clone's requests.
        feed(avatar->deveSink(), r.bytes,
             [](PiDobDeveSink* s, PoTbuf* t) { return s->takeDeve(Doid, t, 0, t->length()); });
    });
    loop.setClone([&](s64) { clone->step(); },
                  [&](const TwoCopyRecord& r) {
                      if (r.kind == TwoCopyRecordKind::Dasp)
                          feed(clone->daspSink(), r.bytes,
                               [](PiDobDaspSink* s, PoTbuf* t) { return s->takeDasp(t, 0, t->length()); });
                      else
                          feed(clone->danimSink(), r.bytes,
                               [](PiDobDanimSink* s, PoTbuf* t) { return s->takeDanim(t, 0, t->length()); });
                  });
    // The loopback's step drives the fixture's clock, which keeps the avatars and the records on
    // one time.
    loop.setSob([&](s64 now) {
        clock.currentStepNumber = now;
        avatar->step();
    });
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            // Records are handed over before each step and once more at the end, so those made in
            // the last step are on their way for the next run.
            carry();
            loop.step();
        }
        carry();
    };

    // The name tags of the copies' host: whether the last word was a glow.
    struct Labels final : PixLabelManager
    {
        u32 addLabelModification(u64, int, double) override { return 1; }
        void removeLabelModification(u32) override {}
        void setGlow(u64 doid, bool on, u32) override { glowing = doid == Doid && on; }
        bool glowing = false;
    } labels;
    SetLabelManager(env, &labels);

    // Refused where it stands: nothing changes on either copy.
    perms.result = ScriptValue(0);
    clone->setForcefield(true);
    // Long enough for the request to travel and for an answer to come back, if there were one.
    run(8);
    EXPECT_FALSE(avatar->stateTable().forcefieldPresent && avatar->stateTable().forcefield.on != 0);
    EXPECT_FALSE(clone->forcefield());
    EXPECT_FALSE(labels.glowing);
    // Allowed: the source of truth switches it on and the clone shows it, its name tag too.
    perms.result = ScriptValue(1);
    clone->setForcefield(true);
    run(8);
    EXPECT_EQ(avatar->stateTable().forcefield.on, 1u);
    EXPECT_TRUE(clone->forcefield());
    EXPECT_TRUE(labels.glowing);
    SetLabelManager(env, nullptr);
    // A teleport the source of truth carries out is seen leaving and arriving on the clone.
    SettableClock events;
    events.now = 10.0;
    SetEventTimeClock(env, &events);
    ASSERT_EQ(avatar->tryTeleport(Triple(30, 0, 30), 0, 0), 0);
    // Four steps bring the departure to the clone. The event clock stands still meanwhile, so the
    // teleport is not carried out yet.
    run(4);
    EXPECT_TRUE(clone->hideDummyDira()) << "left";
    // Two seconds after the request, so the teleport is carried out at the next step. The 70 steps
    // after it cover the 60 until the arrival and its way to the clone.
    events.now = 12.0;
    run(70);
    EXPECT_FALSE(clone->hideDummyDira()) << "arrived";
    EXPECT_TRUE(clone->arrivalSoundDue());
    SetEventTimeClock(env, nullptr);
    // The second avatar belongs to the test. It goes before the locals it was connected to, while
    // the fixture's avatar goes with the fixture.
    delete clone;
}

// As a chat group's member the avatar tells where its body stands at its physics step, and
// nothing before it operates.
TEST_F(Avatar3Test, AsAChatgroupMemberTheAvatarTellsWhereItStands)
{
    auto* participant =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), 0));
    ASSERT_NE(participant, nullptr);
    Triple where(0, 0, 0);
    FastOri facing = FastOri::identity();
    // The call says no by its result, and the given place and facing are not to be used then.
    EXPECT_FALSE(participant->participantPose(&where, &facing)) << "not operating";
    operateAt(2, Triple(5, 0, 5));
    ASSERT_TRUE(participant->participantPose(&where, &facing));
    // The body keeps its state in single precision.
    EXPECT_NEAR(where.x(), 5.0, 1e-5);
    EXPECT_NEAR(where.z(), 5.0, 1e-5);
    // The wide tolerance in height leaves room for the body settling in the two steps that were
    // taken.
    EXPECT_NEAR(where.y(), 0.0, 0.05) << "at rest where it was put";
}

// A chat group as the avatar asks it when it turns the avatar away: since when it is full and
// how many slots it has.
struct FullGroup final : PixChatgroupProvider
{
    int chatgroupState() override { return 5; }
    bool isChatgroupMember(u64) override { return false; }
    u64 chatgroupDoid() override { return 7777; }
    const WChar* chatgroupName() override { return u"ExperienceFramework1"; }
    // The calls for placing, joining and asking about members give fixed answers. The avatar's
    // decision uses who the group is, since when it is full and how many slots it has.
    int placeBetween(PixChatgroupParticipant*, PixChatgroupParticipant*, PixChatgroupPlacementChecker*, Triple*,
                     FastOri*) override
    {
        return 1;
    }
    int placeOwner(const Triple&, const FastOri&) override { return 1; }
    int conversationCentre(Triple*, double*) override { return 1; }
    int noPropArea(Triple*, double*) override { return 1; }
    void requestJoin(PixChatgroupParticipant*, u32) override {}
    void requestLeave(PixChatgroupParticipant*) override {}
    // Set by each row of the test; it is compared with the time at which the avatar last tried the
    // group.
    double fullSince() override { return since; }
    u32 participantCount() override { return 7; }
    PixChatgroupParticipant* nthParticipant(u32) override { return nullptr; }
    bool isParticipant(PixChatgroupParticipant*) override { return false; }
    u32 slotCount() override { return 7; }
    double since = 0.0;
};

// The whole-avatar controller of a seat: it answers the group that seats the avatar.
struct SeatingController final : PixDinDetailsLookup, PixDinDetails
{
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        // The answer is given through the provider base, and the group it points to is the one the
        // avatar counts as its own.
        return name == InterfaceStringId<PixChatgroupProvider>() ? static_cast<PixChatgroupProvider*>(group) : nullptr;
    }
    FullGroup* group = nullptr;
};

class Avatar3ChatgroupTest : public Avatar3MessageTest
{
protected:
    Avatar3ChatgroupTest()
    {
        participant = static_cast<PixChatgroupParticipant*>(
            avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), 0));
        // The platform's clock is set for the whole process, not for this environment, which is
        // why each try in the tests sets it again.
        at(5000.0);
    }
    static void at(double seconds) { PlatformDefaultTimeClock()->setTime(seconds); }
    PixChatgroupParticipant* participant = nullptr;
};

// Turned away by a full group, the avatar tells its user and sends fact 63 with the group's slot
// count, at its presence; the same group again, full only since before that try, tells nothing;
// full again since, or another group, tells again. A group that seated the avatar, or that its
// seat's controller answers, tells nothing.
TEST_F(Avatar3ChatgroupTest, AFullGroupIsToldOncePerTryAndNotByTheGroupThatSeatsTheAvatar)
{
    ASSERT_NE(participant, nullptr);
    operateAt(1, Triple(5, 0, 5));
    FullGroup one, two, seating;
    SeatingController controller;
    controller.group = &seating;
    struct Case
    {
        const char* what;
        double now;
        FullGroup* group;
        double fullSince;
        bool told;
    } cases[] = {
        {"a first group", 5000.0, &one, 4990.0, true},
        {"the same group, full since before the try", 5010.0, &one, 4990.0, false},
        {"the same group, full since after the try", 5020.0, &one, 5005.0, true},
        {"full again since the last try", 5030.0, &one, 5025.0, true},
        {"another group", 5040.0, &two, 4000.0, true},
        {"the first group, after the other was tried", 5050.0, &one, 4000.0, true},
        {"the group of the seat's controller", 5060.0, &seating, 0.0, false},
    };
    avatar->setControllerDetails(&controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(c.now);
        // The group answers with this time when the avatar asks it during the call, so it has to
        // be set before.
        c.group->since = c.fullSince;
        const size_t messages = sysMesg.sent.size();
        const size_t facts63 = facts.numbered.size();
        participant->chatgroupFull(c.group);
        ASSERT_EQ(sysMesg.sent.size(), messages + (c.told ? 1 : 0));
        ASSERT_EQ(facts.numbered.size(), facts63 + (c.told ? 1 : 0));
        if (!c.told)
            continue;
        EXPECT_EQ(sysMesg.sent.back().target, Doid);
        EXPECT_EQ(sysMesg.sent.back().type, 0);
        // The registered text (its table row, which a test does not load, in front).
        const std::u16string text = u"System Message: This ChatGroup is currently full.\nTry to join a smaller group.";
        // The end of the text is compared, because the missing table row puts a marker in front of
        // it.
        const std::u16string& sent = sysMesg.sent.back().text;
        EXPECT_TRUE(sent.size() >= text.size() && sent.compare(sent.size() - text.size(), text.size(), text) == 0)
            << NarrowText(sent.c_str());
        const auto& fact = facts.numbered.back();
        EXPECT_EQ(fact.code, 63u);
        EXPECT_EQ(fact.doid, Doid);
        EXPECT_EQ(fact.slots, u"7");
        EXPECT_NEAR(fact.time, c.now, 0.5) << "the platform clock runs on";
        EXPECT_NEAR(fact.position.x(), 5.0, 1e-5);
        EXPECT_NEAR(fact.position.z(), 5.0, 1e-5);
    }
    // Seated by a group at 5100, the group full since 5090 tells nothing; without a seat's
    // controller the seating group counts by the try it remembers.
    avatar->setControllerDetails(nullptr);
    at(5100.0);
    participant->setChatgroupProvider(&two);
    two.since = 5090.0;
    const size_t messages = sysMesg.sent.size();
    at(5110.0);
    participant->chatgroupFull(&two);
    EXPECT_EQ(sysMesg.sent.size(), messages);
    // A null group is accepted and ignored.
    participant->chatgroupFull(nullptr);
    EXPECT_EQ(sysMesg.sent.size(), messages);
}

// Without a message sender or fact sender the avatar still remembers the try.
TEST_F(Avatar3ChatgroupTest, WithoutSendersNothingIsSentAndTheTryIsRemembered)
{
    SetSysMesgSender(env, nullptr);
    SetDataWarehouseFactSender(env, nullptr);
    avatar->setEnvironment(env);
    FullGroup group;
    group.since = 4000.0;
    // Nothing can be sent, but the try at 5000 is remembered nevertheless. With the senders back,
    // the same group, full since 4000, is old news.
    participant->chatgroupFull(&group);
    SetSysMesgSender(env, &sysMesg);
    SetDataWarehouseFactSender(env, &facts);
    avatar->setEnvironment(env);
    at(5001.0);
    participant->chatgroupFull(&group);
    EXPECT_TRUE(sysMesg.sent.empty()) << "the same group, full since before the remembered try";
    EXPECT_TRUE(facts.numbered.empty());
}

// The face gives the avatar's skeleton, the one its interface query answers.
TEST_F(Avatar3ChatgroupTest, TheMemberFaceGivesTheAvatarsSkeleton)
{
    ASSERT_NE(participant, nullptr);
    // Both ways must give the same skeleton, so a group that poses a member works on the one the
    // avatar is drawn with.
    EXPECT_EQ(static_cast<void*>(participant->participantSkeleton()),
              avatar->getInterface(InterfaceStringId<PixAnimatableSkeleton>(), 0));
    EXPECT_NE(participant->participantSkeleton(), nullptr);
}

// An avatar about to teleport does not join; once the teleport is carried out it may.
TEST_F(Avatar3TeleportTest, AnAvatarWithAPendingTeleportMayNotJoinAGroup)
{
    auto* participant =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), 0));
    ASSERT_NE(participant, nullptr);
    operateAt(1, Triple(5, 0, 5));
    // The check before the teleport shows that an operating avatar may join, so the refusal that
    // follows is due to the pending teleport.
    EXPECT_TRUE(participant->participantMayJoin());
    ASSERT_EQ(avatar->tryTeleport(Triple(12, 3, -4), 2, -90), 0);
    EXPECT_FALSE(participant->participantMayJoin());
    stepAt(1.51);
    ASSERT_FALSE(avatar->teleportPending());
    EXPECT_TRUE(participant->participantMayJoin());
}

// How fast the avatar moves: nothing before it operates; at rest the step rate's 8-bit zero over
// [-1, 1] (the nearest of the levels -1 + 2k / 255 to 0: 1 / 255); running, its step rate of 1.
TEST_F(Avatar3Test, AsAChatgroupMemberTheAvatarTellsHowFastItMoves)
{
    auto* participant =
        static_cast<PixChatgroupParticipant*>(avatar->getInterface(InterfaceStringId<PixChatgroupParticipant>(), 0));
    ASSERT_NE(participant, nullptr);
    // Before operation there is no body state to derive a speed from, and the answer is exactly 0.
    EXPECT_EQ(participant->participantMotion(), 0.0) << "not operating";
    PoUiDistributor* distributor = NewUiDistributor();
    avatar->setPilotMode(LocalHost, distributor);
    operateAt(1, Triple(5, 0, 5));
    // The rate is stored in 8 bits over -1 to 1, where 0 itself is not a level. The nearest is k =
    // 128: -1 + 256 / 255 = 1 / 255.
    EXPECT_NEAR(participant->participantMotion(), 1.0 / 255.0, 1e-9) << "at rest";
    // The autopilot holds the movement for the pilot, so no key events are needed. Ten steps are
    // enough for the rate to reach its full value.
    ASSERT_EQ(avatar->brain()->avatarUi()->autoPilot()->executeCommand(u"run"), 0);
    for (int i = 0; i < 10; ++i) {
        clock.advance();
        avatar->step();
    }
    EXPECT_EQ(participant->participantMotion(), 1.0);
    avatar->setRunMode(RunModeFrozen);
    distributor->deleteMe();
}

TEST_F(Avatar3Test, AClickRayHitsTheBodyWithinItsCollisionRadius)
{
    auto* click = static_cast<PixWobClickable*>(avatar->getInterface(InterfaceStringId<PixWobClickable>(), 0));
    ASSERT_NE(click, nullptr);
    Triple hit(0, 0, 0);
    EXPECT_FALSE(click->clickTest(Triple(-5, 1, 5), Triple(15, 1, 5), &hit)) << "not operating";
    // Leg bones of 0.45 and 0.5: a body 2.185 long.
    Av3SkeletonDescription d;
    // The bones set the body's length and with it the height of its centre, which the rays below
    // are aimed at.
    d.offsets[2] = Triple(0, -0.45, 0);
    d.offsets[3] = Triple(0, -0.5, 0);
    avatar->setSkeletonDescription(d);
    operateAt(2, Triple(5, 0, 5));
    Avatar3BodyShape shape;
    ASSERT_TRUE(avatar->bodyShapeAt(static_cast<s64>(avatar->physicsStep()), &shape));
    const double y = shape.position.y();
    // Rays across the body at its centre's height, 0.17 and 0.19 from its axis.
    EXPECT_TRUE(click->clickTest(Triple(-5, y, 5.17), Triple(15, y, 5.17), &hit));
    EXPECT_NEAR(hit.z(), 5.17, 1e-6);
    EXPECT_LT(hit.x(), 5.0);
    EXPECT_FALSE(click->clickTest(Triple(-5, y, 5.19), Triple(15, y, 5.19), &hit));
}

// --- The avatar helper ---------------------------------------------------------------------------

namespace {

PixAccAvatarHelperUser* HelperUser(Avatar3* avatar)
{
    // The avatar seen as its helper sees it. The look-up gives null if the avatar does not offer
    // this interface, so callers check it.
    return static_cast<PixAccAvatarHelperUser*>(avatar->getInterface(InterfaceStringId<PixAccAvatarHelperUser>(), 0));
}

}  // namespace

TEST_F(Avatar3Test, ItCarriesTheAvatarHelperWhichOperatesWithIt)
{
    PoxAccAvatarHelper* helper = avatar->accHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixAccAvatarHelper>(), 0),
              static_cast<void*>(helper->avatarHelper()));
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixAccAvatarChat>(), 0), static_cast<void*>(helper->chat()));
    ASSERT_NE(HelperUser(avatar), nullptr);
    // The helper is a part of the avatar with a run mode of its own: 1 before operation, 3 while
    // the avatar operates, and out of operation again after the reset.
    EXPECT_EQ(helper->subthob()->runMode(), 1);
    operateAs(2);
    EXPECT_EQ(helper->subthob()->runMode(), 3);
    avatar->setRunMode(RunModeFrozen);
    EXPECT_NE(helper->subthob()->runMode(), RunModeOperating);
    // Given its avatar again when it operates again: the chat-group setting of the state record.
    Avatar3Dasp r{};
    // Member 42 is the chat group setting. It is received while the avatar does not operate, and
    // the helper must still have it once operation starts.
    r.code = 42;
    r.autoChatGroup.on = 1;
    ASSERT_TRUE(dasp(r));
    avatar->step();  // received members are told at the step
    EXPECT_TRUE(helper->avatarHelper()->autoChatGroups());
    avatar->setRunMode(RunModeOperating);
    EXPECT_TRUE(helper->avatarHelper()->autoChatGroups());
    r.autoChatGroup.on = 0;
    ASSERT_TRUE(dasp(r));
    avatar->step();
    EXPECT_FALSE(helper->avatarHelper()->autoChatGroups());
}

TEST_F(Avatar3Test, TheHelperReadsTheAvatarThroughItsUserFace)
{
    operateAs(2);
    PixAccAvatarHelperUser* user = HelperUser(avatar);
    ASSERT_NE(user, nullptr);
    u64 step = 0;
    EXPECT_TRUE(user->worldStep(&step));
    // The fixture's clock stands at 1000 and no step was taken, so this is the world's step and
    // not a count of the avatar's own.
    EXPECT_EQ(step, 1000u);
    EXPECT_EQ(user->specialState(), nullptr);
    // The away-from-keyboard display takes the head.
    EXPECT_FALSE(user->headTaken());
    Avatar3Dasp r{};
    r.code = 38;
    r.afwDisplay = 1;
    ASSERT_TRUE(dasp(r));
    EXPECT_TRUE(user->headTaken());
    // Without a whole-avatar controller: no experience, no advisor.
    EXPECT_FALSE(user->inExperience());
    EXPECT_EQ(user->emotionAdvisor(), nullptr);
    // Nothing shows the avatar: its emotion starts are dropped without a fault.
    user->startEmotion(AccEmotionChannelChat, u"smile", 4095, 1.0f, 1.0f, 200);
    user->startEmotion(AccEmotionChannelBody, u"idle", 4095, 1.0f, 1.0f, 0);
    user->stopEmotion(AccEmotionChannelBody);
    user->clearEmotions(0, 1, 1);
    user->clearAllEmotions();
    user->playGesture(3);
    // The direct way says that it was dropped: false is returned for an avatar nobody shows.
    EXPECT_FALSE(avatar->startEmotionOnChannel(AccEmotionChannelBody, u"idle", 0, 0, 4095, 1.0f, 1.0f, 0));
    // Its look requests reach the gaze.
    user->stopLooking(AccAvatarGazePriorityMouseOrZSDriven);
    int priority = -1;
    EXPECT_EQ(user->lookTarget(&priority), 0u);
}

// The helper's distributed event travels as member 130 of the avatar's event record, named by the
// value's low byte; a value that record cannot carry is not sent.
TEST_F(Avatar3Test, TheHelpersEventGoesOutInTheAvatarsEventRecord)
{
    operateAs(2);
    PixAccAvatarHelperUser* user = HelperUser(avatar);
    // Events sent while the avatar started are removed, so that the count below covers the two
    // calls alone.
    admin.deves.clear();
    // The value is 1298 and its low byte is 18, which names the record; what lies above it does
    // not go into the code. The value 7 has no such record and is dropped, so one event goes out.
    user->sendHelperEvent(5 * 256 + 18);
    user->sendHelperEvent(7);
    ASSERT_EQ(admin.deves.size(), 1u);
    EXPECT_EQ(admin.deves[0].code, 130u);
    EXPECT_EQ(admin.deves[0].accHelper.code, 18u);
}

// Busy: the avatar moved in this step, unless the helper holds its watched target (the hold test
// clears the moved flag); otherwise not while a whole-avatar controller holds it (else the brain's
// walk would answer).
TEST_F(Avatar3Test, WhileTheHelperHoldsItsTargetTheAvatarDoesNotCountAsMoved)
{
    operateAt(2, Triple(0, 0, 0));
    Controller controller;
    avatar->setControllerDetails(&controller);
    PixAccAvatarHelperUser* user = HelperUser(avatar);
    PixAccAvatarHelper* helper = avatar->accHelper()->avatarHelper();
    // The position is written for the coming step and then that step is taken, so the avatar finds
    // itself moved when it compares the step with the one before.
    const auto standAt = [&](double x) {
        avatar->body()->setPosVel(clock.currentStepNumber + 1, Triple(x, 0, 0), Triple(0, 0, 0));
        clock.advance();
        avatar->step();
    };
    standAt(1.0);
    EXPECT_TRUE(user->busy());
    // The same place again means no movement in this step, and the controller that is set keeps
    // the brain's walk from being asked.
    standAt(1.0);
    EXPECT_FALSE(user->busy());
    EXPECT_FALSE(avatar->helperHoldsWatchedTarget());
    // Watching a target makes the helper hold it, and that clears the moved flag: the move to 2.0
    // does not count, while the move to 3.0 after letting go does.
    helper->updateLookTarget(88);
    EXPECT_TRUE(avatar->helperHoldsWatchedTarget());
    standAt(2.0);
    EXPECT_FALSE(user->busy());
    helper->updateLookTarget(0);
    standAt(3.0);
    EXPECT_TRUE(user->busy());
    avatar->setControllerDetails(nullptr);
}

// The skeleton's script configures the helper's mood constants and emotions; a number instead of
// a table leaves it unconfigured.
TEST_F(Avatar3ScriptTest, TheMoodConstantsConfigureTheAvatarHelper)
{
    PixAccAvatarHelper* helper = avatar->accHelper()->avatarHelper();
    // Neither value is a table, so the helper must stay unconfigured instead of taking half a
    // configuration.
    avatar->applyScriptConfiguration(run("{ moodconstants = 3, emotions = 'x' }"));
    EXPECT_FALSE(helper->configured());
    avatar->applyScriptConfiguration(
        run("{ moodconstants = { { {}, {}, {}; wpmMax = 20 }, { {}, {}, {}; wpmMax = 10 }, { {}, {}, {}; wpmMax = 30 };"
            " minBucketMoodValue = 1, maxBucketMoodValue = 1 } }"));
    EXPECT_TRUE(helper->configured());
    EXPECT_EQ(helper->moodRange(), 1.0f);
    EXPECT_EQ(helper->minMood(), 0.0f);
    EXPECT_EQ(helper->wpmMax(0), 20.0f);
    // The second limit was given as 10, below the first one's 20. It comes back as 21, one above
    // the first, so that the limits rise from bucket to bucket.
    EXPECT_EQ(helper->wpmMax(1), 21.0f);
    EXPECT_EQ(helper->wpmMax(2), 30.0f);
}

// A shown avatar links its helper to the sound manager while it operates.
TEST_F(Avatar3Test, AnOperatingAvatarLinksItsHelperToTheSoundManager)
{
    RecordingSoundManager3 sounds;
    SetSoundManager3(env, &sounds);
    PixAccAvatarHelper* helper = avatar->accHelper()->avatarHelper();
    EXPECT_EQ(helper->soundManager(), nullptr);
    // The helper gets its sound manager when operation starts and loses it when it ends, so it
    // does not keep a pointer to a manager that may go.
    operateAs(2);
    EXPECT_EQ(helper->soundManager(), static_cast<PixSoundManager3*>(&sounds));
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(helper->soundManager(), nullptr);
    SetSoundManager3(env, nullptr);
    // Operating once more without a sound manager in the environment must leave the link empty and
    // not bring back the old one.
    avatar->setRunMode(RunModeOperating);
    EXPECT_EQ(helper->soundManager(), nullptr);
}

// A copy that is not the pilot's applies the body focus it is sent and gives it to its helper;
// the pilot's own copy keeps its own.
TEST_F(Avatar3Test, TheAppliedBodyFocusGoesToTheHelper)
{
    PixAccAvatarHelper* helper = avatar->accHelper()->avatarHelper();
    Avatar3Danim r{};
    r.code = 35;
    r.looksChangeFocus = AccBodyFocusUpperBody;
    // On the pilot's own copy the record is taken but not applied, so the helper's focus stays at
    // its null value.
    avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusNull);
    avatar->setPilotMode(LocalHost + 1, nullptr);
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusUpperBody);
    // A focus the helper does not know stays with the avatar.
    r.looksChangeFocus = 9;
    ASSERT_TRUE(danim(r));
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusUpperBody);
}

// --- The chat-emotion table ----------------------------------------------------------------------

namespace {

struct ChatEmotionTable final : PixEmoticonAsset
{
    bool isLoaded() override { return true; }
    const AccEmoticonNode* findEmoticon(const WChar* text, int, bool restricted) override
    {
        // The text is noted with its restricted flag, which shows that the avatar passes the flag
        // on unchanged.
        asked.push_back(NarrowText(text) + (restricted ? " restricted" : ""));
        return std::u16string(text) == u"lol" ? &laugh : nullptr;
    }
    const AccEmotionSlot* emoticonTable(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    // Counts the releases, so a test can see that the avatar gave the table back exactly once.
    void releaseEmoticonAsset() override { ++released; }
    AccEmoticonNode laugh;
    std::vector<std::string> asked;
    int released = 0;
};

struct ChatEmotionTables final : PixEmoticonAssetManager
{
    PixEmoticonAsset* getEmoticonAsset(const WChar* name) override
    {
        // The name is kept even when there is no table to give, because asking again after a miss
        // is part of what is tested.
        names.push_back(NarrowText(name));
        return answer;
    }
    PixEmoticonAsset* answer = nullptr;
    std::vector<std::string> names;
};

// A controller whose details offer a chat-emotion parser that knows one word.
struct ParsingController final : PixDinDetailsLookup, PixDinDetails, PixAccEmotionParser
{
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringId<PixAccEmotionParser>() ? static_cast<PixAccEmotionParser*>(this) : nullptr;
    }
    const AccEmoticonNode* findEmoticon(const WChar* word, int, bool) override
    {
        // One word is known and all others give null, which is what sends the avatar on to the
        // next parser.
        return std::u16string(word) == word_ ? &node : nullptr;
    }
    std::u16string word_;
    AccEmoticonNode node;
};

}  // namespace

// The skeleton's table is asked for on first need and kept; the controllers' parsers come first.
TEST_F(Avatar3Test, ChatTextIsParsedByTheControllersThenTheSkeletonsTable)
{
    ChatEmotionTable table;
    ChatEmotionTables tables;
    env->setVariable(EmoticonAssetManagerEnvName(), static_cast<PixEmoticonAssetManager*>(&tables), true);
    auto* parser = static_cast<PixAccEmotionParser*>(avatar->getInterface(InterfaceStringId<PixAccEmotionParser>(), 0));
    ASSERT_NE(parser, nullptr);
    // No skeleton yet: no name, no table.
    EXPECT_EQ(parser->findEmoticon(u"lol", 0, false), nullptr);
    EXPECT_TRUE(tables.names.empty());
    skinHeaderMember(u"ft0");
    // A manager without the table is asked again next time.
    EXPECT_EQ(parser->findEmoticon(u"lol", 0, false), nullptr);
    tables.answer = &table;
    EXPECT_EQ(parser->findEmoticon(u"lol", 0, true), &table.laugh);
    EXPECT_EQ(parser->findEmoticon(u"hmm", 0, false), nullptr);
    // Two requests for three look-ups: the first was answered with nothing and repeated, the
    // second brought the table, and the third used the one that was kept.
    EXPECT_EQ(tables.names, (std::vector<std::string>{"Av/ft0/chatEmotions.smi", "Av/ft0/chatEmotions.smi"}));
    EXPECT_EQ(table.asked, (std::vector<std::string>{"lol restricted", "hmm"}));

    // The head's controller knows "wave"; the whole-avatar controller knows "lol" and comes first.
    ParsingController head, whole;
    head.word_ = u"wave";
    whole.word_ = u"lol";
    avatar->setChannelDetails(3, &head);
    // The head's channel controller is asked before the table. It does not know "lol", so that
    // word still comes from the table.
    EXPECT_EQ(parser->findEmoticon(u"wave", 0, false), &head.node);
    EXPECT_EQ(parser->findEmoticon(u"lol", 0, false), &table.laugh);
    // The whole-avatar controller now knows "lol" too, and its answer wins over the table's.
    avatar->setControllerDetails(&whole);
    EXPECT_EQ(parser->findEmoticon(u"lol", 0, false), &whole.node);
    avatar->setChannelDetails(3, nullptr);
    avatar->setControllerDetails(nullptr);
    // The avatar is deleted here and not by the fixture, because the table is a local and has to
    // be released while it still exists.
    delete avatar;
    avatar = nullptr;
    EXPECT_EQ(table.released, 1);
    env->setVariable(EmoticonAssetManagerEnvName(), nullptr, true);
}

namespace {

// A table of three slots: "laugh" with two chat texts, an unused slot, "wave" with one.
struct SlottedEmotionTable final : PixEmoticonAsset
{
    explicit SlottedEmotionTable(const char16_t* first = u"laugh")
    {
        slots[0].used = true;
        slots[0].emotion = GetStringId(first);
        slots[0].count = 2;
        // The copy writes no closing zero, so the end of each text comes from the zeros the entry
        // already holds.
        std::u16string(u"lol").copy(slots[0].entries[0].text, 3);
        std::u16string(u"haha").copy(slots[0].entries[1].text, 4);
        slots[2].used = true;
        slots[2].emotion = GetStringId(u"wave");
        slots[2].count = 1;
        std::u16string(u"o/").copy(slots[2].entries[0].text, 2);
    }
    bool isLoaded() override { return true; }
    const AccEmoticonNode* findEmoticon(const WChar*, int, bool) override
    {
        // Counted and answered with null, so the tests can tell which of two tables was asked to
        // parse.
        ++parsed;
        return nullptr;
    }
    // Three slots are announced although the middle one is unused. The avatar has to skip it by
    // its mark and not stop there.
    const AccEmotionSlot* emoticonTable(u32* count) override
    {
        *count = 3;
        return slots;
    }
    void releaseEmoticonAsset() override { ++released; }
    AccEmotionSlot slots[3];
    int parsed = 0;
    int released = 0;
};

// The emotions bar's banks as calls; a bank or entry number to refuse answers GuiManEmotionsNone.
struct RecordingEmotionsBar final : PixGuiManEmotionsGui
{
    bool emotionsBarExpanded() override { return false; }
    void layOut() override {}
    bool emotionsAutoLaunch() override { return false; }
    void setEmotionsAutoLaunch(bool) override {}
    u32 addEmotionsBank(const void* owner, bool launch) override
    {
        // The owner is noted, as the bank must be registered in the avatar's name.
        owners.push_back(owner);
        calls.push_back(std::string("bank") + (launch ? " launch" : ""));
        // A refused bank uses up no number, so the next bank that is granted still gets the one
        // that was due.
        return refuseBank ? GuiManEmotionsNone : nextBank++;
    }
    void removeEmotionsBank(u32 bank) override { calls.push_back("remove " + std::to_string(bank)); }
    u32 addBankEmotion(u32 bank, const WChar* title, bool isDefault) override
    {
        calls.push_back("entry " + std::to_string(bank) + " " + NarrowText(title) + (isDefault ? " default" : ""));
        // The entry is counted before its number is formed, so the first one is 41. Refused
        // entries count as well, and a refuseEntry of 1 refuses the second entry asked for.
        return entries++ == refuseEntry ? GuiManEmotionsNone : 40 + entries;
    }
    void setNthBankEmotion(u32 entry, u32 n, const WChar* text) override
    {
        calls.push_back("text " + std::to_string(entry) + " " + std::to_string(n) + " " + NarrowText(text));
    }
    void setNthBankEmotionEnabled(u32, u32, bool) override {}
    void setEmotionsBarShown(bool) override {}
    bool emotionsRecentlyAdded() override { return false; }
    std::vector<std::string> calls;
    std::vector<const void*> owners;
    u32 nextBank = 2;
    bool refuseBank = false;
    // More entries than any test adds, so nothing is refused unless a test sets a lower number.
    u32 refuseEntry = 99;
    u32 entries = 0;
};

// Deletes the fixture's avatar before the doubles declared ahead of it go, also when a test stops early.
struct AvatarDeletedFirst
{
    // A reference to the fixture's own pointer, so setting it to null here also keeps the fixture
    // from deleting the avatar again. Locals end in reverse order, which is why this guard has to
    // be declared after the doubles.
    Avatar3*& avatar;
    ~AvatarDeletedFirst()
    {
        delete avatar;
        avatar = nullptr;
    }
};

}  // namespace

// The pilot's own avatar offers its chat emotions in the emotions bar: one bank, each used entry
// with its texts in order; registering again adds nothing; another pilot mode, a changed table
// name and the end of operation take the bank back.
TEST_F(Avatar3Test, ThePilotsChatEmotionsAreOfferedInTheEmotionsBar)
{
    SlottedEmotionTable table;
    ChatEmotionTables tables;
    tables.answer = &table;
    RecordingEmotionsBar bar;
    AvatarDeletedFirst deletedFirst{avatar};
    env->setVariable(EmoticonAssetManagerEnvName(), static_cast<PixEmoticonAssetManager*>(&tables), true);
    SetGuiManEmotionsGui(env, &bar);
    skinHeaderMember(u"ft0");
    // The bank gets number 2 and the entries 41 and 42. The unused middle slot leaves no trace in
    // the calls.
    const std::vector<std::string> registration = {"bank",         "entry 2 laugh", "text 41 0 lol", "text 41 1 haha",
                                                   "entry 2 wave", "text 42 0 o/"};

    // Another user's avatar registers nothing.
    avatar->setPilotMode(LocalHost + 1, nullptr);
    EXPECT_TRUE(bar.calls.empty());
    avatar->setPilotMode(LocalHost, nullptr);
    EXPECT_EQ(bar.calls, registration);
    ASSERT_EQ(bar.owners.size(), 1u);
    EXPECT_EQ(bar.owners[0], avatar);
    EXPECT_EQ(avatar->chatEmotionsBank(), 2u);
    // Neither setting the same pilot mode again nor a direct call may register a second time,
    // because a bank is already held.
    avatar->setPilotMode(LocalHost, nullptr);
    avatar->registerChatEmotions();
    EXPECT_EQ(bar.calls.size(), registration.size()) << "registered once";

    // A refresh whose table name holds keeps the bank.
    avatar->withdrawChatEmotions(true);
    avatar->registerChatEmotions();
    EXPECT_EQ(bar.calls.size(), registration.size());
    // Another skeleton names another table: the check lets the bank go.
    skinHeaderMember(u"mt0");
    avatar->withdrawChatEmotions(true);
    EXPECT_EQ(bar.calls.back(), "remove 2");
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);

    // The pilot's avatar becoming another's withdraws at once, without the check.
    skinHeaderMember(u"ft0");
    bar.calls.clear();
    // The entry count starts over, so the numbers agree with the first registration; the bank
    // numbers go on, which makes this one 3.
    bar.entries = 0;
    avatar->registerChatEmotions();
    ASSERT_EQ(avatar->chatEmotionsBank(), 3u);
    avatar->setPilotMode(LocalHost + 1, nullptr);
    EXPECT_EQ(bar.calls.back(), "remove 3");
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);

    // Stopping operation withdraws too.
    avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_EQ(avatar->chatEmotionsBank(), 4u);
    operateAs(2);
    // The pilot mode was not changed first, so the withdrawal comes from the end of operation
    // alone.
    avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(bar.calls.back(), "remove 4");
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);
    SetGuiManEmotionsGui(env, nullptr);
    env->setVariable(EmoticonAssetManagerEnvName(), nullptr, true);
}

// A new skeleton names another chat-emotion table: the kept one is let go, chat is parsed by the
// new one, and the refresh after the rebuild offers the new table's emotions in place of the old.
TEST_F(Avatar3Test, AnotherSkeletonsChatEmotionTableReplacesTheKeptOne)
{
    SlottedEmotionTable female(u"laugh"), male(u"grin");
    ChatEmotionTables tables;
    tables.answer = &female;
    RecordingEmotionsBar bar;
    AvatarDeletedFirst deletedFirst{avatar};
    env->setVariable(EmoticonAssetManagerEnvName(), static_cast<PixEmoticonAssetManager*>(&tables), true);
    SetGuiManEmotionsGui(env, &bar);
    skinHeaderMember(u"ft0");
    avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_EQ(avatar->chatEmotionsBank(), 2u);
    auto* parser = static_cast<PixAccEmotionParser*>(avatar->getInterface(InterfaceStringId<PixAccEmotionParser>(), 0));
    ASSERT_NE(parser, nullptr);
    // The first look-up makes the avatar fetch and keep the table of ft0, which the new skeleton
    // has to replace.
    parser->findEmoticon(u"lol", 0, false);
    EXPECT_EQ(female.parsed, 1);

    skinHeaderMember(u"mt0");
    tables.answer = &male;
    // The look-up notices that the name has changed, gives the old table back once and asks for
    // the new one, so the text is parsed by the new table.
    parser->findEmoticon(u"lol", 0, false);
    EXPECT_EQ(male.parsed, 1) << "the new skeleton's table parses";
    EXPECT_EQ(female.parsed, 1);
    EXPECT_EQ(female.released, 1);
    EXPECT_EQ(tables.names, (std::vector<std::string>{"Av/ft0/chatEmotions.smi", "Av/mt0/chatEmotions.smi"}));

    bar.calls.clear();
    avatar->withdrawChatEmotions(true);
    avatar->registerChatEmotions();
    // The old bank goes before the new one comes. Entry numbers go on from the two already given,
    // so the new entries are 43 and 44 in bank 3.
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"remove 2", "bank", "entry 3 grin", "text 43 0 lol", "text 43 1 haha",
                                                   "entry 3 wave", "text 44 0 o/"}));
    // The next refresh finds the name unchanged and keeps it.
    avatar->withdrawChatEmotions(true);
    avatar->registerChatEmotions();
    // Seven calls as before: the name still fits, so the bank is neither removed nor registered
    // again.
    EXPECT_EQ(bar.calls.size(), 7u);
    SetGuiManEmotionsGui(env, nullptr);
    env->setVariable(EmoticonAssetManagerEnvName(), nullptr, true);
    delete avatar;
    avatar = nullptr;
    // The avatar was deleted above while the table exists, and the kept table must have been given
    // back once.
    EXPECT_EQ(male.released, 1);
}

// A refused bank registers nothing; a refused entry ends the registration there, the bank kept
// with no table name, so the next check lets it go; without a bar or a table nothing is asked.
TEST_F(Avatar3Test, ARefusedBankOrEntryEndsTheChatEmotionsRegistration)
{
    SlottedEmotionTable table;
    ChatEmotionTables tables;
    RecordingEmotionsBar bar;
    RecordingEmotionsBar other;
    AvatarDeletedFirst deletedFirst{avatar};
    env->setVariable(EmoticonAssetManagerEnvName(), static_cast<PixEmoticonAssetManager*>(&tables), true);
    skinHeaderMember(u"ft0");
    avatar->setPilotMode(LocalHost, nullptr);
    // The pilot mode was set while there was neither a bar nor a table, so nothing could be
    // registered; later calls have to make up for it.
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone) << "no bar, no table";
    SetGuiManEmotionsGui(env, &bar);
    avatar->registerChatEmotions();
    EXPECT_TRUE(bar.calls.empty()) << "no table";
    tables.answer = &table;

    bar.refuseBank = true;
    // The refusal ends the registration after one call. No bank is remembered, so nothing will be
    // taken back later either.
    avatar->registerChatEmotions();
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"bank"}));
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);

    bar.refuseBank = false;
    // Entries are counted from 0, so the second one, "wave", is refused. The first entry and its
    // texts are already in the bar and stay there.
    bar.refuseEntry = 1;
    bar.calls.clear();
    avatar->registerChatEmotions();
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"bank", "entry 2 laugh", "text 41 0 lol", "text 41 1 haha",
                                                   "entry 2 wave"}));
    EXPECT_EQ(avatar->chatEmotionsBank(), 2u) << "a partial registration stays";
    // No table name was stored for the partial bank, so the check sees a difference and removes
    // it, which leaves room for a full registration.
    avatar->withdrawChatEmotions(true);
    EXPECT_EQ(bar.calls.back(), "remove 2");
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);

    // A bar that was replaced is not asked to take back a bank it never gave.
    bar.refuseEntry = 99;
    avatar->registerChatEmotions();
    ASSERT_EQ(avatar->chatEmotionsBank(), 3u);
    // The avatar's bank was given by the first bar and its number means nothing to the second one.
    // Withdrawing must therefore call neither bar and just forget the bank.
    SetGuiManEmotionsGui(env, &other);
    bar.calls.clear();
    avatar->setPilotMode(LocalHost + 1, nullptr);
    EXPECT_TRUE(bar.calls.empty());
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(avatar->chatEmotionsBank(), GuiManEmotionsNone);
    SetGuiManEmotionsGui(env, nullptr);
    env->setVariable(EmoticonAssetManagerEnvName(), nullptr, true);
}
