/*
 * Sorts the tracked avatars into chat groups on every step and keeps a floor ring of ticks around
 * each group. Avatars arrive and leave through the tracker callbacks; step() then pairs them by
 * balloon visibility, shared attachment and distance, joins the pairs into temporary groups, maps
 * those onto lasting slot ids, tells the listeners what changed and moves the ring geometry.
 * Drawing reads the slots that the last step left behind and makes its render objects on first
 * use. The queries look avatars up by doid and read the same slots, so their answers hold from one
 * step to the next. setMaxAvatars() sizes the slots and has to come before the slot records and
 * the render settings, because it drops both the records and the index buffer.
 */
#include "Acc/AccChatMateManager1.h"

#include "Acc/AccConstants.h"
#include "Acc/PixAccChatBalloons.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Roviv/RovivSingleBall.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Acc");

constexpr int MaxListeners = 10;
constexpr int ActivityPeriod = 32;
constexpr int MovedSteps = 10;
constexpr int NewcomerSteps = 120;
// Compared with a squared distance, so the limit is 5 apart; the test is strict, and exactly 5
// does not pair.
constexpr double PairDistanceSquared = 25.0;
constexpr double JoinSpeedLimit = 0.02;

// A pointer that clears itself when the pointee's domain ends.
struct WatchedPointer final : FidTerminationWatch::Context
{
    // The watch calls back through this object's address, which is why copying is deleted and why
    // owners must keep the object in one place: an array member for the listeners, a heap entry
    // for the avatars.
    WatchedPointer() { watch.setContext(this); }
    ~WatchedPointer() { watch.watch(nullptr); }
    WatchedPointer(const WatchedPointer&) = delete;
    WatchedPointer& operator=(const WatchedPointer&) = delete;
    void set(const void* p)
    {
        pointer = p;
        watch.watch(p);
    }
    void onWatchedFidTerminated() override
    {
        // Cleared before onEnd runs, so the callback already finds the pointer empty.
        pointer = nullptr;
        if (onEnd)
            onEnd();
    }
    const void* pointer = nullptr;
    FidTerminationWatch watch;
    std::function<void()> onEnd;
};

struct ChatMateInfo
{
    u64 doid = 0;
    // The slot id after a step, or -1 when ungrouped. While regroup() is pairing it holds an index
    // into temp_ instead, until assign() writes the final id.
    int group = -1;
    // The final id from the step before; it decides which slot a group keeps and who counts as a
    // newcomer.
    int previousGroup = -1;
    u64 newcomer = 0;
    int newcomerCountdown = 0;
    WatchedPointer attached;
    float activity = 0.0f;
    float accumulator = 0.0f;
    // Shuts out avatars that are near but not attached to the same object. It has meaning only
    // together with a non-null attachment.
    bool exclusive = false;
};

// A ring vertex as the position-only vertex format holds it.
struct RingVertex
{
    float x, y, z;
};
// The vertex buffer is written through this type, so padding would shift every vertex after the
// first.
static_assert(sizeof(RingVertex) == 12);

struct GroupSlot
{
    int count = 0;
    // Sized once to the maximum number of avatars; only the first count entries belong to the
    // group, and what follows is left over from earlier steps.
    std::vector<u64> members;
    Triple centre{0, 0, 0};
    double radius = 0.0;
    // Steps for which the ring is still rebuilt after movement or a newcomer, so that its
    // smoothing can settle.
    int movedCountdown = 0;
    // The ring of ticks, relative to the centre; made with the group's first geometry.
    std::array<Triple, AccGroupRingVertices> ring{};
    bool ringMade = false;
    // The ring's render objects, made when first drawn; refilled when the ring changed.
    PixRenUpdatableVbuf* vertices = nullptr;
    PixRenMutableBbuf* bundle = nullptr;
    bool ringUploaded = false;
    ViewerSubviewableDescNode* record = nullptr;
};

const u32 RingColours[] = {0xFF9B9B, 0x9BFF9B, 0x9B9BFF, 0xFFFF9B, 0xFFC8C8, 0x9BFFFF, 0xFFC89B, 0xC8B4FF};

} // namespace

// Slot -1 stands for no group and gets grey. Slots 0 to 7 have a colour of their own, and anything
// else, such as slot 8, gives 0.
u32 AccGroupRingColour(int slot)
{
    if (slot == -1)
        return 0x9B9B9B;
    if (slot < 0 || slot >= static_cast<int>(std::size(RingColours)))
        return 0;
    return RingColours[slot];
}

namespace {

class AccChatMateManager1 final : public PoxAccChatMateManager1,
                                  public PixAccChatMates,
                                  public PixAccAvatarTrackerUser
{
public:
    AccChatMateManager1() = default;

    // PoxAccChatMateManager1
    void setRenderSettings(const RenderSettingsBlock& settings) override
    {
        settings_ = settings;
        // The index buffer is made once and kept when settings are given again. setMaxAvatars()
        // and stopOperating() release it, and draw() then shows nothing until settings arrive once
        // more.
        if (indexes_ == nullptr)
            makeIndexes();
    }
    void setGroupSubviewable(int slot, ViewerSubviewableDescNode* record) override
    {
        if (slot < 0 || slot >= maxAvs_)
            return;
        // The record lives in the slot, so it is lost when setMaxAvatars() rebuilds the slots.
        slots_[static_cast<size_t>(slot)].record = record;
        if (record != nullptr) {
            record->particleWord = AccGroupRenderKind;
            record->particleByte = 0;
        }
    }
    void beforeDrawing() override
    {
        for (GroupSlot& slot : slots_) {
            // An empty slot leaves its record with the last centre and radius; groupSlotVisible()
            // is what tells that the slot has nothing to show.
            if (slot.count == 0 || slot.record == nullptr)
                continue;
            slot.record->centre = slot.centre;
            slot.record->radius = slot.radius;
        }
    }
    void draw() override
    {
        PixRenderer* renderer = settings_.rendererHandle;
        // The variable defaults to 0, so rings are drawn only when it is set to something else.
        if (renderer == nullptr || indexes_ == nullptr || environment_ == nullptr ||
            EnvIntegerVariable(environment_, AccGroupVisEnvName(), 0) == 0)
            return;
        RenStateSlot* saved = renderer->pushState(0);
        renderer->setLightingMode(0);
        renderer->setTexture(nullptr);
        renderer->setAlpha(255);
        for (int i = 0; i < maxAvs_; ++i) {
            GroupSlot& slot = slots_[static_cast<size_t>(i)];
            // uploadRing() comes last in the test so that buffers are made and filled only for
            // slots that have a ring to show.
            if (slot.count == 0 || !slot.ringMade || !uploadRing(slot))
                continue;
            // Ring vertices are relative to the centre, so the position goes into the transform
            // and the float vertices stay small wherever the group stands.
            renderer->setTransform(slot.centre, FastOri::identity(), 1.0);
            renderer->setColor(AccGroupRingColour(i));
            renderer->drawBbuf(slot.bundle->asBbuf());
        }
        renderer->popState(saved);
    }
    void setSoundManager(PixSoundManager3* manager) override { sound_ = manager; }
    bool groupSlotVisible(int slot) override
    {
        return slot >= 0 && slot < maxAvs_ && slots_[static_cast<size_t>(slot)].count > 0;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        // Null only drops the pointer; leaving the tracker and forgetting the other services is
        // the work of clearConfiguredState().
        if (environment_ == nullptr)
            return;
        // The cast to the interface matters: this class has several bases, and a reader who casts
        // the untyped variable back to PixAccChatMates must get exactly that base's address.
        environment_->setVariable(StringId(AccChatMatesEnvName), static_cast<PixAccChatMates*>(this), true);
        tracker_ = static_cast<PixAccAvatarTracker*>(environment_->variable(StringId(AccAvatarTrackerEnvName)));
        if (tracker_ != nullptr)
            tracker_->addAvatarTrackerUser(this);
        compass_ = static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName));
        groups_ = environment_->variable(StringId(AvCustGroupsEnvName));
        facts_ = GetDataWarehouseFactSender(environment_);
    }
    void setBalloons(PixAccChatBalloons* balloons) override { balloons_ = balloons; }
    void setMaxAvatars(int n) override
    {
        // Must run before the slots are replaced: they hold plain pointers and have no destructor
        // that would release the buffers.
        releaseRenderObjects();
        maxAvs_ = std::max(n, 0);
        const size_t m = static_cast<size_t>(maxAvs_);
        slots_.assign(m, GroupSlot());
        for (GroupSlot& s : slots_)
            s.members.assign(m, 0);
        // One temporary list per avatar is more than enough. A new list takes two avatars that had
        // no group, so 200 avatars start at most 100 lists, and since a list can never outgrow m
        // members, the reserve keeps the steps from reallocating.
        temp_.assign(m, std::vector<int>());
        for (auto& t : temp_)
            t.reserve(m);
        tempToFinal_.assign(m, -1);
        positions_.assign(m, Triple(0, 0, 0));
        finalFrom_.assign(m, -1);
    }
    void setPilotDoid(u64 doid) override { pilot_ = doid; }
    void step() override
    {
        // The groups come first, so listeners told during this call still read the activity levels
        // of the last refresh.
        regroup();
        updateActivity();
    }
    bool groupSlotGeometry(int slot, Triple* centre, double* radius) override
    {
        // On false the outputs are left as they were.
        if (!groupSlotVisible(slot))
            return false;
        *centre = slots_[static_cast<size_t>(slot)].centre;
        *radius = slots_[static_cast<size_t>(slot)].radius;
        return true;
    }
    bool groupRingVertex(int slot, int index, Triple* vertex) override
    {
        if (!groupSlotVisible(slot) || index < 0 || index >= AccGroupRingVertices)
            return false;
        *vertex = slots_[static_cast<size_t>(slot)].ring[static_cast<size_t>(index)];
        return true;
    }
    PixAccChatMates* chatMates() override { return this; }
    void startOperating() override
    {
        if (sound_ != nullptr)
            selectSound_ = MakeSoundSampleSource3d(sound_, StringId(u"Acc/BalloonSounds/balloon_select.ogg"), 0.25);
    }
    void stopOperating() override
    {
        releaseRenderObjects();
        if (selectSound_ != nullptr) {
            selectSound_->releaseSource();
            selectSound_ = nullptr;
        }
        // Zero counts make the slots invisible at once; the avatar entries stay, since the tracker
        // still owns their coming and going.
        for (GroupSlot& s : slots_) {
            s.count = 0;
            s.movedCountdown = 0;
        }
    }
    void clearConfiguredState() override
    {
        // Has to happen while tracker_ is still set. Clearing the pointer afterwards also keeps
        // the destructor from removing this user a second time.
        if (tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
        tracker_ = nullptr;
        compass_ = nullptr;
        groups_ = nullptr;
        facts_ = nullptr;
        environment_ = nullptr;
        balloons_ = nullptr;
        sound_ = nullptr;
        pilot_ = 0;
        setMaxAvatars(0);
    }
    ~AccChatMateManager1() override
    {
        releaseRenderObjects();
        if (tracker_ != nullptr)
            tracker_->removeAvatarTrackerUser(this);
    }

    // PixAccChatMates
    void addChatGroupStatusListener(PixAccChatGroupStatusListener* listener) override
    {
        // Takes the first free of ten places. An eleventh listener is not added, and one added
        // twice fills two places and is told twice.
        FidEntryScope entry(this);
        for (WatchedPointer& slot : listeners_)
            if (slot.pointer == nullptr) {
                slot.set(listener);
                return;
            }
    }
    void removeChatGroupStatusListener(PixAccChatGroupStatusListener* listener) override
    {
        FidEntryScope entry(this);
        // Goes through the whole array without stopping, so a listener added more than once is
        // removed completely.
        for (WatchedPointer& slot : listeners_)
            if (slot.pointer == listener)
                slot.set(nullptr);
    }
    bool inChatGroup(u64 doid) override
    {
        ChatMateInfo* e = find(doid);
        return e != nullptr && e->group != -1;
    }
    bool inSameChatGroup(u64 a, u64 b) override
    {
        // An avatar shares a group with itself even when it is ungrouped or unknown; two different
        // ungrouped avatars do not share one, although both hold -1.
        if (a == b)
            return true;
        ChatMateInfo* ea = find(a);
        ChatMateInfo* eb = find(b);
        return ea != nullptr && eb != nullptr && ea->group != -1 && ea->group == eb->group;
    }
    int numAvatarsInChatGroup(u64 doid) override
    {
        ChatMateInfo* e = find(doid);
        if (e == nullptr || e->group < 0 || e->group >= maxAvs_)
            return 0;
        // The count includes the avatar asked about, so a grouped avatar gets at least 2 after a
        // step.
        return slots_[static_cast<size_t>(e->group)].count;
    }
    bool chatTargetPosition(u64 doid, Triple* out) override
    {
        if (tracker_ == nullptr)
            return false;
        const AccAvatarInfo& info = tracker_->avatarInfo(doid);
        if (!info.valid)
            return false;
        *out = info.headPos;
        // A little below the head, along the world's down there.
        if (compass_ != nullptr) {
            Triple up;
            compass_->upAt(&up, info.headPos, compass_->currentStep());
            out->subtractScaled(up, 0.1);
        }
        return true;
    }
    // Picks the group member closest to the line of view. Each candidate is measured by its
    // sideways and vertical distance from that line, must lie in front and within both limits, and
    // the smallest sum wins; on a tie the earlier member stays. Returns 0 when the avatar has no
    // group or nobody qualifies.
    u64 bestChatTarget(u64 doid, const FastOri& orientation, const AccChatTargetCone& cone) override
    {
        ChatMateInfo* e = find(doid);
        if (e == nullptr || e->group < 0 || tracker_ == nullptr)
            return 0;
        const Triple right = orientation.right(), up = orientation.up(), back = orientation.back();
        Triple turned;
        FastOri::apply(cone.offset, orientation, &turned);
        Triple origin = tracker_->avatarInfo(doid).headPos;
        // The offset is given in the avatar's own axes, so it is turned into the world first and
        // then subtracted from the head position.
        origin.subtract(turned);
        u64 best = 0;
        double bestScore = 0.0;
        const GroupSlot& slot = slots_[static_cast<size_t>(e->group)];
        for (int i = 0; i < slot.count; ++i) {
            const u64 member = slot.members[static_cast<size_t>(i)];
            if (member == doid)
                continue;
            const AccAvatarInfo& info = tracker_->avatarInfo(member);
            if (!info.valid)
                continue;
            Triple v;
            v.setToDifference(info.headPos, origin);
            const double lengthSquared = v.lengthSquared();
            // Keeps the division below away from a zero length when a head sits exactly at the
            // origin of the cone.
            if (lengthSquared <= 1e-24)
                continue;
            const double length = v.length();
            // Nearer members are pushed out to the reach, so that close up the limits act as an
            // angle rather than a distance. With a reach of 4, a member 1 away and 0.2 to the side
            // is judged as 0.8 to the side.
            if (length < cone.reach)
                v.setToScaled(v, cone.reach / length);
            // The back axis points away from the view, so zero or more means level with the origin
            // or behind it.
            if (Triple::dotProduct(v, back) >= 0.0)
                continue;
            const double vertical = std::abs(Triple::dotProduct(v, up));
            const double horizontal = std::abs(Triple::dotProduct(v, right));
            if (vertical >= cone.verticalLimit || horizontal >= cone.horizontalLimit)
                continue;
            const double score = vertical + horizontal;
            if (best == 0 || score < bestScore) {
                best = member;
                bestScore = score;
            }
        }
        return best;
    }
    void playSelectSound(const Triple& position) override
    {
        if (selectSound_ == nullptr)
            return;
        selectSound_->set3dPositionAndRange(position, Triple(0, 0, 0), 5.0);
        selectSound_->play();
    }
    void setAttachedObject(u64 doid, const void* object, bool exclusive) override
    {
        if (ChatMateInfo* e = find(doid)) {
            e->attached.set(object);
            e->exclusive = exclusive;
        }
    }
    void clearAttachedObject(u64 doid, const void* object) override
    {
        ChatMateInfo* e = find(doid);
        // Only the object that is still attached may clear the link; a late call for a former
        // object leaves the newer attachment alone.
        if (e != nullptr && e->attached.pointer == object && object != nullptr) {
            e->attached.set(nullptr);
            e->exclusive = false;
        }
    }
    void addChatActivity(u64 doid, float amount) override
    {
        if (ChatMateInfo* e = find(doid))
            e->accumulator += amount;
    }
    // Finds the group member with the highest activity. The search starts from the avatar itself
    // at 0, so a silent group returns that avatar. previousBest is whoever held the lead just
    // before the winner took it: with activities 3, 5 and 4 in member order it is the member with
    // 3. It stays 0 when the lead never changed.
    void mostActiveChatMate(u64 doid, u64* best, float* activity, u64* previousBest) override
    {
        *best = doid;
        *activity = 0.0f;
        *previousBest = 0;
        ChatMateInfo* e = find(doid);
        if (e == nullptr)
            return;
        if (e->group < 0) {
            *activity = e->activity;
            return;
        }
        const GroupSlot& slot = slots_[static_cast<size_t>(e->group)];
        for (int i = 0; i < slot.count; ++i) {
            const u64 member = slot.members[static_cast<size_t>(i)];
            ChatMateInfo* m = find(member);
            if (m == nullptr)
                continue;
            float value = m->activity;
            // The pilot counts double in the comparison only, and the result is halved again
            // below. A pilot at 3 competes as 6, beats a member at 5 and is reported with 3.
            if (member == pilot_)
                value *= 2.0f;
            if (value > *activity) {
                *previousBest = *best;
                *best = member;
                *activity = value;
            }
        }
        if (*best == pilot_)
            *activity *= 0.5f;
    }

    // PixAccAvatarTrackerUser
    void onAvatarNewlyAvailable(u64 doid) override
    {
        // A repeated announcement keeps the existing entry with its group, attachment and
        // activity.
        if (find(doid) != nullptr)
            return;
        auto info = std::make_unique<ChatMateInfo>();
        info->doid = doid;
        ChatMateInfo* raw = info.get();
        // The callback is stored inside the entry it points to, so the raw pointer cannot outlive
        // its target.
        info->attached.onEnd = [raw] { raw->exclusive = false; };
        index_[doid] = raw;
        // Arrival order matters, since only the first maxAvs_ entries are grouped. The entry
        // itself stays at its heap address when the vector grows, which index_ and the attachment
        // watch depend on.
        entries_.push_back(std::move(info));
    }
    void onAvatarNoLongerAvailable(u64 doid) override
    {
        auto it = std::find_if(entries_.begin(), entries_.end(), [doid](const auto& e) { return e->doid == doid; });
        if (it == entries_.end())
            return;
        index_.erase(doid);
        entries_.erase(it);
        // Told after the entry is gone, so a listener that asks back finds the avatar ungrouped.
        // Its doid remains in the slot's member list until the next step, which is why the readers
        // of that list check for a missing entry.
        tellListeners(doid, false, false);
    }

private:
    ChatMateInfo* find(u64 doid)
    {
        auto it = index_.find(doid);
        return it != index_.end() ? it->second : nullptr;
    }
    const AccAvatarInfo* trackerInfo(u64 doid)
    {
        // Stands in when there is no tracker, so callers can read fields without a null test and
        // need to check valid only where it matters.
        static const AccAvatarInfo invalid;
        return tracker_ != nullptr ? &tracker_->avatarInfo(doid) : &invalid;
    }
    // Balloon visibility of the other avatar when one of the two is the pilot: 1 paired, 0 not,
    // -1 undecided.
    int pilotOverride(const ChatMateInfo& a, const ChatMateInfo& b)
    {
        if (balloons_ == nullptr || (a.doid != pilot_ && b.doid != pilot_))
            return -1;
        PixAccChatBalloonVisibility* visibility = balloons_->visibility();
        if (visibility == nullptr)
            return -1;
        const int v = visibility->balloonVisibility(a.doid == pilot_ ? b.doid : a.doid);
        if (v == AccChatBalloonVisibilityHighPriority || v == AccChatBalloonVisibilitySuperHighPriority)
            return 1;
        if (v == AccChatBalloonVisibilityHidden)
            return 0;
        return -1;
    }
    // The order of the tests is the rule: the pilot's balloon choice beats everything, a shared
    // attachment beats distance, and an exclusive attachment then refuses neighbours who are near
    // but not attached to the same object. Pairs chain into groups, so avatars at 0, 4 and 8 along
    // a line form one group although the outer two are 8 apart.
    bool paired(const ChatMateInfo& a, const ChatMateInfo& b, const Triple& posA, const Triple& posB)
    {
        const int override = pilotOverride(a, b);
        if (override >= 0)
            return override == 1;
        if (a.attached.pointer != nullptr && a.attached.pointer == b.attached.pointer)
            return true;
        if (Triple::distanceSquared(posA, posB) >= PairDistanceSquared)
            return false;
        if ((a.attached.pointer != nullptr && a.exclusive) || (b.attached.pointer != nullptr && b.exclusive))
            return false;
        return true;
    }
    void regroup()
    {
        // Only the first maxAvs avatars take part; the rest stay ungrouped.
        const size_t n = std::min(entries_.size(), static_cast<size_t>(maxAvs_));
        // Runs over every entry, including those beyond the first n, so that an avatar which no
        // longer takes part ends up at -1 as well.
        for (auto& e : entries_) {
            e->previousGroup = e->group;
            e->group = -1;
            if (e->newcomerCountdown > 0)
                --e->newcomerCountdown;
        }
        for (auto& t : temp_)
            t.clear();
        std::fill(tempToFinal_.begin(), tempToFinal_.end(), -1);
        std::fill(finalFrom_.begin(), finalFrom_.end(), -1);
        for (GroupSlot& s : slots_)
            s.count = 0;
        ZLOG(sLog, 5, u"ccg: Grouping...\n");

        // One tracker lookup per avatar, not two per pair.
        for (size_t i = 0; i < n; ++i)
            positions_[i] = trackerInfo(entries_[i]->doid)->pos;
        int tempCount = 0;
        for (size_t ia = 0; ia < n; ++ia) {
            ChatMateInfo& a = *entries_[ia];
            for (size_t ib = ia + 1; ib < n; ++ib) {
                ChatMateInfo& b = *entries_[ib];
                if (!paired(a, b, positions_[ia], positions_[ib]))
                    continue;
                if (a.group == -1 && b.group == -1) {
                    // A list index is used once per step; a list emptied by a merge or by a
                    // waiting newcomer stays empty and is passed over later.
                    const int g = tempCount++;
                    temp_[static_cast<size_t>(g)].push_back(static_cast<int>(ia));
                    temp_[static_cast<size_t>(g)].push_back(static_cast<int>(ib));
                    a.group = b.group = g;
                    ZLOG(sLog, 5, u"ccg: Pairing %lld, %lld into group %d (new)\n", static_cast<long long>(a.doid),
                         static_cast<long long>(b.doid), g);
                } else if (a.group == -1 || b.group == -1) {
                    ChatMateInfo& joining = a.group == -1 ? a : b;
                    const int g = a.group == -1 ? b.group : a.group;
                    temp_[static_cast<size_t>(g)].push_back(static_cast<int>(&joining == &a ? ia : ib));
                    joining.group = g;
                    ZLOG(sLog, 5, u"ccg: Pairing %lld, %lld into group %d (fold)\n", static_cast<long long>(a.doid),
                         static_cast<long long>(b.doid), g);
                } else if (a.group != b.group) {
                    auto& ga = temp_[static_cast<size_t>(a.group)];
                    auto& gb = temp_[static_cast<size_t>(b.group)];
                    // The shorter list moves into the longer one to relabel fewer members; equal
                    // sizes move into b's list. The members' group must change along with the
                    // list, because later pairs in this loop read it.
                    const bool aAbsorbs = ga.size() > gb.size();
                    auto& into = aAbsorbs ? ga : gb;
                    auto& from = aAbsorbs ? gb : ga;
                    const int g = aAbsorbs ? a.group : b.group;
                    for (int member : from) {
                        into.push_back(member);
                        entries_[static_cast<size_t>(member)]->group = g;
                    }
                    from.clear();
                    ZLOG(sLog, 5, u"ccg: Pairing %lld, %lld into group %d (merge)\n", static_cast<long long>(a.doid),
                         static_cast<long long>(b.doid), g);
                }
            }
        }

        // Newcomers that are still moving wait until they slow down.
        for (size_t i = 0; i < n; ++i) {
            ChatMateInfo& e = *entries_[i];
            // Holds back only avatars that had no group on the last step. Existing members may
            // move freely, and avatars attached to the same object as another join at any speed.
            if (e.previousGroup != -1 || e.group == -1 || sharesAttachment(e, n))
                continue;
            if (trackerInfo(e.doid)->speed <= JoinSpeedLimit)
                continue;
            auto& members = temp_[static_cast<size_t>(e.group)];
            // The find cannot fail: an entry's group names the list that contains its index, and
            // the steps above change both together.
            members.erase(std::find(members.begin(), members.end(), static_cast<int>(i)));
            // No group of one is kept, so the member left alone becomes ungrouped too.
            if (members.size() == 1) {
                entries_[static_cast<size_t>(members[0])]->group = -1;
                members.clear();
            }
            e.group = -1;
        }

        for (int t = 0; t < tempCount; ++t) {
            const auto& members = temp_[static_cast<size_t>(t)];
            if (members.empty())
                continue;
            ZLOG(sLog, 5, u"ccg: Temp group %d (size: %d)\n", t, static_cast<int>(members.size()));
            for (int m : members)
                ZLOG(sLog, 5, u"ccg:    %lld\n", static_cast<long long>(entries_[static_cast<size_t>(m)]->doid));
        }

        // Stable ids: a group keeps the id most of its members had.
        ZLOG(sLog, 5, u"ccg: Reassigning chat group id's\n");
        std::vector<bool>& consumed = consumed_;
        consumed.assign(static_cast<size_t>(tempCount), false);
        // Ids choose in ascending order, each taking the remaining list with most of its former
        // members, and at least one. If five members of id 2 split into three and two, the three
        // keep id 2 and the two get a free id below. If two members from id 0 merge with three
        // from id 1, id 0 chooses first and the merged group takes 0.
        for (int g = 0; g < maxAvs_ && tempCount > 0; ++g) {
            int bestTemp = -1, bestFormer = 0;
            for (int t = 0; t < tempCount; ++t) {
                const auto& members = temp_[static_cast<size_t>(t)];
                if (consumed[static_cast<size_t>(t)] || members.empty())
                    continue;
                int former = 0;
                for (int m : members)
                    if (entries_[static_cast<size_t>(m)]->previousGroup == g)
                        ++former;
                if (former > bestFormer) {
                    bestFormer = former;
                    bestTemp = t;
                }
            }
            if (bestTemp < 0)
                continue;
            ZLOG(sLog, 5, u"ccg: Reassigning %d -> %d\n", bestTemp, g);
            assign(bestTemp, g);
            consumed[static_cast<size_t>(bestTemp)] = true;
        }
        int next = 0;
        for (int t = 0; t < tempCount; ++t) {
            if (consumed[static_cast<size_t>(t)] || temp_[static_cast<size_t>(t)].empty())
                continue;
            // Lists without an id get the lowest free slot. next need not go back, because slots
            // are only ever taken during this pass.
            while (next < maxAvs_ && finalFrom_[static_cast<size_t>(next)] != -1)
                ++next;
            if (next >= maxAvs_)
                break;
            assign(t, next);
            consumed[static_cast<size_t>(t)] = true;
        }

        // Must come before updateGeometry(): a joining avatar sets the slot's countdown here, and
        // the geometry pass reads it to rebuild the ring.
        notifyChanges(n);
        updateGeometry();
    }
    bool sharesAttachment(const ChatMateInfo& e, size_t n)
    {
        if (e.attached.pointer == nullptr)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (entries_[i].get() != &e && entries_[i]->attached.pointer == e.attached.pointer)
                return true;
        return false;
    }
    void assign(int tempGroup, int finalId)
    {
        const auto& members = temp_[static_cast<size_t>(tempGroup)];
        GroupSlot& slot = slots_[static_cast<size_t>(finalId)];
        for (size_t i = 0; i < members.size(); ++i) {
            ChatMateInfo& e = *entries_[static_cast<size_t>(members[i])];
            // Replaces the temporary index with the final id. The matching of later ids is not
            // disturbed, as it counts by previousGroup.
            e.group = finalId;
            slot.members[i] = e.doid;
        }
        slot.count = static_cast<int>(members.size());
        finalFrom_[static_cast<size_t>(finalId)] = tempGroup;
        tempToFinal_[static_cast<size_t>(tempGroup)] = finalId;
    }
    void notifyChanges(size_t n)
    {
        (void)n;
        ChatMateInfo* pilot = find(pilot_);
        const int pilotBefore = pilot != nullptr ? pilot->previousGroup : -1;
        const int pilotNow = pilot != nullptr ? pilot->group : -1;
        std::vector<u64>& reported = reported_;
        reported.clear();
        for (auto& e : entries_) {
            const int p = e->previousGroup, g = e->group;
            // Passes over avatars whose own group is unchanged and whose standing towards the
            // pilot is too. When the pilot joins group 1, members who were already in group 1 are
            // reported although their id stayed the same.
            if (g == p && (p == pilotBefore) == (g == pilotNow))
                continue;
            if (p == -1 && g != -1) {
                GroupSlot& slot = slots_[static_cast<size_t>(g)];
                slot.movedCountdown = MovedSteps;
                for (int i = 0; i < slot.count; ++i) {
                    ChatMateInfo* other = find(slot.members[static_cast<size_t>(i)]);
                    // The first newcomer is held for 120 steps; somebody who joins during that
                    // time does not replace it.
                    if (other != nullptr && other != e.get() && other->newcomerCountdown <= 0) {
                        other->newcomer = e->doid;
                        other->newcomerCountdown = NewcomerSteps;
                    }
                }
            }
            reported.push_back(e->doid);
        }
        // The calls are made from a separate list of doids, not from inside the loop over
        // entries_, and each is looked up again in case its entry has gone meanwhile.
        for (u64 doid : reported) {
            ChatMateInfo* e = find(doid);
            if (e == nullptr)
                continue;
            const int g = e->group;
            // The test against -1 keeps an ungrouped avatar from passing as a mate of an ungrouped
            // pilot.
            tellListeners(doid, g != -1, g != -1 && g == pilotNow);
        }
    }
    void tellListeners(u64 doid, bool inAnyGroup, bool inPilotGroup)
    {
        for (WatchedPointer& slot : listeners_) {
            auto* listener = static_cast<PixAccChatGroupStatusListener*>(const_cast<void*>(slot.pointer));
            if (listener != nullptr)
                FidGuardedCall(listener, [&] { listener->notifyChatGroupStatusChange(doid, inAnyGroup, inPilotGroup); });
        }
    }
    void updateGeometry()
    {
        for (GroupSlot& slot : slots_) {
            if (slot.count == 0) {
                // The next group to use this slot then builds a fresh ring instead of blending
                // from the old one.
                slot.ringMade = false;
                continue;
            }
            Triple centroid(0, 0, 0);
            for (int i = 0; i < slot.count; ++i)
                centroid.add(trackerInfo(slot.members[static_cast<size_t>(i)])->pos);
            centroid.setToScaled(centroid, 1.0 / slot.count);
            const AccAvatarInfo* first = trackerInfo(slot.members[0]);
            const Triple up = first->valid ? first->ori.up() : Triple(0, 1, 0);
            // The limit is squared, so the centre jumps when it is more than about 3.16 away.
            // Nearer than that it follows sideways at once but takes only 0.5 percent of the
            // height difference per step: a centroid 1 higher lifts it by 0.005, so a jumping
            // member hardly shakes the ring.
            if (Triple::distanceSquared(slot.centre, centroid) > 10.0) {
                slot.centre = centroid;
            } else {
                Triple d;
                d.setToDifference(centroid, slot.centre);
                const double vertical = Triple::dotProduct(d, up);
                Triple horizontal = d;
                horizontal.subtractScaled(up, vertical);
                slot.centre.add(horizontal);
                slot.centre.addScaled(up, 0.005 * vertical);
            }
            double farthest = 0.0;
            bool moving = false;
            for (int i = 0; i < slot.count; ++i) {
                const AccAvatarInfo* m = trackerInfo(slot.members[static_cast<size_t>(i)]);
                farthest = std::max(farthest, Triple::distance(m->pos, slot.centre));
                const Triple mup = m->valid ? m->ori.up() : Triple(0, 1, 0);
                Triple hv = m->vel;
                // Movement along the avatar's own up direction is taken out, so hopping on the
                // spot does not count as moving.
                hv.subtractScaled(mup, Triple::dotProduct(m->vel, mup));
                if (hv.lengthSquared() > 0.001)
                    moving = true;
            }
            // The margin matches the 1.5 by which ticks stand outside the members.
            slot.radius = farthest + 1.5;
            // After the last moving step the ring is rebuilt nine more times. Each rebuild keeps
            // 0.6 of the remaining lag, and 0.6 to the ninth is about 0.01, so it has practically
            // settled when rebuilding stops.
            if (moving)
                slot.movedCountdown = MovedSteps;
            else if (slot.movedCountdown > 0)
                --slot.movedCountdown;
            if (slot.movedCountdown > 0 || !slot.ringMade)
                buildRing(slot, first);
        }
    }
    // Each tick stands 1.5 outside the member nearest its direction, below the centre's level.
    void buildRing(GroupSlot& slot, const AccAvatarInfo* first)
    {
        const FastOri ori = first->valid ? first->ori : FastOri::identity();
        const Triple right = ori.right(), up = ori.up(), back = ori.back();
        for (int k = 0; k < AccGroupRingTicks; ++k) {
            // Each tick is 0.04 of a full turn, or 14.4 degrees, from the one before, measured in
            // the plane of the first member's right and back axes.
            const double angle = k * 0.04 * 6.283;
            Triple direction;
            direction.setToScaled(right, MathCos(angle));
            direction.addScaled(back, MathSin(angle));
            direction.normalize();
            const AccAvatarInfo* nearest = nullptr;
            // Nearest means smallest angle seen from the centre, not smallest distance. The
            // starting 1.5 remains when no member is away from the centre, which puts the ticks on
            // a plain circle of radius 3.
            double best = -10000.0, d = 1.5;
            for (int i = 0; i < slot.count; ++i) {
                const AccAvatarInfo* m = trackerInfo(slot.members[static_cast<size_t>(i)]);
                Triple towards;
                towards.setToDifference(m->pos, slot.centre);
                const double length = towards.length();
                if (length <= 1e-9)
                    continue;
                const double cosine = Triple::dotProduct(towards, direction) / length;
                if (cosine > best) {
                    best = cosine;
                    nearest = m;
                    d = length;
                }
            }
            // A first point is set 1.5 beyond the member's distance and then drawn in to 1.5 from
            // the member itself. For a member at (2, 0) and a tick direction of (0, 1), the first
            // point (0, 3.5) becomes about (1.26, 1.30), so the ring hugs the group's outline.
            Triple tick = slot.centre;
            tick.addScaled(direction, d + 1.5);
            if (nearest != nullptr) {
                Triple out;
                out.setToDifference(tick, nearest->pos);
                out.normalize();
                tick = nearest->pos;
                tick.addScaled(out, 1.5);
            }
            Triple upper;
            upper.setToDifference(tick, slot.centre);
            upper.subtractScaled(up, 0.75);
            Triple& oldUpper = slot.ring[static_cast<size_t>(2 * k)];
            // Four tenths of the new place and six of the old smooth the motion: from 1.0 towards
            // 2.0 the tick goes to 1.4. A jump of 10 or more is taken at once, as is the first
            // build, which has nothing to blend with.
            if (slot.ringMade && Triple::distanceSquared(oldUpper, upper) < 100.0) {
                upper.scale(0.4);
                upper.addScaled(oldUpper, 0.6);
            }
            oldUpper = upper;
            Triple lower = upper;
            // The lower end is derived from the smoothed upper end, so a tick keeps its length of
            // 0.1 while it moves.
            lower.subtractScaled(up, 0.1);
            slot.ring[static_cast<size_t>(2 * k + 1)] = lower;
        }
        slot.ringMade = true;
        // The render copy is now stale; uploadRing() refills it when the ring is next drawn.
        slot.ringUploaded = false;
    }
    // Pairs (2k + 1, 2k) for every tick, then (1, 0): a line list shared by every ring.
    void makeIndexes()
    {
        PixRenVbufFactory* factory = settings_.vertexBufferFactory;
        if (factory == nullptr)
            return;
        indexes_ = factory->newIbuf(AccGroupRingIndexes, __FILE__, __LINE__);
        indexes_->setPrimitiveType(RenPrimitiveLines);
        RenVertexIndex* out = indexes_->beginUpdate();
        for (int k = 0; k < AccGroupRingTicks; ++k) {
            out[2 * k] = static_cast<RenVertexIndex>(2 * k + 1);
            out[2 * k + 1] = static_cast<RenVertexIndex>(2 * k);
        }
        // This pair goes beyond the ticks, so the buffer needs room for twice the ticks plus two
        // indexes.
        out[2 * AccGroupRingTicks] = 1;
        out[2 * AccGroupRingTicks + 1] = 0;
        indexes_->setNumIndexes(AccGroupRingIndexes);
        indexes_->endUpdate();
    }
    // False when the slot's render objects cannot be made.
    bool uploadRing(GroupSlot& slot)
    {
        // Needs indexes_ to exist, which draw() checks beforehand. The slot's objects are made
        // once and kept until releaseRenderObjects().
        if (slot.bundle == nullptr) {
            PixRenVbufFactory* factory = settings_.vertexBufferFactory;
            if (factory == nullptr)
                return false;
            slot.vertices = factory->newVbuf(AccGroupRingVertices, RenVertexPosition, __FILE__, __LINE__);
            slot.bundle = factory->newBbuf();
            slot.bundle->addVbuf(slot.vertices->asVbuf());
            slot.bundle->addIbuf(indexes_->asIbuf());
            slot.ringUploaded = false;
        }
        // A ring at rest is not rebuilt, so its buffer is filled once and reused from frame to
        // frame.
        if (!slot.ringUploaded) {
            auto* out = static_cast<RingVertex*>(slot.vertices->beginUpdate());
            for (int v = 0; v < AccGroupRingVertices; ++v) {
                const Triple& p = slot.ring[static_cast<size_t>(v)];
                out[v] = RingVertex{static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
            }
            slot.vertices->setNumVertices(AccGroupRingVertices);
            slot.vertices->endUpdate();
            slot.ringUploaded = true;
        }
        return true;
    }
    // May be called repeatedly, since released pointers are set to null. The bundle goes before
    // the vertex and index buffers that were added to it.
    void releaseRenderObjects()
    {
        for (GroupSlot& slot : slots_) {
            if (slot.bundle != nullptr)
                slot.bundle->release();
            if (slot.vertices != nullptr)
                slot.vertices->release();
            slot.bundle = nullptr;
            slot.vertices = nullptr;
            slot.ringUploaded = false;
        }
        if (indexes_ != nullptr)
            indexes_->release();
        indexes_ = nullptr;
    }
    void updateActivity()
    {
        if (activityCountdown_ > 0) {
            --activityCountdown_;
            return;
        }
        activityCountdown_ = ActivityPeriod;
        for (auto& e : entries_) {
            // A running average: 0.3 of the newly gathered amount, scaled by 56.25, plus 0.7 of
            // the old level. An amount of 1 after silence gives 16.875, and a following quiet
            // period lowers that to about 11.8.
            e->activity = static_cast<float>(e->accumulator * 56.25 * 0.3 + e->activity * 0.7);
            e->accumulator = 0.0f;
        }
    }

    PixEnvironment* environment_ = nullptr;
    PixAccAvatarTracker* tracker_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    void* groups_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    RenderSettingsBlock settings_;
    PixRenUpdatableIbuf* indexes_ = nullptr;
    PixAccChatBalloons* balloons_ = nullptr;
    PixSoundManager3* sound_ = nullptr;
    PixSoundSampleSource* selectSound_ = nullptr;
    u64 pilot_ = 0;
    int maxAvs_ = 0;
    int activityCountdown_ = ActivityPeriod;
    // Owns the avatars; index_ only points into it, so an entry must leave both together.
    std::vector<std::unique_ptr<ChatMateInfo>> entries_;
    std::unordered_map<u64, ChatMateInfo*> index_;
    std::vector<GroupSlot> slots_;
    // Holds positions in entries_, not doids, so its contents are good only within one regroup():
    // removing an avatar shifts the positions behind it.
    std::vector<std::vector<int>> temp_;
    std::vector<int> tempToFinal_;
    std::vector<Triple> positions_;
    // For each slot, the temporary list it was given this step, or -1 while the slot is free.
    std::vector<int> finalFrom_;
    std::vector<bool> consumed_;
    std::vector<u64> reported_;
    std::array<WatchedPointer, MaxListeners> listeners_;
};

} // namespace

PoxAccChatMateManager1* NewAccChatMateManager1()
{
    return ZAMTA_NEW(AccChatMateManager1)();
}
