// Chat props: experiences that seat conversing avatars around themselves, in a layout of places
// for the number present, with a height offset per place; their conversation state, areas and
// flag.
#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceGeometry.h"
#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropValue.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HostApi/PiWobAvatar.h"

#include "LogApi/Log.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/WobClock.h"
#include "UnicodeApi/StdlibU.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Experience");

// The floor is looked for no farther than this, and the same value stands in when there is no
// world to probe.
constexpr double FloorProbeMaximum = 5.0;

// Height offsets travel in 127 steps of 6/127 between -3 and 3.
double QuantisedHeight(double offset)
{
    const double clamped = std::clamp(offset, -3.0, 3.0);
    // The sum is never negative after clamping, so adding a half and truncating rounds to the
    // nearest code, 0 to 127. An offset of 1.0 gives 85.17, code 85, and comes back as about
    // 1.016; 0 gives code 64 and comes back as about 0.024.
    const double code = std::trunc((clamped + 3.0) * 127.0 / 6.0 + 0.5);
    return code * 6.0 / 127.0 - 3.0;
}

}  // namespace

// The node for one place in the layout for that many members: count 3, place 1 is "slot3p01".
// There is no layout below two, so a lone member uses the two-member one.
s32 ExperienceFramework1::layoutNode(int count, int place)
{
    WChar name[32];
    SnprintfU(name, 32, u"slot%dp%02d", std::max(count, 2), place);
    return modelNodeIndex(name);
}

// Takes a node's pose from the model to the world through rootPosition_ and rootOrientation_.
// placeBetween() relies on this: it sets those two to a trial pose and asks again. On false
// neither output is written; orientation may be null.
bool ExperienceFramework1::nodeWorld(s32 node, Triple* position, FastOri* orientation)
{
    Triple p;
    FastOri o;
    if (!modelNodePose(node, &p, &o))
        return false;
    *position = TripleSum(ExperienceRotated(p, rootOrientation_), rootPosition_);
    if (orientation) {
        *orientation = rootOrientation_;
        // The node's own turn goes in ahead of the root's, so the result is the node's orientation
        // in the world.
        orientation->preApply(o);
    }
    return true;
}

// How far an occupant has to be raised or lowered so that it stands at its height over the real
// floor beneath its node. Returns 0 when the layout has no such node.
double ExperienceFramework1::placeHeightOffset(int count, int place, u64 occupant)
{
    const s32 node = layoutNode(count, place);
    Triple model;
    FastOri o;
    if (!modelNodePose(node, &model, &o))
        return 0.0;
    // Starts from the node's height in the model, which stands for an empty place; a known
    // occupant's own height replaces it.
    double height = model.y();
    if (occupant != 0 && services_.riders)
        services_.riders->participantHeight(occupant, &height);
    Triple world;
    nodeWorld(node, &world, nullptr);
    Triple up(0, 1, 0);
    if (services_.compass)
        services_.compass->upAt(&up, world, now());
    const double above = services_.presences
                             ? RovivSignedDistanceAlong(services_.presences, nullptr, world, up, FloorProbeMaximum)
                             : FloorProbeMaximum;
    // A height of 1.0 at a node 1.5 above the floor gives -0.5, which is carried as about -0.496.
    return QuantisedHeight(height - above);
}

// The reverse of modelToSlot: which place the slot holds now, or -1 when it is not in the
// conversation.
int ExperienceFramework1::placeOfSlot(int slot) const
{
    const ExperienceSlotMap& map = warehouse_.slotMap;
    for (u32 j = 0; j < map.inUse; ++j)
        if (static_cast<int>(map.modelToSlot[j]) == slot)
            return static_cast<int>(j);
    return -1;
}

// Updates the order of places after a slot was filled (who set) or emptied (who 0), and works out
// every height again. The new map is built aside and stored whole once it is complete.
void ExperienceFramework1::remapSlot(int slot, u64 who, u64 step)
{
    ExperienceSlotMap map = warehouse_.slotMap;
    std::vector<u32> order(map.modelToSlot.begin(), map.modelToSlot.begin() + map.inUse);
    const auto had = std::find(order.begin(), order.end(), static_cast<u32>(slot));
    // True only if the slot really held a place and is now empty; it decides below whether the
    // last member is sent off.
    const bool left = had != order.end() && who == 0;
    // Taken out even when the slot is being filled, so that it can never hold two places.
    if (had != order.end())
        order.erase(had);
    if (who != 0) {
        // Counts the newcomer, so distances are measured in the layout that will hold after the
        // join.
        const int count = static_cast<int>(order.size()) + 1;
        // The end of the order is the choice when positions are ignored, the newcomer's position
        // is unknown or no node is found.
        int chosen = count - 1;
        Triple joiner;
        if (!gaze_.slotMappingIgnoresPos && services_.riders && services_.riders->participantPosition(who, &joiner)) {
            // A squared distance: a place 1000 units away or farther is not considered.
            double best = 1000000.0;
            int nearest = -1;
            for (int j = 0; j < count; ++j) {
                Triple place;
                if (!nodeWorld(layoutNode(count, j), &place, nullptr))
                    continue;
                const double d = Triple::distanceSquared(place, joiner);
                if (d < best) {
                    best = d;
                    nearest = j;
                }
            }
            if (nearest >= 0)
                chosen = nearest;
        }
        // Those from the chosen place on move up by one: with A and B seated and place 1 nearest,
        // the order becomes A, newcomer, B.
        order.insert(order.begin() + chosen, static_cast<u32>(slot));
    }
    ExperienceSlotMap next;
    // The step never goes back, even when this change carries an older one.
    next.step = std::max(map.step, step);
    next.inUse = static_cast<u32>(order.size());
    // All places are measured again, not just the changed one, because another count means another
    // set of nodes.
    for (u32 j = 0; j < next.inUse; ++j) {
        next.modelToSlot[j] = order[j];
        const int s = static_cast<int>(order[j]);
        // For the slot being changed the argument is used, so the result does not depend on
        // whether the warehouse already holds the new occupant.
        next.heightOffset[j] = placeHeightOffset(static_cast<int>(next.inUse), static_cast<int>(j),
                                                 s == slot ? who : warehouse_.slot[s].who);
    }
    warehouse_.slotMap = next;
    warehouse_.mark(ExperienceCodeSlotMap, true);
    // Nobody converses alone: when two become one, the slot that remains is emptied as well, just
    // after the interface lead time. A first member joining does not come here, as left is false.
    if (left && next.inUse == 1) {
        const s32 latency = services_.clock ? services_.clock->uiLead : 0;
        setWarehouseSlot(static_cast<int>(next.modelToSlot[0]), 0, static_cast<u64>(now() + latency + 1));
    }
}

// Measures the floor again under an unchanged order; members, places and step stay as they are.
void ExperienceFramework1::recomputeSlotMapHeights()
{
    ExperienceSlotMap& map = warehouse_.slotMap;
    for (u32 j = 0; j < map.inUse; ++j) {
        const int s = static_cast<int>(map.modelToSlot[j]);
        // A slot number outside the table is measured as an empty place, so the table is not read
        // past its end.
        map.heightOffset[j] = placeHeightOffset(static_cast<int>(map.inUse), static_cast<int>(j),
                                                s < ExperienceMaxSlots ? warehouse_.slot[s].who : 0);
    }
    warehouse_.mark(ExperienceCodeSlotMap, true);
}

// Gives the state as a number and, as a side effect, keeps fullSince_. 0 is not running, 1 and 2
// nobody there (client, server), 3 partly filled, 4 full with someone still joining, 5 full, 6
// only joiners so far. States 3 to 5 are what the other methods treat as a conversation.
int ExperienceFramework1::conversationState()
{
    if (!enabled_ || !model_ || runMode() != RunModeOperating) {
        fullSince_ = 0.0;
        return 0;
    }
    int taken = 0;
    int joining = 0;
    for (int i = 0; i < numSlots_; ++i) {
        const bool occupied = slots_[i]->occupant() != 0;
        const bool rider = slots_[i]->riderDoid() != 0;
        // A slot with both an occupant and a rider counts once.
        if (occupied || rider)
            ++taken;
        // A rider not yet the occupant is still on the way in. With 4 slots, two such riders alone
        // give 6; one of them together with one occupant gives 3.
        if (rider && !occupied)
            ++joining;
    }
    int state;
    if (taken == 0)
        state = isServer() ? 2 : 1;
    else if (taken < numSlots_)
        state = joining == taken ? 6 : 3;
    else
        state = joining > 0 ? 4 : 5;
    if (state == 5) {
        // Set on entering state 5 and kept while it lasts, so it holds the start of the full
        // period; 0 means not full.
        if (fullSince_ == 0.0)
            fullSince_ = platformTime();
    } else {
        fullSince_ = 0.0;
    }
    return state;
}

// A sphere round the world positions of the model's nodes: the middle of their box and half its
// diagonal, plus 0.01. Nodes spanning 3 by 4 by 0 give a diagonal of 5 and a radius of 2.51. It
// measures nodes, not the visible surface.
void ExperienceFramework1::propBounds(Triple* centre, double* radius)
{
    const s32 count = model_ ? model_->nodeCount() : 0;
    bool any = false;
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    for (s32 n = 0; n < count; ++n) {
        Triple p;
        if (!nodeWorld(n, &p, nullptr))
            continue;
        const double v[3] = {p.x(), p.y(), p.z()};
        for (int k = 0; k < 3; ++k) {
            // The first node sets both limits. Starting from the zeros would pull the world's
            // origin into the box.
            lo[k] = any ? std::min(lo[k], v[k]) : v[k];
            hi[k] = any ? std::max(hi[k], v[k]) : v[k];
        }
        any = true;
    }
    // With no node to go by, a tiny sphere at the root keeps the radius above zero.
    if (!any) {
        *centre = rootPosition_;
        *radius = 0.01;
        return;
    }
    *centre = Triple((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    *radius = Triple::distance(Triple(lo[0], lo[1], lo[2]), Triple(hi[0], hi[1], hi[2])) / 2 + 0.01;
}

// An area is drawn in the model as two nodes, one at the centre and one on the rim. True needs
// both; with the centre alone the centre is written and the radius is 0, and with no centre node
// the centre is left as it was.
bool ExperienceFramework1::areaOf(const WChar* centreNode, const WChar* radiusNode, Triple* centre, double* radius)
{
    const s32 c = modelNodeIndex(centreNode);
    if (c < 0 || !nodeWorld(c, centre, nullptr)) {
        *radius = 0.0;
        return false;
    }
    Triple edge;
    const s32 r = modelNodeIndex(radiusNode);
    *radius = r >= 0 && nodeWorld(r, &edge, nullptr) ? Triple::distance(*centre, edge) : 0.0;
    return r >= 0;
}

int ExperienceFramework1::conversationCentre(Triple* centre, double* radius)
{
    // Answers 0 when the outputs hold the prop's sphere and 1 when no conversation is going on, in
    // which case they are not written.
    const int state = conversationState();
    if (state < 3 || state > 5)
        return 1;
    propBounds(centre, radius);
    return 0;
}

int ExperienceFramework1::noPropArea(Triple* centre, double* radius)
{
    const int state = conversationState();
    if (state < 3 || state > 5)
        return 1;
    // The answer of areaOf() is not passed on, so a radius of 0 is how a caller can tell that no
    // full area was found.
    areaOf(u"NOPROPCENTER", u"NOPROPRADIUS", centre, radius);
    return 0;
}

bool ExperienceFramework1::isPositionBlocked(const Triple& position, double margin)
{
    const int state = conversationState();
    if (state < 3 || state > 5)
        return false;
    Triple centre;
    double radius = 0.0;
    areaOf(u"NOSTANDCENTER", u"NOSTANDRADIUS", &centre, &radius);
    // A model without a usable no-stand area blocks its whole sphere instead.
    if (radius <= 1e-12)
        propBounds(&centre, &radius);
    // Radius 1.5 and margin 0.3 block anything nearer than 1.8; exactly on the edge is free.
    return Triple::distance(position, centre) < radius + margin;
}

bool ExperienceFramework1::conversationFlagPose(Triple* position, double* heading)
{
    if (!model_ || !services_.scripts || !scriptLoaded_)
        return false;
    // The values used when the script does not name its own; each of the three globals replaces
    // its default independently.
    std::u16string node = u"slot2p00";
    double offset[4] = {0, -1, -2, 0};
    double values[4];
    // Exactly three numbers are accepted, and anything else leaves the default offset whole.
    if (services_.scripts->numberGlobal("ConversationFlagNodeOffset", values, 4) == 3)
        std::copy(values, values + 3, offset);
    *heading = FlagHeadingDefault;
    if (services_.scripts->numberGlobal("ConversationFlagHeading", values, 1) == 1)
        *heading = values[0];
    WChar name[64];
    if (services_.scripts->textGlobal("ConversationFlagNodeName", name, 64))
        node = name;
    // A node that cannot be found leaves the root as the starting point. The offset is turned with
    // the root, not with the node.
    Triple base = rootPosition_;
    nodeWorld(modelNodeIndex(node.c_str()), &base, nullptr);
    *position = TripleSum(base, ExperienceRotated(Triple(offset[0], offset[1], offset[2]), rootOrientation_));
    return true;
}

// The nearest contact of the prop's sphere that is no floor (its normal less than 60 degrees from
// up) and lies within the prop's radius.
bool ExperienceFramework1::nearestSideContact(const Triple& centre, double radius, const Triple& up,
                                              RovivContactSlot* out)
{
    if (!services_.presences)
        return false;
    RovivColliderBuffer<PlaceMaxColliders> gathered;
    // Gathered slightly wider than the sphere; the loop below still demands a contact within the
    // radius itself.
    RovivGatherColliders(services_.presences, doid_, PlaceCollisionClass, centre, radius + 0.01, &gathered.lists);
    auto* state = new RovivBallContactState{};
    state->step = now();
    state->doid = doid_;
    state->positionBefore = centre;
    state->contactRadius = radius;
    state->hitRadius = radius;
    state->up = up;
    RovivCollectContacts(state, gathered.colliders, gathered.lists.colliderCount);
    const RovivContactSlot* nearest = nullptr;
    for (const RovivContactSlot& c : state->slots) {
        // Both vectors are of unit length, so 0.5 is the cosine of 60 degrees.
        if (c.kind == RovivContactFree || Triple::dotProduct(c.normal, up) >= 0.5 || c.distance >= radius)
            continue;
        if (!nearest || c.distance < nearest->distance)
            nearest = &c;
    }
    // Copied out before the delete, since nearest points into the state.
    if (nearest)
        *out = *nearest;
    delete state;
    return nearest != nullptr;
}

// Looks for a pose in which the first avatar stands at place 0 of the two-member layout, then
// shifts or turns the prop until it fits. Returns 0 with the pose written, 1 when the model has no
// no-prop area, 3 when nothing fits, or the checker's own refusal. The prop does not move: its
// root is borrowed for the trials and put back.
int ExperienceFramework1::placeBetween(u64 a, u64 b, PixExperiencePlacementChecker* checker, Triple* position,
                                       FastOri* orientation)
{
    (void)b;  // the placement depends on the first avatar's pose alone
    Triple avatarPosition;
    FastOri avatarOrientation;
    Triple nodePosition;
    FastOri nodeOrientation;
    if (!services_.riders || !services_.riders->avatarPose(a, &avatarPosition, &avatarOrientation) ||
        !modelNodePose(layoutNode(2, 0), &nodePosition, &nodeOrientation))
        return 3;
    // The two-member node takes the avatar's pose.
    FastOri inverse;
    FastOri::invert(nodeOrientation, &inverse);
    // Undoing the node's turn before the avatar's gives the root orientation that makes the node
    // face as the avatar does.
    FastOri candidateOrientation = ExperiencePreApplied(avatarOrientation, inverse);
    // Subtracting the turned node position puts the node on the avatar. Unturned, an avatar at (5,
    // 0, 0) and a node at (0, 0, 1) give a root at (5, 0, -1).
    Triple candidate = TripleDifference(avatarPosition, ExperienceRotated(nodePosition, candidateOrientation));
    Triple up(0, 1, 0);
    if (services_.compass)
        services_.compass->upAt(&up, candidate, now());
    // Drops the point onto the surface under it, probing from one up vector above. A surface too
    // far from the point counts as none, and the point is then left as it was.
    auto ground = [&](Triple* at) {
        Triple surface;
        if (!services_.presences ||
            !RovivFindSurfacePointAlong(services_.presences, nullptr, TripleSum(*at, up), up, PlaceGroundProbe, &surface) ||
            Triple::distance(surface, *at) > PlaceGroundReach)
            return false;
        *at = surface;
        return true;
    };
    if (!ground(&candidate))
        return 3;
    // The first grounded spot is remembered so that the way from it to the final one can be
    // checked.
    const Triple first = candidate;
    // propBounds(), areaOf() and placeHeightOffset() all measure from these members. Inside the
    // loop every way out is a break, so the restoring lines below are always reached; a return
    // there would leave the prop at a trial pose.
    const Triple savedPosition = rootPosition_;
    const FastOri savedOrientation = rootOrientation_;
    int answer = 3;
    // Every correction starts a new pass with all the tests again, as the new spot may meet
    // another obstacle. When the passes run out the answer is still 3.
    for (int pass = 0; pass < PlacePasses; ++pass) {
        rootPosition_ = candidate;
        rootOrientation_ = candidateOrientation;
        // Something standing in the prop's way (not the floor) pushes it aside, level with the
        // ground, just clear of it.
        Triple propCentre;
        double propRadius = 0.0;
        propBounds(&propCentre, &propRadius);
        RovivContactSlot obstacle;
        if (nearestSideContact(propCentre, propRadius, up, &obstacle)) {
            Triple push = obstacle.normal;
            // Removes the upward part of the normal, leaving a level push: (0.8, -0.6, 0) becomes
            // (0.8, 0, 0).
            push.subtractScaled(up, Triple::dotProduct(push, up));
            const double length = push.length();
            // An obstacle straight above or below gives no direction to move in, so the search
            // ends.
            if (length < 1e-6)
                break;
            // The overlap plus a clearance; dividing by the length makes up for what levelling
            // took off. Radius 1 and a contact at 0.7 move the prop by 0.3 and the clearance.
            candidate.addScaled(push, (propRadius - obstacle.distance + PlacePushClearance) / length);
            if (!ground(&candidate))
                break;
            continue;
        }
        Triple centre;
        double radius = 0.0;
        // No pass could change this, as the nodes are missing from the model itself.
        if (!areaOf(u"NOPROPCENTER", u"NOPROPRADIUS", &centre, &radius)) {
            answer = 1;
            break;
        }
        Triple correction(0, 0, 0);
        // Without a checker any area is accepted. Verdict 3 comes with a correction to try next;
        // other refusals are returned as they are.
        const int verdict = checker ? checker->checkArea(centre, radius, &correction) : 0;
        if (verdict == 3) {
            candidate = TripleSum(candidate, correction);
            continue;
        }
        if (verdict != 0) {
            answer = verdict;
            break;
        }
        // The way is tested one up vector above the ground, clear of the floor, so that a push
        // cannot carry the prop through a wall.
        const Triple from = TripleSum(first, up);
        const Triple to = TripleSum(candidate, up);
        const double length = Triple::distance(from, to);
        // An unmoved prop has no path to test, and a zero length could not be divided by.
        if (length > 1e-9) {
            RovivHitRecord hit;
            bool found = false;
            RovivRayCast(services_.presences, nullptr, from, TripleScaled(TripleDifference(to, from), 1.0 / length), &hit,
                         &found, 0.0, 0.0, length, 0.0);
            if (found)
                break;
        }
        double lowest = 0.0;
        double highest = 0.0;
        for (int j = 0; j < numSlots_; ++j) {
            // Measured with every slot taken and no occupants, so only the unevenness of the
            // ground under the places counts.
            const double h = placeHeightOffset(numSlots_, j, 0);
            lowest = j == 0 ? h : std::min(lowest, h);
            highest = j == 0 ? h : std::max(highest, h);
        }
        // Offsets from -0.2 to 0.7 spread over 0.9 and pass; from -0.2 to 0.9 they spread over
        // 1.1, and the prop is turned by a quarter on the spot for the next pass.
        if (highest - lowest <= 1.0) {
            answer = 0;
            break;
        }
        FastOri quarter = FastOri::identity();
        quarter.setAxisAngle(up, 90.0);
        candidateOrientation = ExperiencePreApplied(quarter, candidateOrientation);
    }
    if (answer == 0) {
        *position = candidate;
        *orientation = candidateOrientation;
    }
    rootPosition_ = savedPosition;
    rootOrientation_ = savedOrientation;
    return answer;
}

// Only asks: the seat is given when the event is handled.
void ExperienceFramework1::requestJoinAutoChatGroup(u64 avatar, u32 delay)
{
    ExperienceFrameworkDeve e{};
    e.code = ExperienceFrameworkDeveCodeJoinAutoChatGroup;
    e.joinAutoChatGroup.who = avatar;
    // Six bits travel, so 63 is the longest delay; 70 would arrive as 6.
    e.joinAutoChatGroup.delay = delay & 0x3F;
    sendEvent(e);
}

void ExperienceFramework1::requestLeaveAutoChatGroup(u64 avatar)
{
    const ExperienceSlotMap& map = warehouse_.slotMap;
    for (u32 j = 0; j < map.inUse; ++j) {
        const int s = static_cast<int>(map.modelToSlot[j]);
        // The range is tested before the slot is touched. An avatar found in no place sends
        // nothing.
        if (s < numSlots_ && slots_[s]->occupant() == avatar) {
            ExperienceFrameworkDeve e{};
            e.code = ExperienceFrameworkDeveCodeLeave;
            e.leave.slot = s;
            e.leave.step = 0;
            sendEvent(e);
            return;
        }
    }
}

u32 ExperienceFramework1::modelIndexFromSlotId(u32 slot)
{
    if (!isAutoChatGroup_)
        return slot;
    // A slot without a place turns -1 into the largest u32, the same mark slotIdFromModelIndex()
    // uses for an unused place.
    return static_cast<u32>(placeOfSlot(static_cast<int>(slot)));
}

u32 ExperienceFramework1::modelIndexesInUse()
{
    return isAutoChatGroup_ ? warehouse_.slotMap.inUse : static_cast<u32>(numSlots_);
}

u32 ExperienceFramework1::slotIdFromModelIndex(u32 index)
{
    // Outside an auto chat group places and slots carry the same numbers.
    if (!isAutoChatGroup_)
        return index;
    if (index >= warehouse_.slotMap.inUse)
        return static_cast<u32>(-1);
    return warehouse_.slotMap.modelToSlot[index];
}

// --- The prop's presence and the owner's placement ----------------------------------------------

void* ExperienceFramework1::PropPresence::presenceQueryInterface(const StringId& name, s32 index)
{
    return owner_->queryPartInterface(name, index);
}

// The time asked for is ignored and the present bounds are given, with the radius widened by
// PresenceRadiusExtra.
int ExperienceFramework1::PropPresence::presencePositionAt(u64, Triple* position, double* radius)
{
    owner_->propBounds(position, radius);
    *radius += PresenceRadiusExtra;
    return 0;
}

int ExperienceFramework1::PropPresence::presenceOrientationAt(u64, FastOri* orientation)
{
    *orientation = owner_->rootOrientation_;
    return 0;
}

Triple ExperienceFramework1::PropPresence::presencePosition()
{
    Triple centre;
    double radius = 0.0;
    owner_->propBounds(&centre, &radius);
    return centre;
}

// --- The prop's "Join" interaction -----------------------------------------------------------

u64 ExperienceFramework1::JoinFace::avatarDoid(PiWobAvatar* avatar)
{
    // The avatar's code runs behind a guarded call; 0 stands for no avatar or no answer, and
    // callers turn it away.
    u64 doid = 0;
    if (avatar)
        FidGuardedCall(avatar, [&] { doid = avatar->doid(); });
    return doid;
}

// A join is on offer when the experience is running, the avatar has a rider and at least one slot
// would accept it.
bool ExperienceFramework1::JoinFace::available(PiWobAvatar* avatar)
{
    const u64 doid = avatarDoid(avatar);
    if (doid == 0 || owner_->runMode() != RunModeOperating || !owner_->services_.riders)
        return false;
    PiWobRider* rider = owner_->services_.riders->riderOf(doid);
    if (!rider)
        return false;
    for (int i = 0; i < owner_->numSlots_; ++i)
        if (owner_->slots_[i] && owner_->slots_[i]->acceptsRider(0, rider))
            return true;
    return false;
}

int ExperienceFramework1::JoinFace::numInteractions(PiWobAvatar* avatar)
{
    (void)avatar;
    // The join is always counted; interaction() reports through shown whether it can be used now.
    return 1;
}

StringId ExperienceFramework1::JoinFace::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = false;
    if (index != 0)
        return StringId();
    *shown = available(avatar);
    return GuiConstantsCommonWordJoin.stringId();
}

bool ExperienceFramework1::JoinFace::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    const u64 doid = avatarDoid(avatar);
    if (index != 0 || doid == 0)
        return false;
    // Availability is not asked again here. True means the request was sent, not that a seat was
    // found.
    owner_->requestJoinAutoChatGroup(doid, 0);
    return true;
}

bool ExperienceFramework1::JoinFace::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    return name == GuiConstantsCommonWordJoin.stringId() && executeNthInteraction(0, avatar);
}

void* ExperienceFramework1::JoinFace::interactableQueryInterface(const StringId& name, s32 index)
{
    return owner_->queryPartInterface(name, index);
}

StringId ExperienceFramework1::JoinFace::highlightTitle(int index, PiWobAvatar* user)
{
    (void)user;
    if (index != 0 || owner_->numSlots_ == 0 || !owner_->slots_[0])
        return StringId();
    return StringId(owner_->slots_[0]->titleText().c_str());
}

// Where an avatar approaches the prop: its centre, against the up direction there by 0.1 for an
// available join (kind 0) or by 0.2 (kind 1).
bool ExperienceFramework1::JoinFace::highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point)
{
    (void)context;
    if (mode != 0 && mode != 1)
        return false;
    double radius = 0.0;
    owner_->propBounds(point, &radius);
    Triple up(0, 1, 0);
    // Without a compass the y axis serves as up.
    if (owner_->services_.compass)
        owner_->services_.compass->upAt(&up, *point, owner_->now());
    point->addScaled(up, -(mode == 0 ? ApproachAvailable : ApproachOther));
    return true;
}

// Registered, at the prop centre with the prop radius, while a conversation goes on.
void ExperienceFramework1::refreshPresenceRegistration()
{
    // Outside an auto chat group the state counts as 0, which drops any registration.
    const int state = isAutoChatGroup_ ? conversationState() : 0;
    if (state < 3 || state > 5 || !services_.presences) {
        dropPresenceRegistration();
        return;
    }
    Triple centre;
    double radius = 0.0;
    propBounds(&centre, &radius);
    if (!presenceNode_) {
        presenceNode_ = services_.presences->addPresence(&presence_);
        // No real radius is negative, so the comparison below differs and the new presence gets
        // its position at once.
        presenceRadius_ = -1.0;
    }
    // Compared exactly, so an unmoved prop costs no update and any movement is passed on.
    if (presenceNode_ && (radius != presenceRadius_ || Triple::distance(centre, presenceCentre_) > 0.0)) {
        services_.presences->updatePresence(presenceNode_, centre, radius);
        presenceCentre_ = centre;
        presenceRadius_ = radius;
    }
}

// May be called when nothing is registered. The stored radius goes back to -1 along with the node.
void ExperienceFramework1::dropPresenceRegistration()
{
    if (presenceNode_ && services_.presences)
        services_.presences->removePresence(presenceNode_);
    presenceNode_ = nullptr;
    presenceRadius_ = -1.0;
}

namespace {

// The index of the edprop whose token (or shown name) is name; -1 when there is none.
int EdpropIndex(PixEditableObject* object, const WChar* name)
{
    const EdpropTypeDesc* descs = object->edpropTypeDescs();
    const u32 count = object->numEdprops();
    // A missing description table ends the loop at once and gives -1.
    for (u32 i = 0; descs && i < count; ++i) {
        // The shown name is used only when there is no token.
        const WChar* token = descs[i].editableId ? descs[i].editableId : descs[i].name;
        if (token && std::u16string_view(token) == name)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool ExperienceFramework1::placeOwner(const Triple& position, const FastOri& orientation)
{
    auto* owner = user_ ? static_cast<PixEditableObject*>(
                              user_->queryInterface(InterfaceStringId<PixEditableObject>(), 0))
                        : nullptr;
    if (!owner)
        return false;
    // Both properties are looked up before either is written, so an object lacking one of them is
    // left unchanged.
    const int posIndex = EdpropIndex(owner, u"posOrDel");
    const int headingIndex = EdpropIndex(owner, u"heading");
    if (posIndex < 0 || headingIndex < 0)
        return false;
    // The heading is the turn about the local up that takes the compass frame there to the
    // orientation.
    FastOri frame = FastOri::identity();
    if (services_.compass)
        services_.compass->orientationAt(position, &frame);
    FastOri back;
    FastOri::invert(frame, &back);
    double heading = 0.0, pitch = 0.0, roll = 0.0;
    // Undoing the compass frame leaves the turn relative to it: a frame at 30 degrees and an
    // orientation at 120 about the same axis give 90. Pitch and roll are not stored.
    ExperiencePreApplied(back, orientation).hpr(&heading, &pitch, &roll);
    EdpropValue where;
    where.type = EdpropTypePosOrDel;
    where.posOrDel.posMode = 0;
    where.posOrDel.layer = 0;
    where.posOrDel.position = position;
    EdpropValue turn;
    turn.type = EdpropTypeFloatRange;
    turn.floatRange = static_cast<float>(heading);
    const bool placed = owner->setEdpropValue(static_cast<u32>(posIndex), where) == EdpropSetResultOk;
    // Tried even when the position was refused; true needs both to be accepted.
    const bool turned = owner->setEdpropValue(static_cast<u32>(headingIndex), turn) == EdpropSetResultOk;
    return placed && turned;
}

// --- The chat-group face --------------------------------------------------------------------------

namespace {

// The participant's avatar, asked in the participant's domain; 0 when none or when its code died.
u64 ParticipantDoid(PixChatgroupParticipant* participant)
{
    u64 doid = 0;
    if (participant != nullptr && !FidGuardedCall(participant, [&] { doid = participant->participantDoid(); }))
        doid = 0;
    return doid;
}

}  // namespace

bool ExperienceFramework1::ChatgroupFace::isChatgroupMember(u64 doid)
{
    const ExperienceSlotMap& map = owner_->warehouse_.slotMap;
    // Empty slots hold who 0, so 0 must be excluded or it would match one of them. The slot number
    // is checked before it indexes the warehouse.
    for (u32 j = 0; doid != 0 && j < map.inUse; ++j)
        if (map.modelToSlot[j] < static_cast<u32>(ExperienceMaxSlots) && owner_->warehouse_.slot[map.modelToSlot[j]].who == doid)
            return true;
    return false;
}

int ExperienceFramework1::ChatgroupFace::placeBetween(PixChatgroupParticipant* a, PixChatgroupParticipant* b,
                                                      PixChatgroupPlacementChecker* checker, Triple* position,
                                                      FastOri* orientation)
{
    // Only the first participant has to have an avatar; the second may resolve to 0.
    const u64 first = ParticipantDoid(a);
    if (first == 0)
        return 3;
    return owner_->placeBetween(first, ParticipantDoid(b), checker, position, orientation);
}

void ExperienceFramework1::ChatgroupFace::requestJoin(PixChatgroupParticipant* participant, u32 delay)
{
    // A participant without an avatar, or whose code died, sends nothing.
    if (const u64 doid = ParticipantDoid(participant); doid != 0)
        owner_->requestJoinAutoChatGroup(doid, delay);
}

// Finds the member by its interface, not by its avatar's id, so the participant's own code is not
// called.
void ExperienceFramework1::ChatgroupFace::requestLeave(PixChatgroupParticipant* participant)
{
    const ExperienceSlotMap& map = owner_->warehouse_.slotMap;
    for (u32 j = 0; participant != nullptr && j < map.inUse; ++j) {
        if (nthParticipant(j) != participant)
            continue;
        ExperienceFrameworkDeve e{};
        e.code = ExperienceFrameworkDeveCodeLeave;
        // The event carries the slot, not the place, since places shift when others join or leave.
        e.leave.slot = map.modelToSlot[j];
        e.leave.step = 0;
        owner_->sendEvent(e);
        return;
    }
}

// Goes from place to slot to occupant to interface. Null stands for a place past the end, a slot
// already emptied and for having no riders service.
PixChatgroupParticipant* ExperienceFramework1::ChatgroupFace::nthParticipant(u32 place)
{
    const ExperienceSlotMap& map = owner_->warehouse_.slotMap;
    if (place >= map.inUse || map.modelToSlot[place] >= static_cast<u32>(ExperienceMaxSlots) || !owner_->services_.riders)
        return nullptr;
    const u64 who = owner_->warehouse_.slot[map.modelToSlot[place]].who;
    return who != 0 ? owner_->services_.riders->participantOf(who) : nullptr;
}

bool ExperienceFramework1::ChatgroupFace::isParticipant(PixChatgroupParticipant* participant)
{
    // A null participant is refused first, because nthParticipant() gives null for an emptied
    // place and the two would match.
    for (u32 j = 0; participant != nullptr && j < participantCount(); ++j)
        if (nthParticipant(j) == participant)
            return true;
    return false;
}
