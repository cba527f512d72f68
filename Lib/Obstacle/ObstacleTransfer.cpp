// The exchange between the obstacle's edit buffer and its records, group by group: a group's
// values are in force by its own rule, a group whose values changed sends its record.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Editor/EdpropsBuffer.h"
#include "Fid/Fid.h"
#include "Obstacle/ObstacleTexts.h"

namespace {

// Gives the argument exactly the type that %llu expects, whatever type u64 is on the platform.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Edprop indexes of the buffered groups.
enum : u32
{
    // Some indexes are reached by counting on from a named one: kSpecifyLods + 1 to + 4 are the
    // four distances (6 to 9), and kAttenuateConstant + 0 to + 9 the ten light values (76 to 85).
    // New entries must stay out of these ranges.
    kSpecifyLods = 5,
    kLabelText = 10,
    kLabelPriority = 11,
    kIcon = 16,
    kDropMinutesRemaining = 63,
    kShowActivobBoundary = 64,
    kGlobName = 69,
    kAnimationMode = 70,
    kAnimationScript = 71,
    kAnimationLodLevel = 72,
    kInertia = 73,
    kFriction = 74,
    kConstantRotation = 75,
    kAttenuateConstant = 76,
    kSignScript = 136,
    kTorchHeight = 138,
    kTorchWidth = 139,
    kTorchSpeed = 140,
    kAvailableLinks = 143,
    kEditedAtLeastOnce = 144,
    kTakingCopiesAllowed = 145,
    kActivityFlagStartTime = 146,
    kActivityFlagHost = 147,
    kActivityFlagRadius = 148,
    kActivityFlagLifespan = 149,
};

// Values of the local record's posMode; each selects its own carrier field in
// takeCarrierFromLocal.
constexpr u32 kCarriedAndOut = 2;
constexpr u32 kCarriedAndHidden = 3;

EdpropUpdateRelevance InForce(bool on)
{
    return on ? EdpropUpdateRelevanceAlways : EdpropUpdateRelevanceNone;
}

// One group's members in one direction: the leader decides whether the others are in force.
class GroupExchange
{
public:
    // The present flag is copied here, so the members of one group are exchanged under the same
    // state even though send may set the record's flag afterwards.
    GroupExchange(EdpropsBuffer* buffer, EdpropUpdateDirection direction, bool present)
        : buffer_(buffer), direction_(direction), present_(present)
    {
    }

    template <class T>
    void member(u32 key, T* value, EdpropUpdateRelevance relevance)
    {
        // The call is made whether or not the member is in force; the relevance tells the buffer.
        // Results are gathered with |=, so one changed member marks the whole group and later
        // members cannot clear it.
        changed_ |= buffer_->updateEdpropValue(key, present_, value, relevance, direction_, nullptr);
    }
    // The leader is in force while it is not zero; true when it is.
    template <class T>
    bool leader(u32 key, T* value)
    {
        // Starts as not in force, so the group stays off unless the buffer reports otherwise.
        EdpropUpdateRelevance found = EdpropUpdateRelevanceNone;
        changed_ |= buffer_->updateEdpropValue(key, present_, value, EdpropUpdateRelevanceNonZero, direction_, &found);
        return found != EdpropUpdateRelevanceNone;
    }
    bool changed() const { return changed_; }

private:
    EdpropsBuffer* buffer_;
    EdpropUpdateDirection direction_;
    bool present_;
    bool changed_ = false;
};

}  // namespace

// Both directions run through the same groups, but only a load posts records. The order matters: a
// leader is exchanged before the members that depend on it, and the animation mode before the four
// animation records. A load therefore judges the dependants by the newly loaded leader, not the
// old one.
void Obstacle::updateCustomTransferEdprops(EdpropUpdateDirection direction)
{
    FidInnerScope inside(this);
    ObstacleDaspTable& w = warehouse_;
    const ObstacleDaspConfig& c = w.config;
    const bool load = direction == EdpropUpdateDirectionBufferToMember;
    // Sends the arm when the exchange changed it (only a load changes members).
    auto send = [&](const GroupExchange& g, u8& present, void (ObstacleDaspTable::*post)(ObstacleDaspTableUser*, u8)) {
        if (!load || !g.changed())
            return;
        // The present flag is raised before posting, so a record that did not exist until this
        // load is marked as existing when it goes out.
        present = 1;
        (w.*post)(&tableUser_, 1);
    };

    {
        GroupExchange g(edprops_, direction, w.activityFlagPresent != 0);
        // With a start time of 0 the leader is not in force, and host, radius and lifespan are
        // then exchanged as not in force too, whatever they hold.
        const EdpropUpdateRelevance on = InForce(g.leader(kActivityFlagStartTime, &w.activityFlag.startTime));
        g.member(kActivityFlagHost, &w.activityFlag.hostDoid, on);
        g.member(kActivityFlagRadius, &w.activityFlag.radius, on);
        g.member(kActivityFlagLifespan, &w.activityFlag.lifespan, on);
        send(g, w.activityFlagPresent, &ObstacleDaspTable::postActivityFlag);
    }
    struct FileGroup
    {
        u32 key;
        ObstacleDaspFile* file;
        u8* present;
        void (ObstacleDaspTable::*post)(ObstacleDaspTableUser*, u8);
    };
    // Each file name is a record of its own with its own exchange, so changing one does not send
    // the other two. The name is in force by its own value being non-zero.
    const FileGroup files[] = {
        {kGlobName, &w.glob, &w.globPresent, &ObstacleDaspTable::postGlob},
        {kAnimationScript, &w.animationScript, &w.animationScriptPresent, &ObstacleDaspTable::postAnimationScript},
        {kSignScript, &w.signScript, &w.signScriptPresent, &ObstacleDaspTable::postSignScript},
    };
    for (const FileGroup& f : files) {
        GroupExchange g(edprops_, direction, *f.present != 0);
        g.member(f.key, &f.file->filename, EdpropUpdateRelevanceNonZero);
        send(g, *f.present, f.post);
    }
    {
        GroupExchange g(edprops_, direction, w.iconPresent != 0);
        // The icon depends on the obstacle being carriable, not on its own value.
        g.member(kIcon, &w.icon.filename, InForce(c.carriable != 0));
        send(g, w.iconPresent, &ObstacleDaspTable::postIcon);
    }
    // The torch and light source modes of singleCustom count only while groupStatus is 1.
    const bool singleCustom = c.groupStatus == 1;
    {
        GroupExchange g(edprops_, direction, w.torchPresent != 0);
        const EdpropUpdateRelevance on = InForce(singleCustom && c.singleCustom.inTorchMode != 0);
        g.member(kTorchHeight, &w.torch.height, on);
        g.member(kTorchWidth, &w.torch.width, on);
        g.member(kTorchSpeed, &w.torch.speed, on);
        send(g, w.torchPresent, &ObstacleDaspTable::postTorch);
    }
    {
        GroupExchange g(edprops_, direction, w.lightSourceDataPresent != 0);
        const EdpropUpdateRelevance on = InForce(singleCustom && c.singleCustom.inLightSourceMode != 0);
        ObstacleDaspLightSourceData& l = w.lightSourceData;
        // The order must match the edprop indexes, because the loop pairs values[i] with
        // kAttenuateConstant + i: attenuateC is 76, ambientRed 79 and beamWidth 85. Reordering the
        // list would put values under the wrong index.
        u32* values[] = {&l.attenuateC,  &l.attenuateL, &l.attenuateQ,   &l.ambientRed,  &l.ambientGreen,
                         &l.ambientBlue, &l.diffuseRed, &l.diffuseGreen, &l.diffuseBlue, &l.beamWidth};
        for (u32 i = 0; i < 10; ++i)
            g.member(kAttenuateConstant + i, values[i], on);
        send(g, w.lightSourceDataPresent, &ObstacleDaspTable::postLightSourceData);
    }
    {
        GroupExchange g(edprops_, direction, w.labelPresent != 0);
        const EdpropUpdateRelevance on = InForce(g.leader(kLabelText, &w.label.text));
        g.member(kLabelPriority, &w.label.priority, on);
        send(g, w.labelPresent, &ObstacleDaspTable::postLabel);
    }
    // Declared outside the block because the animation lambda below captures it by reference; it
    // must be set before that lambda is first called.
    EdpropUpdateRelevance animated = EdpropUpdateRelevanceNone;
    {
        GroupExchange g(edprops_, direction, w.animationModePresent != 0);
        animated = InForce(g.leader(kAnimationMode, &w.animationMode));
        send(g, w.animationModePresent, &ObstacleDaspTable::postAnimationMode);
    }
    // Each of these is a record of its own, in force while the animation mode is.
    auto animation = [&](u32 key, auto* member, u8& present,
                         void (ObstacleDaspTable::*post)(ObstacleDaspTableUser*, u8)) {
        // A fresh exchange per call keeps the changed state separate, so a new friction value, for
        // example, posts only the friction record.
        GroupExchange g(edprops_, direction, present != 0);
        g.member(key, member, animated);
        send(g, present, post);
    };
    animation(kAnimationLodLevel, &w.animationLod, w.animationLodPresent, &ObstacleDaspTable::postAnimationLod);
    animation(kInertia, &w.inertia, w.inertiaPresent, &ObstacleDaspTable::postInertia);
    animation(kFriction, &w.friction, w.frictionPresent, &ObstacleDaspTable::postFriction);
    animation(kConstantRotation, &w.constantRotation, w.constantRotationPresent,
              &ObstacleDaspTable::postConstantRotation);
    {
        GroupExchange g(edprops_, direction, w.lodPresent != 0);
        const EdpropUpdateRelevance on = InForce(g.leader(kSpecifyLods, &w.lod.specified));
        // lods[i] goes with index kSpecifyLods + 1 + i, so lod0 is 6 and lod3 is 9; the order here
        // must follow the indexes.
        u32* lods[] = {&w.lod.lod0, &w.lod.lod1, &w.lod.lod2, &w.lod.lod3};
        for (u32 i = 0; i < 4; ++i)
            g.member(kSpecifyLods + 1 + i, lods[i], on);
        send(g, w.lodPresent, &ObstacleDaspTable::postLod);
    }
    // Runs before the drop minutes are exchanged, so the minutes it logs are those stored before
    // this load.
    if (load && c.carriable)
        takeCarrierFromLocal();
    transferDropMinutes(direction);
    {
        GroupExchange g(edprops_, direction, w.zamtaDocPresent != 0);
        // There is no leader here: each member is in force by its own value, yet a change to one
        // of them sends the whole record.
        g.member(kAvailableLinks, &w.zamtaDoc.availableLinks, EdpropUpdateRelevanceNonZero);
        g.member(kTakingCopiesAllowed, &w.zamtaDoc.takingCopiesAllowed, EdpropUpdateRelevanceNonZero);
        g.member(kEditedAtLeastOnce, &w.zamtaDoc.editedAtLeastOnce, EdpropUpdateRelevanceNonZero);
        send(g, w.zamtaDocPresent, &ObstacleDaspTable::postZamtaDoc);
    }
    applyModelTypeVisibility();
}

// The carrier the local record names becomes the carrier in force at once (its transition step
// lies the carrier delay in the past).
void Obstacle::takeCarrierFromLocal()
{
    ObstacleDaspTable& w = warehouse_;
    const ObstacleDaspLocalMode& l = w.local.local;
    // 0 stands for no carrier and remains when the local record is absent or its posMode is
    // neither of the carried modes.
    u64 carrier = 0;
    if (w.localPresent && l.posMode == kCarriedAndOut)
        carrier = l.carriedAndOut;
    else if (w.localPresent && l.posMode == kCarriedAndHidden)
        carrier = l.carriedAndHidden;
    // An unchanged carrier must not restart the transition or post again. Without a carriable
    // record the code goes on even for carrier 0, which creates the record.
    if (w.carriableDataPresent && w.carriableData.carriedByAfterTransitionStep == carrier)
        return;
    // Must be read before the next line overwrites the carrier.
    previousCarrier_ = w.carriableDataPresent ? w.carriableData.carriedByAfterTransitionStep : 0;
    w.carriableData.carriedByAfterTransitionStep = carrier;
    if (carrying()->dropTimeLimited())
        ObstacleLog(4, u"Obstacle-%llu: updateCustomTransferEdprops(av %llu): %d minutes remaining\n", Ull(doid_),
                    Ull(carrier), static_cast<int>(w.activobExtras.dropMinutesRemaining));
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    // The step is kept in 12 bits and wraps. If the delay were 8 steps, step 5 would give -3,
    // stored as 4093, so readers have to compare it modulo 4096.
    w.carriableData.transitionStep = static_cast<u32>((now - ObstacleCarrierDelaySteps) & 0xfff);
    w.carriableDataPresent = 1;
    w.postCarriableData(&tableUser_, 1);
}

// A carriable fun spot's minutes and boundary switch. The buffer shows the minutes left now (100
// for portable real estate); minutes taken from it set a fun spot's retrieve step.
void Obstacle::transferDropMinutes(EdpropUpdateDirection direction)
{
    ObstacleDaspTable& w = warehouse_;
    ObstacleCarrying* c = carrying();
    const EdpropUpdateRelevance on = InForce(c->portableZone());
    const bool present = w.activobExtrasPresent != 0;
    if (direction == EdpropUpdateDirectionMemberToBuffer) {
        // The computed minutes go out through a local, so showing them in the buffer leaves the
        // stored value alone.
        u32 minutes = minutesRemaining();
        edprops_->updateEdpropValue(kDropMinutesRemaining, present, &minutes, on, direction, nullptr);
        edprops_->updateEdpropValue(kShowActivobBoundary, present, &w.activobExtras.showActivobBoundary, on, direction,
                                    nullptr);
        return;
    }
    // What is left before the buffer's minutes replace the stored ones (a carried spot counts
    // them).
    const u32 left = minutesRemaining();
    GroupExchange g(edprops_, direction, present);
    g.member(kDropMinutesRemaining, &w.activobExtras.dropMinutesRemaining, on);
    g.member(kShowActivobBoundary, &w.activobExtras.showActivobBoundary, on);
    // Past this point the buffer has brought a real change; reloading the same values neither
    // posts nor touches the retrieve step.
    if (!g.changed())
        return;
    w.activobExtrasPresent = 1;
    w.postActivobExtras(&tableUser_, 1);
    // Only a fun spot's minutes are paid for: real estate keeps its retrieve step.
    if (!c->dropTimeLimited())
        return;
    const u32 minutes = w.activobExtras.dropMinutesRemaining;
    const u32 limit = w.config.activobExtras.dropMinutesLimit;
    // A value equal to the limit is accepted. With a limit of 60 and 20 minutes left, a request
    // for 90 reports an excess of 70 and leaves without calling setDropMinutes.
    if (minutes > limit) {
        ObstacleLog(3, u"Obstacle-%llu: attempt to set dropMinutesRemaining edprop to %u, but limit is %u\n",
                    Ull(doid_), minutes, limit);
        // The values are unsigned, so the comparison keeps the difference from wrapping: 90 asked
        // with 100 left reports 0.
        sendLimitExceeded(minutes > left ? minutes - left : 0);
        return;
    }
    setDropMinutes(minutes);
}
