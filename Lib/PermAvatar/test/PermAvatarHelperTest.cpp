// The permission helper on two copies of one avatar: the source of truth polls the permission
// manager and sends what it found, the pilot's own clone keeps it and says it in the message bar.
#include "PermAvatar/PermAvatarHelper.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "Perm/PermMan.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "FakeClientPreferences.h"
#include "NarrowText.h"
#include "RecordingDiraEntry.h"
#include "RecordingMessageBar.h"
#include "ScriptedZsAvInfoManager.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One object id ties the test together: the avatar reports it, both helpers are given it, and the
// stub dira manager holds the recording entry under it.
constexpr u64 kDoid = 0x1234;

// The avatar that carries the helper: its privileges and where it stands.
class TestAvatar final : public PixSubthobUser, public PiWobAvatar, public PiWobPresence
{
public:
    // Each answer is cast to the asked interface before it turns into a void*. With three bases
    // the subobjects lie at different addresses, so returning plain this could hand the caller a
    // pointer to the wrong one.
    void* queryInterface(const StringId& name, s32) override
    {
        if (name == InterfaceStringId<PiWobAvatar>())
            return static_cast<PiWobAvatar*>(this);
        if (name == InterfaceStringId<PiWobPresence>())
            return static_cast<PiWobPresence*>(this);
        return nullptr;
    }
    u64 doid() override { return kDoid; }
    void privileges(u32 (&words)[2]) override
    {
        // The low 32 privileges go into the first word and the high 32 into the second, so
        // privilege 33 would be bit 1 of words[1].
        words[0] = static_cast<u32>(privilegeSet);
        words[1] = static_cast<u32>(privilegeSet >> 32);
    }
    Triple presencePosition() override { return position; }

    // Both helpers share this one avatar, so a change to the set or the position between two steps
    // reaches both copies at once.
    u64 privilegeSet = 0;
    Triple position{10, 0, 10};
};

// A permission manager that answers per question and product type, and records every check.
class RecordingPermMan final : public PixPermMan
{
public:
    struct Check
    {
        std::string action;
        std::vector<std::string> names;
        std::string productType;
        double productId;
        double fallback;
        bool verbose;
    };
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings,
                          const ScriptValue& fallback, bool verbose) override
    {
        // productId starts at -1, so a test that expects 0 also proves that the binding was really
        // passed.
        Check c{NarrowText(action), {}, "", -1, static_cast<double>(fallback), verbose};
        for (int i = 0; i < count; ++i) {
            c.names.push_back(bindings[i].name);
            if (std::string(bindings[i].name) == "productType")
                c.productType = TextOf(bindings[i].binding);
            if (std::string(bindings[i].name) == "productId")
                c.productId = static_cast<double>(bindings[i].binding);
        }
        checks.push_back(c);
        // The product type is part of the key because ObjectCarry is asked twice: "ObjectCarry/"
        // decides canPickUp and "ObjectCarry/Paintgun" decides canUseGun. A pair that no test has
        // set is answered with 1, allowed.
        const auto it = answers.find(c.action + "/" + c.productType);
        return ScriptValue(it == answers.end() ? 1 : it->second);
    }
    std::map<std::string, int> answers;
    std::vector<Check> checks;
};

// Builds a whole danim of 18 bytes: the prefix 0x84 (132), the selector, then both numbers with
// the highest byte first. For a = 0x3 the eight bytes are seven zeros and 03. Tests that call
// onDanim directly pass data() + 1 and 17, because the helper expects to start at the selector.
std::vector<u8> ChangeBytes(u8 selector, u64 a, u64 b)
{
    std::vector<u8> out = {0x84, selector};
    for (u64 v : {a, b})
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<u8>(v >> (8 * i)));
    return out;
}

class PermAvatarHelperTest : public ::testing::Test
{
protected:
    // The poll's managers go into the source of truth's environment, the message bar and the
    // preferences into the clone's. Both environments are filled before make hands them to a
    // helper.
    void SetUp() override
    {
        PixEnvironment* s = envs.sob();
        s->setVariable(PermManEnvName, static_cast<PixPermMan*>(&perm));
        s->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
        s->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&avInfo));
        s->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        diraMan.admins[kDoid] = &entry;
        PixEnvironment* c = envs.clone();
        SetGuiManMessageManager(c, &bar);
        SetClientPreferencesManager(c, &prefs);
        prefs.values["ShowPermissions"] = "1";

        sob = make(s, 1);
        clone = make(c, 2);
        clone->setPilotMode(2);
        // Stands in for the danim transport: whatever the helper wrote to its entry during this
        // step is queued for the clone under the current step number.
        host.setSob([this](s64) {
            sob->step();
            for (std::vector<u8>& d : entry.danims)
                host.send(TwoCopyRecordKind::Danim, host.clock().currentStepNumber, d);
            // Without this the next step would send the same danims again.
            entry.danims.clear();
        });
        // The avatar hands the helper its records from the selector on, past its own prefix.
        host.setClone([this](s64) { clone->step(); },
                      [this](const TwoCopyRecord& r) { clone->onDanim(r.bytes.data() + 1, u32(r.bytes.size() - 1)); });
    }
    // The helpers hold pointers to the doubles, which are members of the fixture. TearDown runs
    // before those members are destroyed, so the helpers are released while the pointers still
    // hold.
    void TearDown() override
    {
        sob->subthob()->releaseSubthob();
        clone->subthob()->releaseSubthob();
    }
    // Builds a helper and gives it its user, environment, doid and dira type before it starts
    // operating. Type 1 makes the source of truth and type 2 the clone. Pilot mode is left to the
    // caller, since only the clone needs it.
    PoxPermAvatarHelper* make(PixEnvironment* env, u32 type)
    {
        PoxPermAvatarHelper* h = NewPermAvatarHelper();
        h->setDanimPrefix(132);
        h->subthob()->setUser(&avatar);
        h->subthob()->setEnvironment(env);
        h->subthob()->setDoid(kDoid);
        h->subthob()->setDiraType(type);
        h->subthob()->setRunMode(RunModeOperating);
        return h;
    }
    // Steps until the source of truth has polled once (its first step only notes the clock).
    void firstPoll()
    {
        // host.step moves the clock by one as well, so the second step comes 62 steps after the
        // first, beyond the 60 that must lie between polls.
        host.step();
        host.clock().advance(61);
        host.step();
    }

    TwoCopyHost host;
    // Built from host, so it must stay declared after it: members are initialized in the order of
    // declaration.
    TwoCopyEnvironments envs{host};
    RecordingPermMan perm;
    ZoneManDouble zones;
    ScriptedZsAvInfoManager avInfo;
    StubDiraMan diraMan;
    RecordingDiraEntry entry;
    RecordingMessageBar bar;
    FakeClientPreferences prefs;
    TestAvatar avatar;
    PoxPermAvatarHelper* sob = nullptr;
    PoxPermAvatarHelper* clone = nullptr;
};

// Pins the table entry by entry, because the order of the polled entries is also the order in
// which the questions are asked.
TEST(PermAvatarPollTable, SevenPolledEntriesWithTheirQuestionsAndProductTypes)
{
    struct Row
    {
        u64 bit;
        const char* key;
        const char* question;
        const char* productType;
    };
    // The rows follow the table's order, not the order of the bits: canUseGun has the lowest bit,
    // 0x1, and comes last.
    const Row polled[] = {
        {0x2, "canDrive", "ObjectRide", "Buggy"},
        {0x8, "canChangeClothes", "AccoutrementChange", "Clothing"},
        {0x10, "canPickUp", "ObjectCarry", ""},
        {0x20, "canDrop", "ObjectDrop", ""},
        {0x80, "canUseSatCam", "SatCamAllowed", "LiveMap"},
        {0x20000, "canUseForcefield", "ForcefieldAllowed", "Forcefield"},
        {0x1, "canUseGun", "ObjectCarry", "Paintgun"},
    };
    const PermPollEntry* t = PermAvatarPollTable();
    u64 all = 0;
    for (int i = 0; i < PermPollEntryCount; ++i) {
        EXPECT_EQ(t[i].polled, i < 7) << i;
        // The table's bit and the general key lookup are two sources for the same number and have
        // to agree for every key.
        EXPECT_EQ(PermBitForKey(StringId(t[i].key)), t[i].bit) << i;
        all |= t[i].bit;
        if (i < 7) {
            EXPECT_EQ(t[i].bit, polled[i].bit);
            EXPECT_EQ(NarrowText(t[i].key), polled[i].key);
            EXPECT_EQ(NarrowText(t[i].question), polled[i].question);
            EXPECT_STREQ(t[i].productType, polled[i].productType);
        } else {
            EXPECT_EQ(NarrowText(t[i].question), "VisPermQuestion") << i;
            EXPECT_STREQ(t[i].productType, i == 7 ? "JetPack" : "") << i;
        }
    }
    // 0x7FFFF has 19 bits set, as many as the table has entries, so with one bit per entry no bit
    // is missing or used twice.
    EXPECT_EQ(all, 0x7FFFFu);
}

// The four masks share no bit: 0x1106 | 0x2000 | 0xC00 | 0x30 = 0x3D36. Privilege 5 stands for
// those that grant nothing.
TEST(PermAvatarPrivileges, MasksAndTheirUnion)
{
    EXPECT_EQ(PermPrivilegeBits(AvPrivIdCanMove), 0x1106u);
    EXPECT_EQ(PermPrivilegeBits(AvPrivIdCanChat), 0x2000u);
    EXPECT_EQ(PermPrivilegeBits(AvPrivIdCanCall), 0xC00u);
    EXPECT_EQ(PermPrivilegeBits(AvPrivIdCanGrabDrop), 0x30u);
    EXPECT_EQ(PermPrivilegeBits(5), 0u);
    const u64 every = (1ull << AvPrivIdCanMove) | (1ull << AvPrivIdCanChat) | (1ull << AvPrivIdCanCall) |
                      (1ull << AvPrivIdCanGrabDrop);
    EXPECT_EQ(PermPrivilegeValues(every), 0x3D36u);
    // The constant in the header is written out by hand, so a change to any of the masks has to be
    // made there too.
    EXPECT_EQ(PermPrivilegeGovernedBits, 0x3D36u);
}

// The mask is 0x3D36 | 0x200BB = 0x23DBF in every case, whatever the values are, so a refusal is
// sent as a bit set in the mask and clear in the values. Only 0x2, 0x10 and 0x20 lie in both
// masks; there both sides have to allow. Any other bit follows the one side that governs it.
TEST(PermAvatarPrivileges, CombiningWithThePoll)
{
    struct Case
    {
        const char* what;
        u64 privilegeValues, pollValues, mask, values;
    };
    // 0x1 + 0x2 + 0x8 + 0x10 + 0x20 + 0x80 + 0x20000. It has to follow the polled entries of the
    // table when one is added or dropped.
    const u64 pollMask = 0x200BB;  // the seven polled bits
    const Case cases[] = {
        // Chat is not polled: without the privilege it is forbidden whatever the zone says.
        {"no chat privilege", 0x1106 | 0xC00 | 0x30, pollMask, 0x3D36 | pollMask, 0x1106 | 0xC00 | 0x30 | pollMask},
        // canPickUp is governed by both: the zone's refusal wins over the privilege.
        {"zone refuses carrying", 0x3D36, pollMask & ~0x10ull, 0x3D36 | pollMask, (0x3D36 | pollMask) & ~0x10ull},
        // canDrive likewise: the privilege's absence wins over the zone.
        {"no move privilege", 0x2000 | 0xC00 | 0x30, pollMask, 0x3D36 | pollMask, 0x2000 | 0xC00 | 0x30 | 0x1 | 0x8 | 0x80 | 0x20000},
    };
    for (const Case& c : cases) {
        u64 mask = 0, values = 0;
        PermCombineChange(c.privilegeValues, pollMask, c.pollValues, &mask, &values);
        EXPECT_EQ(mask, c.mask) << c.what;
        EXPECT_EQ(values, c.values) << c.what;
    }
}

// Covers one, two and three words, since the comma before the joiner appears only from three words
// on.
TEST(PermAvatarWords, JoinedWithCommasAndTheJoiningWord)
{
    EXPECT_EQ(NarrowText(PermJoinWords({u"A"}, u"or").c_str()), "A");
    EXPECT_EQ(NarrowText(PermJoinWords({u"A", u"B"}, u"or").c_str()), "A or B");
    EXPECT_EQ(NarrowText(PermJoinWords({u"A", u"B", u"C"}, u"and").c_str()), "A, B, and C");
    const std::u16string longWord(150, u'x');
    // Two words of 150 and " or " would make 304 characters; the result is cut to 199.
    EXPECT_EQ(PermJoinWords({longWord.c_str(), longWord.c_str()}, u"or").size(), 199u);
    EXPECT_EQ(NarrowText(PermChangeWord(0x8000)), "*NO DATA*: CommonWord: Picking Up");
    // 0x80000 is the first bit above the 19 known ones.
    EXPECT_EQ(NarrowText(PermChangeWord(0x80000)), "unknown");
    EXPECT_EQ(NarrowText(PermViolationWord(StringId(u"canUseGun"))), "*NO DATA*: CommonWord: Using Guns");
    EXPECT_EQ(NarrowText(PermViolationWord(StringId(u"canChat"))), "*NO DATA*: CommonWord: Chatting");
    EXPECT_EQ(NarrowText(PermViolationWord(StringId(u"canSwim"))), "Unknown action");
}

// Follows one poll from the questions to the message on the clone. Paintguns and vehicles are
// refused by the zone and chat by the missing privilege, so both ways to a refusal meet in one
// danim.
TEST_F(PermAvatarHelperTest, TheSourceOfTruthPollsTheSevenQuestionsAndTellsTheClone)
{
    avatar.privilegeSet = (1ull << AvPrivIdCanMove) | (1ull << AvPrivIdCanCall) | (1ull << AvPrivIdCanGrabDrop);
    perm.answers["ObjectCarry/Paintgun"] = 0;
    perm.answers["ObjectRide/Buggy"] = 0;
    firstPoll();
    ASSERT_EQ(perm.checks.size(), 7u);
    const PermPollEntry* t = PermAvatarPollTable();
    for (int i = 0; i < 7; ++i) {
        const RecordingPermMan::Check& c = perm.checks[i];
        EXPECT_EQ(c.action, NarrowText(t[i].question));
        EXPECT_EQ(c.productType, t[i].productType);
        EXPECT_EQ(c.names, (std::vector<std::string>{"av", "zone", "productId", "productType"}));
        EXPECT_EQ(c.productId, 0.0);
        EXPECT_EQ(c.fallback, 1.0);
        EXPECT_FALSE(c.verbose);
    }
    EXPECT_EQ(avInfo.asked, std::vector<u64>{kDoid});
    // Chat is forbidden (no privilege), guns and driving by the zone.
    ASSERT_EQ(host.pending(), 1u);
    // The danim was queued during the polling step and is still pending; this further step
    // delivers it.
    host.step();
    // 0x2003 is guns 0x1, driving 0x2 and chat 0x2000. Driving is lost although the move privilege
    // grants it, because the zone's answer counts too. Bits the danim doesn't speak for stay
    // allowed.
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x2003ull);
    // The three words stand in the order of their bits, 0x1, 0x2, 0x2000, and not in the order of
    // the poll table.
    EXPECT_EQ(bar.posted, std::vector<std::string>{
                              "2 *NO DATA*: System Message: No *NO DATA*: CommonWord: Paintguns, *NO DATA*: CommonWord: "
                              "Vehicles, *NO DATA*: CommonWord: or *NO DATA*: CommonWord: Chat."});
}

TEST_F(PermAvatarHelperTest, TheDanimCarriesTheMaskAndValuesBigEndianAfterTheCode)
{
    avatar.privilegeSet = (1ull << AvPrivIdCanChat);
    perm.answers["ObjectCarry/"] = 0;
    // Replaces the fixture's callback, which would pass the danims on and clear them, so that the
    // bytes stay in entry for the check.
    host.setSob([this](s64) { sob->step(); });
    firstPoll();
    ASSERT_EQ(entry.danims.size(), 1u);
    const u64 mask = 0x3D36 | 0x200BB;
    // Privileges: chat only; poll: everything but canPickUp; canDrop (both) needs the privilege.
    const u64 values = 0x2000 | 0x1 | 0x8 | 0x80 | 0x20000;
    // The mask 0x23DBF ends in the bytes 02 3D BF and the values 0x22089 in 02 20 89, each after
    // five zero bytes.
    EXPECT_EQ(entry.danims[0], ChangeBytes(0x20, mask, values));
}

// The cases run in sequence on one helper, so each starts from the position, privileges and poll
// time the earlier ones left. Adding, dropping or moving a case changes what the later ones
// measure.
TEST_F(PermAvatarHelperTest, PollsOnlyAfterAMoveAPrivilegeChangeOr600Steps)
{
    host.setSob([this](s64) { sob->step(); });
    host.step();  // notes the step
    EXPECT_TRUE(perm.checks.empty());
    host.clock().advance(60);
    host.step();  // 61 steps: a first poll
    ASSERT_EQ(entry.danims.size(), 1u);
    struct Case
    {
        const char* what;
        s64 advance;
        Triple position;
        u64 privileges;
        bool polls;
    };
    // The first case comes only 30 steps after the first poll; the second, at 100 steps, sees the
    // same move and polls. From x = 20 to 21 is exactly 1, which isn't enough. The last case comes
    // 700 steps after the last danim, with neither a move nor a changed privilege to prompt it.
    const Case cases[] = {
        {"too soon after a move", 30, {20, 0, 10}, 0, false},
        {"a move of more than 1", 70, {20, 0, 10}, 0, true},
        {"standing still", 100, {20, 0, 10}, 0, false},
        {"a move of 1 exactly", 100, {21, 0, 10}, 0, false},
        {"a privilege change", 100, {21, 0, 10}, 1ull << AvPrivIdCanChat, true},
        {"the changed privileges stay unlike the first ones", 70, {21, 0, 10}, 1ull << AvPrivIdCanChat, true},
        {"back to the first privileges, standing", 100, {21, 0, 10}, 0, false},
        {"600 steps", 600, {21, 0, 10}, 0, true},
    };
    for (const Case& c : cases) {
        const size_t before = entry.danims.size();
        avatar.position = c.position;
        avatar.privilegeSet = c.privileges;
        // host.step adds the missing one, so the helper sees exactly c.advance steps go by.
        host.clock().advance(c.advance - 1);
        host.step();
        EXPECT_EQ(entry.danims.size(), before + (c.polls ? 1 : 0)) << c.what;
    }
}

TEST_F(PermAvatarHelperTest, AMissingServiceSkipsThePoll)
{
    envs.sob()->setVariable(PermManEnvName, nullptr);
    // SetUp gave the helper this environment while the manager was still in it. Giving it again
    // after the variable is cleared makes sure that no pointer taken earlier is used.
    sob->subthob()->setEnvironment(envs.sob());
    host.setSob([this](s64) { sob->step(); });
    firstPoll();
    EXPECT_TRUE(perm.checks.empty());
    EXPECT_TRUE(entry.danims.empty());
}

TEST_F(PermAvatarHelperTest, ShowPermissionsOffKeepsTheBitsAndSaysNothing)
{
    prefs.values["ShowPermissions"] = "0";
    // Mask 0x3 with values 0x2 speaks for two bits: it forbids 0x1 and leaves 0x2 allowed. The
    // preference silences the message but not the change of the bits.
    clone->onDanim(ChangeBytes(0x20, 0x3, 0x2).data() + 1, 17);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x1ull);
    EXPECT_TRUE(bar.posted.empty());
    prefs.values["ShowPermissions"] = "1";
    // Both bits are allowed now, yet only Paintguns are named: 0x2 was allowed before, and the
    // message tells changes only. This also shows that the silent change above was kept, and that
    // the preference is read anew rather than once at the start.
    clone->onDanim(ChangeBytes(0x20, 0x3, 0x3).data() + 1, 17);
    EXPECT_EQ(bar.posted,
              std::vector<std::string>{"3 *NO DATA*: System Message: *NO DATA*: CommonWord: Paintguns allowed."});
}

TEST_F(PermAvatarHelperTest, AChangeSpeaksOnlyForItsMaskAndOnlyOnThePilotsClone)
{
    // Values outside the mask grant nothing.
    clone->onDanim(ChangeBytes(0x20, 0x1, 0x0).data() + 1, 17);
    // The values hold 0x1 as well, but the mask is only 0x2. So 0x2 becomes forbidden and 0x1
    // stays forbidden from the change before.
    clone->onDanim(ChangeBytes(0x20, 0x2, 0x7FFFF & ~0x2ull).data() + 1, 17);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x3ull);
    // Another avatar's clone, and the source of truth, ignore changes.
    clone->setPilotMode(1);
    clone->onDanim(ChangeBytes(0x20, 0x4, 0x0).data() + 1, 17);
    sob->onDanim(ChangeBytes(0x20, 0x4, 0x0).data() + 1, 17);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x3ull);
    EXPECT_EQ(sob->allowedBits(), 0x7FFFFull);
    // Unknown selectors and short records fail to read.
    clone->setPilotMode(2);
    // 0x22 is 34, one past the last known selector. The next record is cut to 10 bytes: the
    // selector, the whole mask and a single byte of the values.
    clone->onDanim(ChangeBytes(0x22, 0x4, 0x0).data() + 1, 17);
    clone->onDanim(ChangeBytes(0x20, 0x4, 0x0).data() + 1, 10);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x3ull);
    // The two messages come from the first two changes; none of the ignored records added one.
    EXPECT_EQ(bar.posted.size(), 2u);
}

// A report on the source of truth goes out as a danim and is shown by the clone, while a report on
// the pilot's clone is shown there directly. Both ways must end in the same text.
TEST_F(PermAvatarHelperTest, ViolationsTravelFromTheSourceOfTruthAndShowOnThePilotsClone)
{
    struct Case
    {
        const char* reported;
        u64 bit;
        const char* word;
    };
    // A violation may be named by its key or by the question that was asked. ObjectCarry belongs
    // to two table entries and is taken as canPickUp, 0x10, not as canUseGun. An unknown name is
    // still sent, with bit 0, and gets the general wording.
    const Case cases[] = {
        {"canFly", 0x4, "*NO DATA*: CommonWord: Flying"},
        {"ObjectCarry", 0x10, "*NO DATA*: CommonWord: Picking Up"},
        {"ObjectRide", 0x2, "*NO DATA*: CommonWord: Driving"},
        {"ObjectDrop", 0x20, "*NO DATA*: CommonWord: Dropping"},
        {"canSwim", 0, "Unknown action"},
    };
    for (const Case& c : cases) {
        entry.danims.clear();
        bar.posted.clear();
        // Widens the name character by character, which is right here because the names are plain
        // ASCII.
        const std::u16string key(c.reported, c.reported + std::strlen(c.reported));
        sob->permAvatarHelper()->reportPermissionViolation(key.c_str());
        ASSERT_EQ(entry.danims.size(), 1u) << c.reported;
        // The violation has the same 18-byte layout as a change, with the bit in the first number
        // and 0 in the second.
        EXPECT_EQ(entry.danims[0], ChangeBytes(0x21, c.bit, 0)) << c.reported;
        clone->onDanim(entry.danims[0].data() + 1, 17);
        EXPECT_EQ(bar.posted, std::vector<std::string>{"2 *NO DATA*: System Message: Sorry, no " + std::string(c.word)})
            << c.reported;
        bar.posted.clear();
        clone->permAvatarHelper()->reportPermissionViolation(key.c_str());
        EXPECT_EQ(bar.posted, std::vector<std::string>{"2 *NO DATA*: System Message: Sorry, no " + std::string(c.word)})
            << c.reported;
    }
    // Another avatar's clone and a stopped helper say nothing.
    bar.posted.clear();
    // Each condition is broken alone: first the pilot mode while the helper operates, then the run
    // mode with the pilot mode back at 2.
    clone->setPilotMode(1);
    clone->permAvatarHelper()->reportPermissionViolation(u"canFly");
    clone->setPilotMode(2);
    clone->subthob()->setRunMode(1);
    clone->permAvatarHelper()->reportPermissionViolation(u"canFly");
    EXPECT_TRUE(bar.posted.empty());
}

TEST_F(PermAvatarHelperTest, LeavingOperationResetsTheBitsAndTheServices)
{
    clone->onDanim(ChangeBytes(0x20, 0x1, 0x0).data() + 1, 17);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull & ~0x1ull);
    ASSERT_EQ(bar.posted.size(), 1u);
    clone->subthob()->setRunMode(2);
    // Asking for mode 2 while operating ends in mode 1, not 2.
    EXPECT_EQ(clone->subthob()->runMode(), 1);
    EXPECT_EQ(clone->allowedBits(), 0x7FFFFull);
    // Operating again only from 1; the environment is gone until it is given again.
    clone->subthob()->setRunMode(RunModeOperating);
    // Dira type and pilot mode are set again, so that the missing environment is the only thing
    // left that can keep the next report silent.
    clone->subthob()->setDiraType(2);
    clone->setPilotMode(2);
    clone->permAvatarHelper()->reportPermissionViolation(u"canFly");
    EXPECT_EQ(bar.posted.size(), 1u);
    clone->subthob()->setEnvironment(envs.clone());
    clone->permAvatarHelper()->reportPermissionViolation(u"canFly");
    EXPECT_EQ(bar.posted.size(), 2u);
}

class PermAvatarHelperScriptTest : public ScriptEngineFixture
{
};

// Checks that a script can reach the helper through a user type and the cast function, on an
// environment of its own without the two-copy host.
TEST_F(PermAvatarHelperScriptTest, AScriptReportsThroughTheCast)
{
    RecordingMessageBar bar;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    SetGuiManMessageManager(env->environment(), &bar);
    PoxPermAvatarHelper* h = NewPermAvatarHelper();
    h->subthob()->setEnvironment(env->environment());
    h->subthob()->setDiraType(2);
    h->subthob()->setRunMode(RunModeOperating);
    h->setPilotMode(2);
    PixScriptEngine* engine = start(u"System")->myScriptEngine();
    // The engine keeps a bare void*, so it has to be the PixPermAvatarHelper face itself; a
    // pointer to another base of the helper could have another address.
    engine->setGlobalUserType("H", static_cast<void*>(h->permAvatarHelper()), "PixPermAvatarHelper");
    EXPECT_EQ(Eval(engine, "castToPixPermAvatarHelper(H):reportPermissionViolation(PermKeyCanChat)"), "canChat");
    EXPECT_EQ(bar.posted,
              std::vector<std::string>{"2 *NO DATA*: System Message: Sorry, no *NO DATA*: CommonWord: Chatting"});
    // The helper goes first, because it was given the environment that the next line deletes.
    h->subthob()->releaseSubthob();
    env->deleteMe();
}

}  // namespace
