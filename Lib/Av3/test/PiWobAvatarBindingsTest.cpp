// The avatar's script package on the real engine, over a recording avatar: numbers by pointer come
// back as second results after the answer, 64-bit ids cross as signed numbers, the two places of a
// stopped hit arrive as given, untyped handles come back under their classes, and closing the
// package removes the class, its constant and its cast. Scripts make the privilege bit set the
// avatar fills with a package of its own.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Av3/Avatar3BindingAdapters.h"
#include "Av3PlainAvatar.h"
#include "HostApi/PiWobAvatar.h"
#include "Math/Triple.h"

#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class RecordingAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return doidValue; }
    void setPilotMode(u64 host, void* distributor) override
    {
        pilotHost = host;
        pilotDistributor = distributor;
    }
    void* uiDistributor() override { return distributorValue; }
    void setLoginState(bool in, double when) override
    {
        loggedIn = in;
        loginTime = when;
    }
    bool loginState(double* when) override
    {
        ++loginAsks;
        if (when != nullptr && loginTime >= 0)
            *when = loginTime;
        return loggedIn;
    }
    bool canUseForcefield(s64 step) override
    {
        askedStep = step;
        return step > 100;
    }
    void notifyLocalForcefieldStoppedDamage(const Triple& position, const Triple& direction) override
    {
        stoppedAt = position;
        stoppedDirection = direction;
    }
    void setLotPreVis(bool flag, double size, int kind) override
    {
        lot = flag;
        lotSize = size;
        lotKind = kind;
    }
    bool lotPreVis() override { return lot; }
    bool privilegeSuspended(int privilege, double* endTime) override
    {
        askedPrivilege = privilege;
        if (privilege == 13) {
            *endTime = 6000.5;
            return true;
        }
        return false;
    }
    void addWobAvatarPrivilegesNotify(void* listener) override { listeners.push_back(listener); }
    bool stepInParkingBrakeRange(s64 step) override { return step >= 50 && step < 60; }
    void onActivePobRequestsActionSobHack(u64 poid, const WChar* verb) override { record("sobHack", poid, verb); }
    void onActivePobRequestsAction(u64 poid, const WChar* verb) override { record("action", poid, verb); }
    void onProductAction(u64 pid, const WChar* verb) override { record("product", pid, verb); }
    void sendActivatablePobDeve(u64 poid, const WChar* verb) override { record("deve", poid, verb); }
    void onPobOwnershipLost(u64 poid) override { record("lost", poid, u""); }
    void privileges(u32 (&words)[2]) override
    {
        ++privilegeAsks;
        words[0] = privilegeWords[0];
        words[1] = privilegeWords[1];
    }
    void record(const char* what, u64 id, const WChar* verb)
    {
        actions.push_back(std::string(what) + " " + std::to_string(id) + " " + NarrowText(verb));
    }
    std::vector<std::string> actions;

    u64 doidValue = 0;
    u64 pilotHost = 0;
    void* pilotDistributor = reinterpret_cast<void*>(1);
    void* distributorValue = nullptr;
    bool loggedIn = false;
    double loginTime = -1;
    int loginAsks = 0;
    s64 askedStep = 0;
    Triple stoppedAt{0, 0, 0};
    Triple stoppedDirection{0, 0, 0};
    bool lot = false;
    double lotSize = 0;
    int lotKind = 0;
    int askedPrivilege = -1;
    u32 privilegeWords[2] = {0, 0};
    int privilegeAsks = 0;
    std::vector<void*> listeners;
};

class WobAvatarBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        system->setGlobalUserType("A", &avatar, "PiWobAvatar");
        system->setGlobalUserType("P", &position, "Triple");
        system->setGlobalUserType("V", &direction, "Triple");
        system->setGlobalUserType("U", &distributorObject, "PoUiDistributor");
        system->setGlobalUserType("L", &listenerObject, "PixWobAvatarPrivilegesNotify");
        system->setGlobalUserType("B", &bits, "AvPrivBitSet");
    }
    // An operating real avatar, given its privileges member, as the script's global R.
    void publishRealAvatarAsR(Av3PlainAvatar& plain, u64 privilegeBits)
    {
        plain.operateAs(2);
        Avatar3Dasp r{};
        r.code = 6;
        r.privileges.privilegebits = privilegeBits;
        PoTbuf* t = Avatar3DaspMarshal(r);
        ASSERT_TRUE(plain.avatar->daspSink()->takeDasp(t, 0, t->length()));
        system->setGlobalUserType("R", static_cast<PiWobAvatar*>(plain.avatar), "PiWobAvatar");
    }
    RecordingAvatar avatar;
    Triple position{1.5, -2, 3};
    Triple direction{0, 0, -1};
    int distributorObject = 0;
    int listenerObject = 0;
    AvPrivBitSet bits;
};

TEST(WobAvatarPackage, IsFiledAtLevelOneAndItsCloseRemovesWhatItOpened)
{
    ExpectPackageFiled("PiWobAvatar", 1);
    ExpectCloseRemoves("PiWobAvatar", {"WobAvatarMainPresenceId", "PiWobAvatar", "castToPiWobAvatar"});
}

TEST_F(WobAvatarBindings, LoginStateAndPrivilegeSuspendedAnswerTwice)
{
    // Logged out: the first result false (nil in a script), the time still comes back.
    avatar.loginTime = 42.25;
    RunOk(system, "S, T = A:loginState(7)");
    EXPECT_EQ(Eval(system, "S"), "nil");
    EXPECT_EQ(Eval(system, "T"), "42.25");
    RunOk(system, "A:setLoginState(1, 99.5)");
    EXPECT_TRUE(avatar.loggedIn);
    EXPECT_EQ(avatar.loginTime, 99.5);
    RunOk(system, "S, T = A:loginState(0)");
    EXPECT_EQ(Eval(system, "S"), "1");
    EXPECT_EQ(Eval(system, "T"), "99.5");

    RunOk(system, "S, T = A:privilegeSuspended(13, 0)");
    EXPECT_EQ(avatar.askedPrivilege, 13);
    EXPECT_EQ(Eval(system, "S"), "1");
    EXPECT_EQ(Eval(system, "T"), "6000.5");
    // Not suspended: the number as the avatar left it.
    RunOk(system, "S, T = A:privilegeSuspended(14.9, 3)");
    EXPECT_EQ(avatar.askedPrivilege, 14);
    EXPECT_EQ(Eval(system, "S"), "nil");
    EXPECT_EQ(Eval(system, "T"), "3");
}

TEST_F(WobAvatarBindings, IdsCrossAsSignedNumbers)
{
    avatar.doidValue = 0x8000000000000000ull;
    EXPECT_EQ(Eval(system, "A:doid() < 0"), "1");
    avatar.doidValue = 123456789;
    EXPECT_EQ(Eval(system, "A:doid()"), "123456789");
    RunOk(system, "A:setPilotMode(-1, U)");
    EXPECT_EQ(avatar.pilotHost, ~0ull);
    EXPECT_EQ(avatar.pilotDistributor, &distributorObject);
    RunOk(system, "A:setPilotMode(8589934592.75, nil)");
    EXPECT_EQ(avatar.pilotHost, 8589934592ull);
    EXPECT_EQ(avatar.pilotDistributor, nullptr);
    EXPECT_EQ(Eval(system, "A:canUseForcefield(101)"), "1");
    EXPECT_EQ(avatar.askedStep, 101);
    EXPECT_EQ(Eval(system, "A:canUseForcefield(-3)"), "nil");
    EXPECT_EQ(avatar.askedStep, -3);
    EXPECT_EQ(Eval(system, "A:stepInParkingBrakeRange(55)"), "1");
    EXPECT_EQ(Eval(system, "A:stepInParkingBrakeRange(60)"), "nil");
}

TEST_F(WobAvatarBindings, TheStoppedHitTheLotBoxHandlesAndListenersArriveAsGiven)
{
    RunOk(system, "A:notifyLocalForcefieldStoppedDamage(P, V)");
    EXPECT_EQ(avatar.stoppedAt.x(), 1.5);
    EXPECT_EQ(avatar.stoppedAt.y(), -2.0);
    EXPECT_EQ(avatar.stoppedAt.z(), 3.0);
    EXPECT_EQ(avatar.stoppedDirection.z(), -1.0);
    EXPECT_FALSE(ErrorOf(system, "A:notifyLocalForcefieldStoppedDamage(P)").empty());

    RunOk(system, "A:setLotPreVis(1, 2.5, 11.7)");
    EXPECT_TRUE(avatar.lot);
    EXPECT_EQ(avatar.lotSize, 2.5);
    EXPECT_EQ(avatar.lotKind, 11);
    EXPECT_EQ(Eval(system, "A:lotPreVis()"), "1");

    // Handles the face keeps untyped come back under their classes; none is nil.
    EXPECT_EQ(Eval(system, "A:uiDistributor()"), "nil");
    avatar.distributorValue = &distributorObject;
    EXPECT_EQ(Eval(system, "tag(A:uiDistributor()) == tag(U)"), "1");
    EXPECT_EQ(Eval(system, "A:guiWindowManager()"), "nil");
    EXPECT_EQ(Eval(system, "A:avatarDefaultInteractions()"), "nil");

    RunOk(system, "A:addWobAvatarPrivilegesNotify(L)");
    ASSERT_EQ(avatar.listeners.size(), 1u);
    EXPECT_EQ(avatar.listeners[0], &listenerObject);
    EXPECT_EQ(Eval(system, "WobAvatarMainPresenceId"), "0");
}

TEST_F(WobAvatarBindings, ActionsOnOwnedItems)
{
    RunOk(system, "A:onPobOwnershipLost(-1)");
    RunOk(system, "A:sendActivatablePobDeve('putOn', 77)");
    EXPECT_EQ(Eval(system, "A:onProductAction(5, 'tryOn', 12, 1800)"), "tryOn");
    EXPECT_EQ(Eval(system, "A:onActivePobRequestsActionSobHack('takeOff', nil, 9.7)"), "takeOff");
    EXPECT_EQ(avatar.actions, (std::vector<std::string>{"lost 18446744073709551615 ", "deve 77 putOn",
                                                         "product 12 tryOn", "sobHack 9 takeOff"}));
    EXPECT_EQ(ErrorOf(system, "A:onPobOwnershipLost()")
                  .rfind("error in function 'onPobOwnershipLost'. in func "
                         "toluaI_PiWobAvatar_PiWobAvatar_onPobOwnershipLost00",
                         0),
              0u);
    EXPECT_NE(ErrorOf(system, "A:onProductAction(5, {}, 12, 1800)"), "");
}

TEST(WobAvatarActionsPackage, IsFiledAtLevelThree)
{
    ExpectPackageFiled("PiWobAvatarActions", 3);
}

TEST_F(WobAvatarBindings, ItemActionWithItsArgumentTable)
{
    struct Case
    {
        const char* call;
        const char* recorded;  // null: the call fails its argument check
    } const cases[] = {
        {"A:onActivePobRequestsAction('putOn', {}, 77)", "action 77 putOn"},
        {"A:onActivePobRequestsAction('putOn', {x = 1}, 0)", "action 0 putOn"},
        {"A:onActivePobRequestsAction('putOn', {}, -5)", "action 0 putOn"},
        {"A:onActivePobRequestsAction('putOn', {}, 0.5)", "action 0 putOn"},
        {"A:onActivePobRequestsAction('putOn', {}, 9.9)", "action 9 putOn"},
        {"A:onActivePobRequestsAction('putOn', nil, 77)", nullptr},
        {"A:onActivePobRequestsAction('putOn', 3, 77)", nullptr},
        {"A:onActivePobRequestsAction('putOn', {}, 77, 1)", nullptr},
        {"A:onActivePobRequestsAction({}, {}, 77)", nullptr},
    };
    for (const Case& c : cases) {
        avatar.actions.clear();
        if (c.recorded != nullptr) {
            RunOk(system, c.call);
            EXPECT_EQ(avatar.actions, std::vector<std::string>{c.recorded}) << c.call;
        } else {
            EXPECT_EQ(ErrorOf(system, c.call)
                          .rfind("error in function 'onActivePobRequestsAction'. in func "
                                 "toluaI_PiWobAvatar_PiWobAvatar_onActivePobRequestsAction00",
                                 0),
                      0u)
                << c.call << ": " << ErrorOf(system, c.call);
            EXPECT_TRUE(avatar.actions.empty()) << c.call;
        }
    }
}

TEST_F(WobAvatarBindings, PrivilegesFillTheScriptsBitSet)
{
    // Moderator (0), voice (13) and the 64th privilege (63): word 0 bits 0 and 13, word 1 bit 31.
    avatar.privilegeWords[0] = 0x00002001u;
    avatar.privilegeWords[1] = 0x80000000u;
    bits.words[0] = 0xFFFFFFFFu;
    bits.words[1] = 0x12345678u;
    RunOk(system, "R = A:privileges(B)");
    EXPECT_EQ(avatar.privilegeAsks, 1);
    EXPECT_EQ(bits.words[0], 0x00002001u);
    EXPECT_EQ(bits.words[1], 0x80000000u);
    EXPECT_EQ(Eval(system, "R"), "nil");

    // Only a bit set, and exactly one; nothing is asked of the avatar otherwise. Nil is refused: the
    // avatar writes into the set.
    const std::string wrong = "error in function 'privileges'. in func toluaI_PiWobAvatar_PiWobAvatar_privileges00";
    const std::string none = "invalid 'bits' in function 'privileges' in func toluaI_PiWobAvatar_PiWobAvatar_privileges00";
    const std::pair<const char*, const std::string*> cases[] = {
        {"A:privileges()", &wrong},  {"A:privileges(P)", &wrong},    {"A:privileges(3)", &wrong},
        {"A:privileges(B, 1)", &wrong}, {"A.privileges(B)", &wrong}, {"A:privileges(nil)", &none},
    };
    for (const auto& [call, expected] : cases) {
        const std::string error = ErrorOf(system, call);
        EXPECT_NE(error.find(*expected), std::string::npos) << call << ": " << error;
    }
    EXPECT_EQ(avatar.privilegeAsks, 1);
}

// A real avatar fills the set with its effective privileges: those of its privileges member plus
// the rights (ids 2 to 8) every avatar has.
TEST_F(WobAvatarBindings, ARealAvatarFillsTheSetFromAScript)
{
    Av3PlainAvatar plain;
    ASSERT_NO_FATAL_FAILURE(publishRealAvatarAsR(plain, 0x8000000000000001ull));
    RunOk(system, "R:privileges(B)");
    EXPECT_EQ(bits.words[0], 0x000001FDu);
    EXPECT_EQ(bits.words[1], 0x80000000u);
}

TEST(AvPrivBitSetPackage, IsFiledAtLevelOneAndItsCloseRemovesTheClassAndItsCast)
{
    ExpectPackageFiled("AvPrivBitSet", 1);
    ExpectCloseRemoves("AvPrivBitSet", {"AvPrivBitSet", "castToAvPrivBitSet"});
}

// A script makes its own set, a real avatar fills it, and the script reads privilege n as bit
// n % 32 of word n / 32: the member's bits 0 and 63 with the rights 2 to 8 every avatar has.
TEST_F(WobAvatarBindings, AScriptMakesItsOwnSetAndReadsTheAvatarsPrivileges)
{
    Av3PlainAvatar plain;
    ASSERT_NO_FATAL_FAILURE(publishRealAvatarAsR(plain, 0x8000000000000001ull));
    RunOk(system, "S = AvPrivBitSet:new(); E = AvPrivBitSet:new(); R:privileges(S)");
    // The script's true is 1, its false nil.
    const std::pair<int, const char*> cases[] = {
        {0, "1"},    {1, "nil"},  {2, "1"},    {8, "1"},  {9, "nil"},  {31, "nil"},
        {32, "nil"}, {62, "nil"}, {63, "1"},   {64, "nil"}, {-1, "nil"},
    };
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(Eval(system, "S:privilege(" + std::to_string(n) + ")"), expected) << n;
        EXPECT_EQ(Eval(system, "E:privilege(" + std::to_string(n) + ")"), "nil") << "a new set is empty: " << n;
    }
    // The script's set is the type the avatar's package takes; the constructor takes nothing, and
    // privilege a number.
    EXPECT_EQ(ErrorOf(system, "R:privileges(castToAvPrivBitSet(E))"), "");
    EXPECT_NE(ErrorOf(system, "AvPrivBitSet:new(1)").find("error in function 'new'"), std::string::npos);
    EXPECT_NE(ErrorOf(system, "S:privilege('x')").find("error in function 'privilege'"), std::string::npos);
    EXPECT_NE(ErrorOf(system, "S.privilege(3)").find("error in function 'privilege'"), std::string::npos);
    // Dropped, the sets go with the collector.
    RunOk(system, "S = nil; E = nil; collectgarbage()");
}

}  // namespace
