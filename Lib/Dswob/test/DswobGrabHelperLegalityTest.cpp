// Legality of the grab helper's transitions, with avatars' inventories as the carriers: the
// carrier's consent (the carry privilege), the owner's permissions, the drop pose a return to the
// world needs, the suggested state of each refusal, and unknown target states.
#include "Dswob/DswobGrabHelperLegality.h"

#include "DataDrivenRow.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Swob/SwobInventory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Drives the legality checks with real avatar inventories as carriers and a scripted Context in
// place of the grab helper. AvatarObject owns an inventory whose consent depends on the privilege
// bits of its Avatar, while Context answers the owner's side from plain flags that start out
// permissive, so a table row only turns off what it tests. acceptTransition looks carriers up
// through Context by id or by step, whereas canTransition gets a Requester and asks it for its
// avatar and carrier faces. The last test keeps one legality object through several accepted
// transitions, because the kept drop pose carries over between calls.
struct Avatar final : PiWobAvatar
{
    explicit Avatar(u32 b) : bits(b) {}
    u64 doid() override { return 0; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = bits;
        words[1] = 0;
    }
    u32 bits;
};

// An avatar object whose inventory is its carrier.
struct AvatarObject final : PixSwobInventoryUser
{
    AvatarObject(u64 d, u32 bits) : id(d), avatar(bits)
    {
        inventory = NewSwobInventory();
        // The inventory is given this object as its user, through which it can reach the avatar,
        // so the object must stay at the same address; that is why copying is deleted below.
        inventory->setUser(this);
        inventory->setRunMode(RunModeOperating);
    }
    // The inventory goes first, while the id and avatar members it may ask for still exist.
    ~AvatarObject() { inventory->deleteMe(); }
    AvatarObject(const AvatarObject&) = delete;
    AvatarObject& operator=(const AvatarObject&) = delete;
    u64 doid() override { return id; }
    char* name(char* buffer, u32) override { return buffer; }
    void* queryInterface(const StringId& name, s32 index) override
    {
        // The cast comes before the conversion to void*, so the pointer handed out is that of the
        // interface that was asked for and the caller can cast it back.
        return InterfaceQueryMatches<PiWobAvatar>(name, index) ? static_cast<PiWobAvatar*>(&avatar) : nullptr;
    }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return nullptr; }
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool proposeDropPose(PiWobCarriable*, s64, Triple*, FastOri*, u32) override { return false; }
    PiWobCarrier* carrier() { return inventory->carrier(); }

    u64 id;
    Avatar avatar;
    PoSwobInventory* inventory;
};

struct Context final : PixDswobGrabLegalityContext
{
    PiWobCarriable* carriable() override { return nullptr; }
    // An id that is not in the map, such as the 0 used in several rows, gives null, which means
    // there is no carrier.
    PiWobCarrier* carrierByDoid(u64 doid) override
    {
        auto it = carriers.find(doid);
        return it == carriers.end() ? nullptr : it->second;
    }
    PiWobCarrier* carrierAt(s64 step) override
    {
        // The step is recorded so that a test can check which moment the legality code asked
        // about; the answer itself does not depend on it.
        askedAt = step;
        return previous;
    }
    bool ownerDropPose(s64, Triple* position, FastOri*) override
    {
        // The owner's pose has x = 1 and the ray pose below has x = 4, so a test can tell from x
        // alone which source was used.
        if (ownerPose)
            *position = Triple(1, 2, 3);
        return ownerPose;
    }
    bool computeDropPose(s64, Triple* position, FastOri*) override
    {
        if (rayPose)
            *position = Triple(4, 5, 6);
        return rayPose;
    }
    bool mayPickUp(s64, PiWobCarrier*) override { return pickUp; }
    bool mayDrop(s64, PiWobCarrier*) override { return drop; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return toHand; }
    bool mayPutAway(s64, PiWobCarrier*) override { return putAway; }
    bool holdable() override { return isHoldable; }
    s64 actionStep() override { return step; }
    bool positionAndSize(s64, Triple* position, double* size) override
    {
        *position = Triple(10, 0, 0);
        *size = 0.5;
        // Position and size are filled in even when the answer is false, so the caller has to go
        // by the result and not by the values.
        return knowsPosition;
    }

    std::map<u64, PiWobCarrier*> carriers;
    PiWobCarrier* previous = nullptr;
    s64 askedAt = 0;
    bool ownerPose = true;
    bool rayPose = true;
    bool pickUp = true;
    bool drop = true;
    bool toHand = true;
    bool putAway = true;
    bool isHoldable = true;
    s64 step = 4000;
    bool knowsPosition = true;
};

// A carrier that reaches nothing.
struct FarCarrier final : PiWobCarrier
{
    u64 doid() override { return 503; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return nullptr; }
    bool carries(PiWobCarriable*) override { return false; }
    void stepNotice(PiWobCarriable*, s64) override {}
    void beginCarrying(PiWobCarriable*) override {}
    void endCarrying(PiWobCarriable*) override {}
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool carryingForDrop(PiWobCarriable*) override { return false; }
    bool reserved10() override { return false; }
    bool proposeDropPose(PiWobCarriable*, s64, Triple*, FastOri*, u32) override { return false; }
    void* holdingObject(PiWobCarriable*) override { return nullptr; }
    // Records what it was asked and then refuses. Both agreement calls below return true, so a
    // refusal with this carrier comes from reach and not from consent.
    bool reaches(PiWobCarriable*, s64 step, double x, double, double, double size, double, u32) override
    {
        askedStep = step;
        askedX = x;
        askedSize = size;
        return false;
    }
    bool agreesToTake(PiWobCarriable*, s64) override { return true; }
    bool agreesToRelease(PiWobCarriable*, s64) override { return true; }
    s64 askedStep = 0;
    double askedX = 0;
    double askedSize = 0;
};

// A requesting presence with the faces it is given.
struct Requester final : PiWobPresence
{
    Requester(PiWobAvatar* a, PiWobCarrier* c) : avatar(a), carrier(c) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // Either face may be null, and a null answer looks the same as an interface that is not
        // offered.
        if (InterfaceQueryMatches<PiWobAvatar>(name, index))
            return avatar;
        if (InterfaceQueryMatches<PiWobCarrier>(name, index))
            return carrier;
        return nullptr;
    }
    Triple presencePosition() override { return Triple(0, 0, 0); }
    PiWobAvatar* avatar;
    PiWobCarrier* carrier;
};

constexpr u64 Privileged = 501;   // an avatar with the carry privilege
constexpr u64 Unprivileged = 502; // one without it

TEST(DswobGrabHelperLegality, Transitions)
{
    AvatarObject privileged(Privileged, 0x40);
    // 0xBF has every bit of the low byte set except 0x40, so the two avatars together show that
    // this one bit decides and that the others do not stand in for it.
    AvatarObject unprivileged(Unprivileged, 0xBF);
    struct Case
    {
        const char* what;
        u8 from;
        u8 to;
        u64 carrier;
        const char* setup;  // letters: p no pick-up, d no drop, h no to-hand, a no put-away,
                            // o no owner pose, r no ray pose, P previous carrier privileged,
                            // U previous carrier unprivileged
        bool accepted;
        // Compared only when the transition is refused; the 0 in accepted rows is a filler.
        u8 suggested;
        bool clearingLogged;
    };
    // Most refusals suggest the state the object came from, as 5 to 2 suggests 5. The exceptions
    // are 3 to 0, which suggests 0, 4 to 5, which suggests 5, and the unknown targets 7 and 200,
    // which suggest 0 whatever the start. The clearing line is expected only for refused moves to
    // state 0 or 1.
    const Case cases[] = {
        {"pick up", 0, 1, Privileged, "", true, 0, false},
        {"carrier refuses to take", 0, 1, Unprivileged, "", false, 0, true},
        {"owner refuses the pick-up", 0, 1, Privileged, "p", false, 0, true},
        {"into the hand from the world", 0, 2, Privileged, "", true, 0, false},
        {"into the hand, owner refuses", 0, 2, Privileged, "p", false, 0, false},
        {"into the hand, nobody", 0, 2, 0, "", true, 0, false},
        {"picked up reaches the hand", 1, 2, Unprivileged, "", true, 0, false},
        {"taken out", 5, 2, Privileged, "", true, 0, false},
        {"taken out, carrier refuses", 5, 2, Unprivileged, "", false, 5, false},
        {"taken out, owner refuses", 5, 2, Privileged, "h", false, 5, false},
        {"drop from the hand", 2, 3, Privileged, "", true, 0, false},
        {"drop, carrier refuses", 2, 3, Unprivileged, "", false, 2, false},
        {"drop, owner refuses", 2, 3, Privileged, "d", false, 2, false},
        {"drop with no place", 2, 3, Privileged, "or", false, 2, false},
        {"back in the world, no previous carrier", 3, 0, 0, "", true, 0, false},
        {"back in the world, previous carrier lets go", 3, 0, 0, "P", true, 0, false},
        {"back in the world, previous carrier holds on", 3, 0, 0, "U", false, 0, true},
        {"out of the hand into the world", 2, 0, 0, "", true, 0, false},
        {"out of the possessions with no place", 5, 0, 0, "or", false, 5, true},
        {"out of the hand with no place", 2, 0, 0, "or", false, 2, true},
        {"take out", 5, 6, Privileged, "", true, 0, false},
        {"take out, owner refuses", 5, 6, Privileged, "h", false, 5, false},
        {"put away", 2, 4, Privileged, "", true, 0, false},
        {"put away, owner refuses", 2, 4, Privileged, "a", false, 2, false},
        {"stored", 4, 5, Privileged, "a", false, 5, false},
        {"state 7", 2, 7, Privileged, "", false, 0, false},
        {"state 200", 5, 200, Privileged, "", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture, the context and the legality object are made anew for each row, so neither
        // a log line nor a kept drop step can leak into the next one.
        TestLogCapture log(u"Dswob");
        Context context;
        context.carriers = {{Privileged, privileged.carrier()}, {Unprivileged, unprivileged.carrier()}};
        const std::string setup = c.setup;
        // The search is case-sensitive, which matters because 'p' blocks the pick-up while 'P'
        // sets a previous carrier.
        const auto has = [&](char f) { return setup.find(f) != std::string::npos; };
        context.pickUp = !has('p');
        context.drop = !has('d');
        context.toHand = !has('h');
        context.putAway = !has('a');
        context.ownerPose = !has('o');
        context.rayPose = !has('r');
        if (has('P'))
            context.previous = privileged.carrier();
        if (has('U'))
            context.previous = unprivileged.carrier();
        DswobGrabHelperLegality legality(&context);
        // 99 is not a suggestion any row expects, so a refusal that forgets to write the suggested
        // state fails the comparison.
        u8 suggested = 99;
        EXPECT_EQ(legality.acceptTransition(c.from, c.to, 4000, c.carrier, &suggested), c.accepted);
        EXPECT_EQ(log.has(u"Clearing validDropPosStep_ due to badTransition NoCarrier\n", 4), c.clearingLogged);
        if (!c.accepted) {
            EXPECT_EQ(suggested, c.suggested);
            // A refused transition must leave no drop step behind, even where a drop pose was
            // available.
            EXPECT_EQ(legality.validDropStep(), 0);
        }
    }
}

TEST(DswobGrabHelperLegality, Permissions)
{
    AvatarObject privileged(Privileged, 0x40);
    AvatarObject unprivileged(Unprivileged, 0xBF);
    FarCarrier far;
    Requester withPrivilege(&privileged.avatar, privileged.carrier());
    Requester withoutPrivilege(&unprivileged.avatar, unprivileged.carrier());
    // With neither face it cannot carry, so it is refused for 0 to 5 but still allowed for 5 to 6
    // and 0 to 1, where no carrier is needed.
    Requester plain(nullptr, nullptr);
    // It has no avatar, so no privilege comes into play and the far carrier's answer on reach
    // settles the outcome.
    Requester outOfReach(nullptr, &far);
    struct Case
    {
        const char* what;
        u8 from;
        u8 to;
        PiWobPresence* requester;
        const char* setup;  // n not holdable, s no action step, u position unknown
        bool allowed;
    };
    // Rows differ from a neighbour in one respect where possible: 0 to 2 is allowed with the
    // privilege and refused without it, while 0 to 5 is allowed even without it.
    const Case cases[] = {
        {"nobody asks", 0, 2, nullptr, "", false},
        {"into the hand from the world", 0, 2, &withPrivilege, "", true},
        {"into the hand without the privilege", 0, 2, &withoutPrivilege, "", false},
        {"into the hand, not holdable", 0, 2, &withPrivilege, "n", false},
        {"taken out without the privilege", 5, 2, &withoutPrivilege, "", false},
        {"dropped", 2, 0, &withPrivilege, "", true},
        {"dropped without the privilege", 2, 0, &withoutPrivilege, "", false},
        {"landing without the privilege", 3, 0, &withoutPrivilege, "", false},
        {"into the possessions from the world", 0, 5, &withoutPrivilege, "", true},
        {"picked up by something that carries nothing", 0, 5, &plain, "", false},
        {"picked up with no action step", 0, 5, &withPrivilege, "s", false},
        {"picked up, position unknown", 0, 5, &withPrivilege, "u", false},
        {"taken out by anything", 5, 6, &plain, "", true},
        {"from the world to a passing state", 0, 1, &plain, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context context;
        const std::string setup = c.setup;
        context.isHoldable = setup.find('n') == std::string::npos;
        if (setup.find('s') != std::string::npos)
            context.step = 0;
        context.knowsPosition = setup.find('u') == std::string::npos;
        DswobGrabHelperLegality legality(&context);
        const WChar* message = nullptr;
        EXPECT_EQ(legality.canTransition(c.from, c.to, c.requester, &message), c.allowed);
        // This holds for refused rows too: a refusal for privilege, holdability or a missing
        // position gives no text, so callers cannot take a null message as consent.
        EXPECT_EQ(message, nullptr);
    }

    // Out of reach: refused with the registered text as its row words it, the reach asked at the
    // action step.
    _dataDrivenSprintfHandle* tooFar = RegisteredDataDrivenText(u"System Message: Sorry, you are too far.");
    ASSERT_NE(tooFar, nullptr);
    EXPECT_EQ(tooFar->sampleQuery, StringId(u""));
    // The row's wording differs from the registered text, so the comparison below proves that the
    // message comes from the loaded row.
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(tooFar), u"Table: out of reach.");
    Context context;
    DswobGrabHelperLegality legality(&context);
    const WChar* message = nullptr;
    EXPECT_FALSE(legality.canTransition(0, 2, &outOfReach, &message));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::u16string(message), u"Table: out of reach.");
    // These three values come from the Context defaults: its action step, and the x and size from
    // positionAndSize. They are passed on unchanged, so exact comparison of the doubles works.
    EXPECT_EQ(far.askedStep, 4000);
    EXPECT_EQ(far.askedX, 10.0);
    EXPECT_EQ(far.askedSize, 0.5);
}

TEST(DswobGrabHelperLegality, DropPoseIsKeptForTheOwner)
{
    Context context;
    // The same object serves all three transitions below, and their order matters: the second
    // replaces the first kept pose and the third clears the second.
    DswobGrabHelperLegality legality(&context);
    TestLogCapture log(u"Dswob");
    u8 suggested = 0;
    Triple at{0, 0, 0};
    FastOri ori = FastOri::identity();

    // The owner's own place comes first.
    ASSERT_TRUE(legality.acceptTransition(2, 0, 4000, 0, &suggested));
    EXPECT_EQ(context.askedAt, 3999);  // the carrier of the step before decides
    // The step of the accepted transition is stored with the pose, and 0 stands for no pose kept.
    EXPECT_EQ(legality.validDropStep(), 4000);
    ASSERT_TRUE(legality.validDropPose(&at, &ori));
    EXPECT_EQ(at.x(), 1.0);
    EXPECT_TRUE(log.has(u"Setting validDropPosStep_ to 4000\n", 4));

    // Else the place along the carrier's ray.
    context.ownerPose = false;
    // The carrier id is 0 here, so no consent is asked for and the pose source is the only thing
    // that changed.
    ASSERT_TRUE(legality.acceptTransition(2, 3, 4100, 0, &suggested));
    EXPECT_EQ(legality.validDropStep(), 4100);
    ASSERT_TRUE(legality.validDropPose(&at, &ori));
    EXPECT_EQ(at.x(), 4.0);

    // From the world no place is needed, and none is kept.
    context.rayPose = false;
    // Both pose sources are off by now, which refused 2 to 0 in the table above; starting from
    // state 3 the same target is accepted.
    ASSERT_TRUE(legality.acceptTransition(3, 0, 4200, 0, &suggested));
    // The step goes from 4100 back to 0, so a pose kept from an earlier drop is not handed out
    // after the object has returned to the world.
    EXPECT_EQ(legality.validDropStep(), 0);
    EXPECT_FALSE(legality.validDropPose(&at, &ori));
}

}  // namespace
