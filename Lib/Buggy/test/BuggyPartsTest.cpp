// The buggy's parts framework on a source of truth and a clone joined by the vehicle rig's
// loopback: the buggy makes the framework when useParts comes on or when the framework's first
// record arrives, carries its items and requests under its own record code 134, steps it and
// answers the parts query only while parts are in use.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestMember.h"
#include "Parts/PartsFramework.h"

#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Tbuf/PoTbuf.h"

#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobInteractable.h"

#include "NarrowText.h"
#include "RecordingMessageBar.h"
#include "RidingAvatar.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr u64 kBuggy = 0x7a20;
constexpr u64 kOwner = 0x61;
constexpr u64 kOther = 0x62;

PoTbuf* TbufOf(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return t;
}

std::vector<u8> Take(PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> bytes(length);
    buffer->copyData(offset, bytes.data(), length);
    buffer->deleteMe(TBUF_HERE);
    return bytes;
}

// The buggy's entry in its host: the source of truth's state records go to the clone, the clone's
// requests (with the requesting avatar's doid) to the source of truth.
struct HostEntry final : StubDiraAdmin, PiDobDaspSink, PiDobDeveSink
{
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        dasps.push_back(Take(buffer, offset, length));
        host->send(TwoCopyRecordKind::Dasp, host->clock().currentStepNumber, dasps.back());
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back(Take(buffer, offset, length));
        host->sendToSob(TwoCopyRecordKind::Deve, sender, host->clock().currentStepNumber, deves.back());
        return true;
    }
    TwoCopyHost* host = nullptr;
    std::vector<std::vector<u8>> dasps, deves;
};

// One copy of the buggy, operating, with its tuning members, its owner and useParts as given.
struct Copy
{
    Copy(VehicleRig& rig, u32 diraType, PixEnvironment* env, bool useParts)
    {
        entry.host = &rig.host();
        diraMan.admins[kBuggy] = &entry;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan), true);
        buggy.setEnvironment(env);
        buggy.setDoid(kBuggy);
        buggy.setDiraType(diraType);
        buggy.setPresenceDirectory(rig.directory());
        BuggyDasp owner{};
        owner.code = 0;
        owner.dStatic.ownerDoid = kOwner;
        give(owner);
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
            BuggyDasp member = BuggyTestMember(code, u"bg/m001bg.model");
            member.physProps.useParts = useParts ? 1 : 0;
            give(member);
        }
        buggy.setRunMode(BuggyOperating);
        buggy.physics().resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    }
    ~Copy() { buggy.setRunMode(BuggyFrozen); }
    void give(const BuggyDasp& member)
    {
        PoTbuf* t = BuggyDaspMarshal(member);
        EXPECT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
    }
    PiPartsFramework* parts()
    {
        return static_cast<PiPartsFramework*>(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), -1));
    }

    StubDiraMan diraMan;
    HostEntry entry;
    Buggy buggy;
};

// A source of truth with parts in use and a clone on the rig's loopback (one step of latency):
// records reach the clone, requests the source of truth; both have stepped once.
struct TwoCopies
{
    explicit TwoCopies(bool cloneUsesParts)
        : sob(rig, 1, rig.sobEnvironment(), true), clone(rig, 2, rig.cloneEnvironment(), cloneUsesParts)
    {
        rig.host().setSob([this](s64) { sob.buggy.step(); });
        rig.host().setSobReceiver([this](const TwoCopyRecord& r) {
            PoTbuf* t = TbufOf(r.bytes);
            EXPECT_TRUE(sob.buggy.deveSink()->takeDeve(r.requester, t, 0, t->length()));
        });
        rig.host().setClone([this](s64) { clone.buggy.step(); },
                            [this](const TwoCopyRecord& r) {
                                PoTbuf* t = TbufOf(r.bytes);
                                EXPECT_TRUE(clone.buggy.daspSink()->takeDasp(t, 0, t->length()));
                            });
        run(1);
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            rig.host().step();
    }

    VehicleRig rig{1};
    Copy sob;
    Copy clone;
};

TEST(BuggyPartsTest, AnInstallOnTheSourceOfTruthReachesTheClonesFrameworkThroughTheBuggysRecords)
{
    // The clone has parts off: its framework is made by the first item that arrives.
    TwoCopies copies(false);
    Copy& sob = copies.sob;
    Copy& clone = copies.clone;
    ASSERT_NE(sob.buggy.partsFramework(), nullptr);
    EXPECT_EQ(clone.buggy.partsFramework(), nullptr);
    PiPartsFramework* parts = sob.parts();
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(sob.buggy.partsFramework()->owner(), kOwner);

    EXPECT_EQ(parts->attachPart(77, 901, kOwner), 0);
    // An idle buggy steps its parts every 16 world steps: within 40 steps the item has gone out
    // and arrived.
    copies.run(40);
    // The entry travels as the buggy's code 134 followed by the item code 50 and its fields.
    bool sentEntry = false;
    for (const std::vector<u8>& d : sob.entry.dasps)
        sentEntry |= d.size() == 20 && d[0] == 0x86 && d[1] == 50;
    EXPECT_TRUE(sentEntry);
    ASSERT_NE(clone.buggy.partsFramework(), nullptr);
    const PartsFrameworkAttachment& a = clone.buggy.partsFramework()->state().attachments[0];
    EXPECT_EQ(a.pid, 901u);
    EXPECT_EQ(a.poid, 77u);
    EXPECT_EQ(clone.buggy.partsFramework()->installedPartCount(), 1u);
    // Parts are not in use on the clone: the query does not answer there.
    EXPECT_EQ(clone.parts(), nullptr);
    // The clone never sends state records.
    EXPECT_TRUE(clone.entry.dasps.empty());
}

TEST(BuggyPartsTest, TheOwnersRequestFromTheCloneInstallsOnTheSourceOfTruthAndComesBack)
{
    TwoCopies copies(true);
    Copy& sob = copies.sob;
    Copy& clone = copies.clone;
    PiPartsFramework* cloneParts = clone.parts();
    ASSERT_NE(cloneParts, nullptr);

    // Another avatar's request is dropped by the source of truth.
    cloneParts->attachPart(55, 800, kOther);
    // The owner's goes through.
    cloneParts->attachPart(77, 901, kOwner);
    ASSERT_EQ(clone.entry.deves.size(), 2u);
    EXPECT_EQ(clone.entry.deves[1][0], 0x86);
    EXPECT_EQ(clone.entry.deves[1][1], 16);  // attach
    copies.run(40);
    PiPartsFramework* sobParts = sob.parts();
    ASSERT_NE(sobParts, nullptr);
    EXPECT_TRUE(sobParts->hasPart(77, 901, true));
    EXPECT_FALSE(sobParts->hasPart(55, 800, false));
    EXPECT_EQ(sobParts->installedPartCount(), 1u);
    EXPECT_TRUE(cloneParts->hasPart(77, 901, true));
    EXPECT_EQ(cloneParts->installedPartCount(), 1u);

    // The owner removes it the same way.
    cloneParts->detachPart(77, 901, kOwner);
    copies.run(40);
    EXPECT_EQ(sobParts->installedPartCount(), 0u);
    EXPECT_EQ(cloneParts->installedPartCount(), 0u);
}

TEST(BuggyPartsTest, UsePartsComingOnMakesTheFrameworkAndLeavingOperationKeepsIt)
{
    VehicleRig rig;
    Copy sob(rig, 1, rig.sobEnvironment(), false);
    sob.buggy.step();
    EXPECT_EQ(sob.buggy.partsFramework(), nullptr);
    EXPECT_EQ(sob.parts(), nullptr);
    BuggyDasp member = BuggyTestMember(32, u"bg/m001bg.model");
    member.physProps.useParts = 1;
    sob.give(member);
    sob.buggy.step();
    PartsFramework* framework = sob.buggy.partsFramework();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(sob.parts(), framework->partsFramework());
    EXPECT_EQ(framework->doid(), kBuggy);
    EXPECT_EQ(framework->diraType(), 1u);
    EXPECT_EQ(framework->runMode(), RunModeOperating);
    // Frozen, the buggy keeps its framework, frozen too.
    sob.buggy.setRunMode(BuggyFrozen);
    EXPECT_EQ(sob.buggy.partsFramework(), framework);
    EXPECT_EQ(framework->runMode(), RunModeFrozen);
}

// The owner's "Prep For Sale" is the buggy's interaction 9 while a custom part is installed: the
// framework's entry follows the buggy's nine, shown only when the framework names it for the
// avatar, and choosing it asks the owner the sale question.
TEST(BuggyPartsTest, TheFrameworksSaleEntryFollowsTheBuggysNineInteractions)
{
    VehicleRig rig;
    RecordingMessageBar bar;
    SetGuiManMessageManager(rig.sobEnvironment(), &bar);
    Copy sob(rig, 1, rig.sobEnvironment(), true);
    sob.buggy.step();
    auto* face = static_cast<PiWobInteractable*>(sob.buggy.getInterface(InterfaceStringId<PiWobInteractable>(), -1));
    ASSERT_NE(face, nullptr);
    RidingAvatar owner(kOwner, VehicleRig::StartStep);
    RidingAvatar other(kOther, VehicleRig::StartStep);
    ASSERT_EQ(face->numInteractions(&owner), 10);
    auto nameOf = [&](int n, PiWobAvatar* avatar, bool* shown) {
        const StringId name = face->interaction(n, avatar, shown);
        return name.chars() ? std::u16string(name.chars()) : std::u16string();
    };
    // Nothing installed: the framework has no name for it.
    bool shown = true;
    EXPECT_EQ(nameOf(9, &owner, &shown), u"Unknown");
    EXPECT_FALSE(shown);

    ASSERT_EQ(sob.parts()->attachPart(77, 901, kOwner), 0);
    shown = false;
    EXPECT_EQ(nameOf(9, &owner, &shown), u"Prep For Sale");
    EXPECT_TRUE(shown);
    shown = true;
    EXPECT_EQ(nameOf(9, &other, &shown), u"Unknown");
    EXPECT_FALSE(shown);
    // Past the framework's entries nothing is offered.
    shown = true;
    EXPECT_EQ(nameOf(10, &owner, &shown), u"Unknown");
    EXPECT_FALSE(shown);
    // The default stays among the buggy's own nine.
    EXPECT_LT(face->defaultInteraction(&owner), 9);

    // Another avatar choosing it is not asked; the owner is.
    face->executeNthInteraction(9, &other);
    EXPECT_TRUE(bar.posted.empty());
    EXPECT_TRUE(face->executeNthInteraction(9, &owner));
    ASSERT_EQ(bar.posted.size(), 1u);
    EXPECT_EQ(bar.posted[0].rfind("0 1 custom part will be removed from your inventory", 0), 0u);
    EXPECT_EQ(bar.buttons[0],
              NarrowText(GuiConstantsCommonWordYes.text()) + "|" + NarrowText(GuiConstantsCommonWordNo.text()));
    SetGuiManMessageManager(rig.sobEnvironment(), nullptr);
}

// Without a framework the buggy offers its nine interactions only.
TEST(BuggyPartsTest, WithoutAFrameworkTheBuggyOffersNineInteractions)
{
    VehicleRig rig;
    Copy sob(rig, 1, rig.sobEnvironment(), false);
    auto* face = static_cast<PiWobInteractable*>(sob.buggy.getInterface(InterfaceStringId<PiWobInteractable>(), -1));
    RidingAvatar owner(kOwner, VehicleRig::StartStep);
    EXPECT_EQ(face->numInteractions(&owner), 9);
    bool shown = true;
    EXPECT_EQ(face->interaction(9, &owner, &shown), GetStringId(u"Unknown"));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(face->executeNthInteraction(9, &owner));
}

}  // namespace
