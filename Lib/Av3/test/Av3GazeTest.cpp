// The gaze: look requests and their priorities, the target choice among nearby avatars and random
// points, and the turn of the neck and head in the pose with its limits, fade and idle sway.
#include "Av3/Av3AccGaze.h"
#include "Av3/Av3Gaze.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Av3/PixAv3GazeUser.h"
#include "Av3/PixMasterRootRelAnimPoseModifier.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Both lookups of the test world, by presence and by doid, compare against this one name, so the
// gaze reaches a TestAvatar as the same interface either way.
const StringId& SkeletonFace()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixAv3AnimatableSkeleton));
    return name;
}

// A standing avatar: its head 1.7 and the top of its spine 1.4 above its position.
class TestAvatar final : public PixAv3AnimatableSkeleton, public PiWobPresence
{
public:
    TestAvatar(u64 d, const Triple& at) : doid(d), position(at) { orientation.setIdentity(); }

    u64 ownerDoid() override { return doid; }
    // With hasHead cleared, "Head" falls through both tests to -1, the same answer as for an
    // unknown name; the test of refused requests depends on this.
    int humanoidPointIndex(const WChar* name) override
    {
        const std::u16string n(name);
        if (n == u"Head" && hasHead)
            return Av3HumanoidPointHead;
        if (n == u"TopOfSpine")
            return Av3HumanoidPointTopOfSpine;
        return -1;
    }
    // The offset is turned by the avatar's orientation before the position is added; the other way
    // round, the position itself would swing about the world's origin. Upright at (0, 0, -3), the
    // head comes out at (0, 1.7, -3). A false return leaves both outputs unwritten.
    bool humanoidPointWorld(int point, Triple* p, FastOri* o) override
    {
        if (!placeable || (point != Av3HumanoidPointHead && point != Av3HumanoidPointTopOfSpine))
            return false;
        Triple offset(0, point == Av3HumanoidPointHead ? 1.7 : 1.4, 0);
        FastOri::apply(offset, orientation, p);
        p->add(position);
        *o = orientation;
        return true;
    }
    // The step is ignored, so the avatar stands in the same state at whatever step it is asked
    // about.
    bool stateAtStep(s64, Triple* p, FastOri* o) override
    {
        *p = position;
        *o = orientation;
        return true;
    }

    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // The class has two bases and the result travels as a void pointer, so the cast to the
        // interface's base has to happen here; the receiver can no longer adjust the address.
        return name == SkeletonFace() ? static_cast<PixAv3AnimatableSkeleton*>(this) : nullptr;
    }
    u64 presenceDoid() override { return doid; }
    u64 presenceCurrentStep() override { return currentStep; }
    Triple presencePosition() override { return position; }

    Triple head() const { return Triple(position.x_, position.y_ + 1.7, position.z_); }

    u64 doid;
    Triple position;
    FastOri orientation;
    // Switches a test flips on one avatar: hasHead removes the head point altogether, while
    // placeable keeps the point's index but makes its world position fail.
    bool hasHead = true;
    bool placeable = true;
    // The search test sets this to 0 to make an avatar count as not operating.
    u64 currentStep = 500;
};

class AvatarMap final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        auto it = avatars.find(doid);
        if (it == avatars.end() || !(name == SkeletonFace()))
            return nullptr;
        return static_cast<PixAv3AnimatableSkeleton*>(it->second);
    }
    // The map holds plain pointers and owns nothing: an avatar that dies before the map is last
    // used has to be erased first.
    std::map<u64, TestAvatar*> avatars;
};

// Stands on the user's side of the gaze: posed and head are answers a test can set, and the other
// fields record what the gaze reports back.
class RecordingUser final : public PixAv3GazeUser
{
public:
    bool isPosedAtStep(s64) override { return posed; }
    FastOri headOrientation() override { return head; }
    // Later calls overwrite earlier ones, so after a run of poses the eye fields describe the last
    // frame, while eyeLooks counts the calls.
    void setEyeLook(const FastOri& h, const Triple& direction, bool look) override
    {
        eyeHead = h;
        eyeDirection = direction;
        looking = look;
        ++eyeLooks;
    }
    void onGazeTemporaryJoin(int kind, u64 doid) override { joins.emplace_back(kind, doid); }
    void onGazeTargetChanged(u64 oldDoid, u64 newDoid, int priority, bool dropped) override
    {
        changes.emplace_back(oldDoid, newDoid, priority, dropped);
    }
    void blink() override { ++blinks; }

    bool posed = true;
    FastOri head = FastOri::identity();
    FastOri eyeHead;
    Triple eyeDirection;
    bool looking = false;
    int eyeLooks = 0;
    int blinks = 0;
    std::vector<std::pair<int, u64>> joins;  // kind, doid
    // Old doid, new doid, priority of the new look, and the dropped flag, in the order of the
    // calls.
    std::vector<std::tuple<u64, u64, int, bool>> changes;
};

using Change = std::tuple<u64, u64, int, bool>;

// A 32-joint pose, every joint upright, the head 1.7 above the root.
struct Pose
{
    // The result refers to this object's own arrays, which is how the tests read back what the
    // modifier wrote; a copied Pose would still refer to the arrays of the original.
    Pose()
    {
        for (int j = 0; j < 32; ++j) {
            orientations[j].setIdentity();
            positions[j] = Triple(0, 1.0, 0);
        }
        // The tests treat joint 13 as the chest, 22 as the neck and 23 as the head.
        positions[13] = Triple(0, 1.3, 0);
        positions[22] = Triple(0, 1.55, 0);
        positions[23] = Triple(0, 1.7, 0);
        result = SkeletonPoseResult{0, 32, nullptr, positions, orientations};
    }
    Triple positions[32];
    FastOri orientations[32];
    SkeletonPoseResult result;
};

double Degrees(double radians)
{
    return radians * 180.0 / Pi;
}
// The lengths are divided out, so neither vector has to be a unit one, but neither may be zero.
double AngleBetween(const Triple& a, const Triple& b)
{
    double c = Triple::dotProduct(a, b) / std::sqrt(a.lengthSquared() * b.lengthSquared());
    // Rounding can push the cosine of two parallel vectors slightly past 1, where acos would
    // return NaN and fail the comparison.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return Degrees(std::acos(c));
}

constexpr u64 Own = 70001;

// Runs one gaze against a real presence directory and a plain doid map. The avatar stands at the
// origin with its head at (0, 1.7, 0), facing -z, so the cases can be written as a distance and an
// angle from straight ahead.
class Av3GazeTest : public ::testing::Test
{
protected:
    Av3GazeTest() : self(Own, Triple(0, 0, 0))
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        db = NewWorldPresenceDatabase();
        SetWobPresenceDirectory(env, db->wobPresenceDirectory());
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        // With our own avatar in the map, a refusal of its doid cannot come from the doid being
        // unknown.
        map.avatars[Own] = &self;
        gaze = NewAv3Gaze();
        gaze->setGazeSource(&self);
        gaze->setGazeUser(&user);
        gaze->setEnvironment(env);
    }
    // Teardown runs from user to provider: the gaze goes first, then the nodes leave the directory
    // while the database still exists, then the database and the environment's store. The avatars
    // are members and outlive this body, so the nodes can still be read from them.
    ~Av3GazeTest() override
    {
        gaze->deleteGaze();
        for (auto& a : others)
            if (a->directoryNode != nullptr)
                db->wobPresenceDirectory()->removePresence(a->directoryNode);
        db->deleteMe();
        store->deleteMe();
    }

    // Another avatar whose head is at `head`, known to the doid map and the presence directory.
    TestAvatar* avatar(u64 doid, const Triple& head, bool inDirectory = true)
    {
        // Undoes the 1.7 offset of humanoidPointWorld, so that the head of the new avatar lands
        // exactly on the given point.
        others.push_back(std::make_unique<TestAvatar>(doid, Triple(head.x_, head.y_ - 1.7, head.z_)));
        TestAvatar* a = others.back().get();
        map.avatars[doid] = a;
        if (inDirectory) {
            WobPresenceNode* node = db->wobPresenceDirectory()->addPresence(a);
            // The directory gets a point 1.0 above the avatar's position: for a head at y = 1.7
            // the position is at y = 0 and this point at y = 1.0.
            db->wobPresenceDirectory()->updatePresence(node, Triple(head.x_, head.y_ - 0.7, head.z_), 1.0);
        }
        return a;
    }
    // A head at distance r from ours, `degrees` to the right on the level.
    static Triple besideUs(double r, double degrees)
    {
        // Front is -z, hence the negated cosine. A distance of 3 at 20 degrees gives about (1.03,
        // 1.7, -2.82).
        const double t = degrees * Pi / 180.0;
        return Triple(r * std::sin(t), 1.7, -r * std::cos(t));
    }

    // Feeds count consecutive steps, beginning at from, to the modifier. Each frame starts again
    // from the orientations in pose, which stays unchanged, so a turn that builds up over frames
    // comes from the state the gaze keeps and not from its own output fed back. last and lastNeck
    // hold the head and neck of the final frame.
    void poses(Pose& pose, s64 from, int count)
    {
        for (int k = 0; k < count; ++k) {
            Pose fresh;
            for (int j = 0; j < 32; ++j)
                fresh.orientations[j] = pose.orientations[j];
            gaze->poseModifier()->modifyPose(from + k, &fresh.result);
            last = fresh.orientations[23];
            lastNeck = fresh.orientations[22];
        }
    }

    TestAvatar self;
    AvatarMap map;
    RecordingUser user;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    PoxWorldPresenceDatabase* db;
    PixAv3Gaze* gaze;
    // Keeps the avatars alive until after the destructor's body, since the map and the directory
    // refer to them by plain pointer.
    std::vector<std::unique_ptr<TestAvatar>> others;
    FastOri last;
    FastOri lastNeck;
};

TEST(Av3GazeFieldOfView, DistanceAndAngleEnds)
{
    FastOri eye;
    eye.setIdentity();
    const Triple at(0, 1.7, 0);
    auto beside = [&](double r, double degrees, double up = 0.0) {
        const double t = degrees * Pi / 180.0;
        return Triple(r * std::sin(t), 1.7 + up, -r * std::cos(t));
    };
    // The angle limits are minimum cosines and the distance limit is squared, 400 for 20 and 225
    // for 15. The cosine of 110 degrees is about -0.342: a target at 105 degrees has -0.259 and
    // passes, one at 115 has -0.423 and fails.
    const double cos110 = std::cos(110 * Pi / 180), cos80 = std::cos(80 * Pi / 180), cos60 = 0.5;
    struct Case
    {
        Triple target;
        double minH, minV, maxSq;
        bool inView;
    };
    // The cases sit in pairs just inside and just outside a limit, on both sides of the body for
    // the wide angle. The last two put the target on the eye or 0.0005 from it, where there is no
    // usable direction, and expect it out of view.
    const Case cases[] = {
        {beside(19.9, 0), cos110, cos80, 400, true},
        {beside(20.1, 0), cos110, cos80, 400, false},
        {beside(10, 105), cos110, cos80, 400, true},
        {beside(10, 115), cos110, cos80, 400, false},
        {beside(10, -105), cos110, cos80, 400, true},
        {beside(10, -115), cos110, cos80, 400, false},
        {beside(14.9, 0), cos60, cos60, 225, true},
        {beside(15.1, 0), cos60, cos60, 225, false},
        {beside(10, 55), cos60, cos60, 225, true},
        {beside(10, 65), cos60, cos60, 225, false},
        {at, cos110, cos80, 400, false},
        {beside(0.0005, 0), cos110, cos80, 400, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Av3GazeInFieldOfView(at, c.target, eye, c.minH, c.minV, c.maxSq), c.inView)
            << c.target.x_ << " " << c.target.z_;
}

TEST_F(Av3GazeTest, RequestsNeedAnEqualOrHigherPriorityAndNeverTheAvatarsOwnDoid)
{
    avatar(2, besideUs(3, 0));
    avatar(3, besideUs(3, 20));
    EXPECT_FALSE(gaze->requestLookAt(Own, 5));
    EXPECT_TRUE(gaze->requestLookAt(2, 5));
    EXPECT_FALSE(gaze->requestLookAt(3, 4));
    EXPECT_TRUE(gaze->requestLookAt(3, 5));
    int priority = -1;
    EXPECT_EQ(gaze->currentTarget(&priority), 3u);
    EXPECT_EQ(priority, 5);
    // The refused requests leave no entry, and the switch from 2 to 3 is told as one change,
    // without passing through nobody.
    EXPECT_EQ(user.changes, (std::vector<Change>{{0, 2, 5, false}, {2, 3, 5, false}}));
    EXPECT_TRUE(gaze->isLooking());
    // Unknown doids, and avatars without a head, are refused.
    EXPECT_FALSE(gaze->requestLookAt(99, 5));
    avatar(4, besideUs(3, 0))->hasHead = false;
    EXPECT_FALSE(gaze->requestLookAt(4, 5));
    // Doid 0 ends the look.
    EXPECT_TRUE(gaze->requestLookAt(0, 5));
    EXPECT_EQ(gaze->currentTarget(&priority), 0u);
    // Ending the look also resets the priority, so a finished look does not keep out lower
    // requests.
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(user.changes.back(), Change(3, 0, 0, false));
}

TEST_F(Av3GazeTest, AHeardNameTurnsTheGazeThroughTheChatsFace)
{
    avatar(2, besideUs(3, 0));
    avatar(3, besideUs(3, 20));
    Av3AccGaze heard(gaze);
    PixAccGaze* chat = &heard;
    // The first look must be accepted at a priority below that of the spoken name, or the takeover
    // that follows would prove nothing.
    ASSERT_TRUE(gaze->requestLookAt(3, Av3GazeInterest));
    // The speaker takes over a look of lower priority.
    EXPECT_TRUE(chat->accLookAt(2, AccAvatarGazePriorityNameSpoken));
    int priority = -1;
    EXPECT_EQ(gaze->currentTarget(&priority), 2u);
    EXPECT_EQ(priority, 5);
    // A mouse or script look holds the gaze: the name is refused.
    ASSERT_TRUE(gaze->requestLookAt(3, Av3GazeMouseOrScript));
    EXPECT_FALSE(chat->accLookAt(2, AccAvatarGazePriorityNameSpoken));
    EXPECT_EQ(gaze->currentTarget(&priority), 3u);
    // Without a gaze the avatar cannot look.
    Av3AccGaze none(nullptr);
    EXPECT_FALSE(none.accLookAt(2, AccAvatarGazePriorityNameSpoken));
}

TEST_F(Av3GazeTest, AfterAMouseRequestOtherPrioritiesWaitSixtyPoseFrames)
{
    avatar(2, besideUs(3, 0));
    avatar(3, besideUs(3, 10));
    EXPECT_TRUE(gaze->requestLookAt(2, 6));
    // A mouse-driven target is not a look of the avatar's own.
    EXPECT_FALSE(gaze->isLooking());
    // A mouse request for nobody ends the look but keeps the hold.
    EXPECT_TRUE(gaze->requestLookAt(0, 6));
    Pose pose;
    // The hold counts pose frames. Steps 1 to 59 leave it one frame short, the mouse requests
    // start it anew, steps 60 to 118 are again 59 frames, and step 119 is the sixtieth, after
    // which priority 5 passes.
    poses(pose, 1, 59);
    EXPECT_FALSE(gaze->requestLookAt(3, 5));
    EXPECT_TRUE(gaze->requestLookAt(3, 6));  // a mouse request passes and holds again
    EXPECT_TRUE(gaze->requestLookAt(0, 6));
    poses(pose, 60, 59);
    EXPECT_FALSE(gaze->requestLookAt(3, 5));
    poses(pose, 119, 1);
    EXPECT_TRUE(gaze->requestLookAt(3, 5));
}

TEST_F(Av3GazeTest, TemporaryJoinsSaveAndRestoreTheTarget)
{
    avatar(2, besideUs(3, 0));
    avatar(3, besideUs(3, 10));
    avatar(5, besideUs(3, -10));
    ASSERT_TRUE(gaze->requestLookAt(2, 3));
    // Priority 4 is the temporary join: target 2 is set aside together with its priority 3, and
    // both come back when the join ends.
    ASSERT_TRUE(gaze->requestLookAt(3, 4));
    using Joins = std::vector<std::pair<int, u64>>;
    EXPECT_EQ(user.joins, (Joins{{1, 3}}));
    gaze->endTemporaryJoin();
    int priority = 0;
    EXPECT_EQ(gaze->currentTarget(&priority), 2u);
    EXPECT_EQ(priority, 3);
    EXPECT_EQ(user.changes.back(), Change(3, 2, 3, false));
    // Replaced by a higher request while joined: the user hears of it.
    ASSERT_TRUE(gaze->requestLookAt(3, 4));
    ASSERT_TRUE(gaze->requestLookAt(5, 5));
    // Kind 1 names the avatar joined, and kind 4 names the one that replaced it, here 5 and not
    // the 3 that was left.
    EXPECT_EQ(user.joins, (Joins{{1, 3}, {1, 3}, {4, 5}}));
    gaze->endTemporaryJoin();  // not joined any more: nothing
    EXPECT_EQ(gaze->currentTarget(&priority), 5u);
}

TEST_F(Av3GazeTest, DisabledPrioritiesAreRefusedAndDisablingTheCurrentOneEndsTheLook)
{
    avatar(2, besideUs(3, 0));
    gaze->setPriorityEnabled(false, 5);
    EXPECT_FALSE(gaze->requestLookAt(2, 5));
    ASSERT_TRUE(gaze->requestLookAt(2, 4));
    gaze->setPriorityEnabled(false, 4);
    EXPECT_EQ(gaze->currentTarget(nullptr), 0u);
    EXPECT_EQ(user.changes.back(), Change(2, 0, 0, false));
    // Priority 7 reaches beyond itself: enabling it brings back the 5 disabled above, and
    // disabling it further down refuses a request at 6.
    gaze->setPriorityEnabled(true, 7);
    EXPECT_TRUE(gaze->requestLookAt(2, 5));
    gaze->setPriorityEnabled(false, 7);
    EXPECT_FALSE(gaze->requestLookAt(2, 6));
    // Enabled again first, so that the refusal below can only come from setEnabled.
    gaze->setPriorityEnabled(true, 7);
    gaze->setEnabled(false);
    EXPECT_FALSE(gaze->requestLookAt(2, 6));
}

TEST_F(Av3GazeTest, ThePoseEndsALookBeyondTwentyMetresOrOneHundredAndTenDegrees)
{
    struct Case
    {
        double r, degrees;
        bool kept;
    };
    // Distance and angle are tried separately, each just inside and just outside its limit. A
    // single pose frame is enough to end the look.
    const Case cases[] = {{19.5, 0, true}, {20.5, 0, false}, {10, 105, true}, {10, 115, false}};
    u64 doid = 10;
    for (const Case& c : cases) {
        avatar(++doid, besideUs(c.r, c.degrees));
        ASSERT_TRUE(gaze->requestLookAt(doid, 5));
        Pose pose;
        poses(pose, 10, 1);
        EXPECT_EQ(gaze->currentTarget(nullptr), c.kept ? doid : 0u) << c.r << " m, " << c.degrees << " degrees";
        if (!c.kept)
            EXPECT_EQ(user.changes.back(), Change(doid, 0, 0, true));
        // Clears a look that was kept, so that the next case starts from nobody.
        gaze->requestLookAt(0, 5);
    }
}

TEST_F(Av3GazeTest, TheTargetChoiceEndsANearbyLookBeyondFifteenMetresOrSixtyDegrees)
{
    struct Case
    {
        double r, degrees;
        bool kept;
    };
    const Case cases[] = {{14.5, 0, true}, {15.5, 0, false}, {10, 55, true}, {10, 65, false}};
    u64 doid = 10;
    s64 step = 1000;
    for (const Case& c : cases) {
        // Left out of the directory, so the search cannot pick the same avatar again and hide that
        // its look was ended.
        avatar(++doid, besideUs(c.r, c.degrees), false);
        // Priority 2 is the one the search itself gives, so this look is held to the narrower
        // limits of a nearby look, not to those of the pose.
        ASSERT_TRUE(gaze->requestLookAt(doid, 2));
        gaze->chooseTarget(step);  // schedules the search and the look's end
        gaze->chooseTarget(step + 1);
        EXPECT_EQ(gaze->currentTarget(nullptr), c.kept ? doid : 0u) << c.r << " m, " << c.degrees << " degrees";
        if (!c.kept)
            EXPECT_EQ(user.changes.back(), Change(doid, 0, 0, true));
        gaze->reset();
        gaze->requestLookAt(0, 2);
        step += 10000;
    }
}

TEST_F(Av3GazeTest, ATargetWhoseHeadCannotBePlacedEndsTheLookWithoutTheDroppedFlag)
{
    TestAvatar* target = avatar(2, besideUs(3, 0), false);
    ASSERT_TRUE(gaze->requestLookAt(2, 2));
    gaze->chooseTarget(1000);
    // From here on the head's place cannot be had, so neither distance nor angle can be judged.
    // The look ends with the flag false, where a target out of range gives true.
    target->placeable = false;
    gaze->chooseTarget(1001);
    EXPECT_EQ(gaze->currentTarget(nullptr), 0u);
    EXPECT_EQ(user.changes.back(), Change(2, 0, 0, false));
}

TEST_F(Av3GazeTest, TheEndOfATargetsDomainEndsTheLookOrForgetsTheSavedTarget)
{
    {
        ObjectInOwnDomain<TestAvatar> doomed(5, Triple(0, 0, -3));
        map.avatars[5] = doomed.object;
        ASSERT_TRUE(gaze->requestLookAt(5, 5));
        // The map would otherwise keep a pointer to an avatar that is about to end.
        map.avatars.erase(5);
        doomed.end();
        EXPECT_EQ(gaze->currentTarget(nullptr), 0u);
        EXPECT_EQ(user.changes.back(), Change(5, 0, 0, false));
    }
    gaze->requestLookAt(0, 5);
    {
        ObjectInOwnDomain<TestAvatar> doomed(6, Triple(0, 0, -3));
        map.avatars[6] = doomed.object;
        avatar(2, besideUs(3, 10));
        ASSERT_TRUE(gaze->requestLookAt(6, 3));
        ASSERT_TRUE(gaze->requestLookAt(2, 4));  // 6 is saved
        map.avatars.erase(6);
        doomed.end();
        // The end of the saved avatar leaves the current look alone; it shows only once the join
        // is over.
        EXPECT_EQ(gaze->currentTarget(nullptr), 2u);
        // The saved target was forgotten: ending the join returns to nobody.
        gaze->endTemporaryJoin();
        int priority = -1;
        EXPECT_EQ(gaze->currentTarget(&priority), 0u);
        EXPECT_EQ(priority, 0);
        EXPECT_EQ(user.changes.back(), Change(2, 0, 0, false));
    }
}

TEST_F(Av3GazeTest, ANearbyLookEndsAfterItsEndStep)
{
    // In view at 3 straight ahead and absent from the directory, the avatar can lose the look only
    // through time and cannot be found again.
    avatar(2, besideUs(3, 0), false);
    ASSERT_TRUE(gaze->requestLookAt(2, 2));
    gaze->chooseTarget(1000);
    // The look ends at most 100 + 200 + 400 + 200 steps later.
    gaze->chooseTarget(1899);
    EXPECT_EQ(gaze->currentTarget(nullptr), 0u);
    EXPECT_EQ(user.changes.back(), Change(2, 0, 0, true));
}

TEST_F(Av3GazeTest, TheSearchPicksTheLargestKeyAmongOperatingAvatarsInView)
{
    // Own presence, one not operating, one behind us, and two in view.
    WobPresenceNode* own = db->wobPresenceDirectory()->addPresence(&self);
    db->wobPresenceDirectory()->updatePresence(own, Triple(0, 1, 0), 1.0);
    // The two words of each doid are folded together in the key, so all four doids have both words
    // set. The idle and behind ones get a large high word: their keys, 0x70000514 and 0x60000514,
    // would win if the search failed to leave them out.
    const u64 b = 0x100000005ull, c = 0x200000003ull, idle = 0x7000000000000001ull, behind = 0x6000000000000001ull;
    avatar(b, Triple(0, 1.7, -2));
    avatar(c, Triple(1, 1.7, -2));
    // Mirrors c at about 27 degrees to the other side, well inside the 60 allowed, so that only
    // its step of 0 can rule it out.
    avatar(idle, Triple(-1, 1.7, -2))->currentStep = 0;
    avatar(behind, Triple(0, 1.7, 2.5));
    gaze->chooseTarget(1000);
    const s64 step = 1301;
    gaze->chooseTarget(step);
    // The expected key, worked out apart from the gaze: both words of the doid and of the step,
    // combined by exclusive or. At step 1301, which is 0x515, b gives 0x515 ^ 1 ^ 5 = 1297 and c
    // gives 0x515 ^ 2 ^ 3 = 1300, so c is expected although b is nearer.
    auto key = [&](u64 d) {
        const u64 s = static_cast<u64>(step);
        return static_cast<u32>((d >> 32) ^ (s & 0xffffffffu) ^ (s >> 32) ^ (d & 0xffffffffu));
    };
    const u64 expected = key(b) > key(c) ? b : c;
    int priority = 0;
    EXPECT_EQ(gaze->currentTarget(&priority), expected);
    EXPECT_EQ(priority, 2);
    EXPECT_EQ(user.changes, (std::vector<Change>{{0, expected, 2, false}}));
    // This node belongs to no avatar in others, so the fixture's destructor would not remove it
    // before deleting the database.
    db->wobPresenceDirectory()->removePresence(own);
}

TEST_F(Av3GazeTest, WithoutAvatarsAroundARandomPointIsLookedAt)
{
    gaze->chooseTarget(1000);  // schedules the search
    gaze->chooseTarget(1001);  // sets the random-point timer (at most 1401)
    int priority = -1;
    EXPECT_EQ(gaze->currentTarget(&priority), 0u);
    EXPECT_EQ(priority, 0);
    gaze->chooseTarget(1402);
    // A random point has no doid, so the target stays 0 and only the priority of 1 tells this look
    // from none.
    EXPECT_EQ(gaze->currentTarget(&priority), 0u);
    EXPECT_EQ(priority, 1);
    EXPECT_TRUE(gaze->isLooking());
    // The point lies within 30 degrees of the head's heading and 7 of its pitch, 10 from the spine.
    Pose pose;
    poses(pose, 1403, 120);
    EXPECT_TRUE(user.looking);
    // Thirty degrees of heading and 7 of pitch together make about 30.7; the rest allows for the
    // head not being at the spine's point from which the look is laid out.
    EXPECT_LT(AngleBetween(last.front(), Triple(0, 0, -1)), 33.0);
    gaze->reset();
    EXPECT_EQ(gaze->currentTarget(&priority), 0u);
    EXPECT_EQ(priority, 0);
}

TEST_F(Av3GazeTest, TheHeadTurnsTowardTheTargetWithinSeventyDegreesOfTheChest)
{
    struct Case
    {
        double degrees;  // to the right
        double expectedTurn;
    };
    // A target at 100 degrees is still inside the 110 degree field, so the look is kept while the
    // turn stops at its limit of 70. With the target at 110 or more the look would end instead.
    const Case cases[] = {{30, 30}, {100, 70}, {-100, 70}};
    u64 doid = 10;
    for (const Case& c : cases) {
        TestAvatar* target = avatar(++doid, besideUs(8, c.degrees));
        ASSERT_TRUE(gaze->requestLookAt(doid, 5));
        Pose pose;
        // Enough frames for the fade to settle, so that the final angle is measured and not one on
        // the way.
        poses(pose, 100, 150);
        const Triple front = last.front();
        EXPECT_NEAR(AngleBetween(front, Triple(0, 0, -1)), c.expectedTurn, 1.0) << c.degrees;
        // Toward the target's side, level.
        EXPECT_GT(front.x_ * target->head().x_, 0.0) << c.degrees;
        EXPECT_NEAR(front.y_, 0.0, 0.02);
        // The neck takes most of the turn.
        const double neckTurn = AngleBetween(lastNeck.front(), Triple(0, 0, -1));
        // The neck carries 0.8 of the whole turn: 24 of 30 degrees, 56 of 70.
        EXPECT_NEAR(neckTurn, 0.8 * c.expectedTurn, 1.0);
        EXPECT_TRUE(user.looking);
        gaze->requestLookAt(0, 5);
    }
}

TEST_F(Av3GazeTest, TheHeadPitchesFromTwentyFiveBelowToSixtyAboveTheChest)
{
    struct Case
    {
        double up;
        double expectedPitch;
    };
    // 3 ahead, 10 above or below the eyes: 73 degrees either way.
    const Case cases[] = {{10, 60}, {-10, -25}, {1, Degrees(std::atan2(1.0, 3.0))}};
    u64 doid = 10;
    for (const Case& c : cases) {
        avatar(++doid, Triple(0, 1.7 + c.up, -3));
        ASSERT_TRUE(gaze->requestLookAt(doid, 5));
        Pose pose;
        poses(pose, 100, 150);
        const Triple front = last.front();
        EXPECT_NEAR(Degrees(std::atan2(front.y_, std::sqrt(front.x_ * front.x_ + front.z_ * front.z_))),
                    c.expectedPitch, 1.0)
            << c.up;
        gaze->requestLookAt(0, 5);
    }
}

TEST_F(Av3GazeTest, TheEyesGetTheDirectionToTheTargetInTheAvatarsFrame)
{
    // With the body turned by 90 degrees, a direction left in world axes would point along x; in
    // the avatar's own frame straight ahead is still (0, 0, -1).
    self.orientation.setHpr(90.0, 0.0, 0.0);
    // The target straight ahead of the turned avatar.
    const Triple ahead = self.orientation.front();
    avatar(2, Triple(5 * ahead.x_, 1.7, 5 * ahead.z_));
    ASSERT_TRUE(gaze->requestLookAt(2, 5));
    Pose pose;
    // One frame is enough, because the eyes receive the full direction at once while the head is
    // still fading in.
    poses(pose, 100, 1);
    EXPECT_TRUE(user.looking);
    EXPECT_NEAR(user.eyeDirection.x_, 0.0, 1e-5);
    EXPECT_NEAR(user.eyeDirection.y_, 0.0, 1e-5);
    EXPECT_NEAR(user.eyeDirection.z_, -1.0, 1e-5);
}

TEST_F(Av3GazeTest, ALyingOrUnposedAvatarDoesNotLook)
{
    avatar(2, besideUs(3, 20));
    ASSERT_TRUE(gaze->requestLookAt(2, 5));
    Pose lying;
    lying.orientations[13].setHpr(0.0, 90.0, 0.0);
    // Neck and head follow the chest down, so that a joint left standing would not show as a turn
    // made by the gaze.
    lying.orientations[22] = lying.orientations[13];
    lying.orientations[23] = lying.orientations[13];
    poses(lying, 100, 30);
    EXPECT_FALSE(user.looking);
    EXPECT_LT(AngleBetween(lastNeck.front(), lying.orientations[22].front()), 1e-3);
    // Wider than the neck's tolerance, since the idle sway still moves the head.
    EXPECT_LT(AngleBetween(last.front(), lying.orientations[23].front()), 0.6);
    // Chest 80 degrees from vertical: still upright enough.
    Pose leaning;
    leaning.orientations[13].setHpr(0.0, 80.0, 0.0);
    poses(leaning, 200, 1);
    EXPECT_TRUE(user.looking);
    // Upright again with the same target, so that the missing pose is the one reason left for not
    // looking.
    user.posed = false;
    Pose standing;
    poses(standing, 300, 1);
    EXPECT_FALSE(user.looking);
}

TEST_F(Av3GazeTest, IdleSwayIsPhasedByAHundredthOfTheDoid)
{
    user.posed = false;
    // Builds a new gaze for every sample, so no fade carries over from one to the next. It is
    // deleted before returning, while the avatar and the user it refers to still exist.
    auto headAt = [&](u64 doid, s64 step) {
        TestAvatar a(doid, Triple(0, 0, 0));
        RecordingUser u;
        u.posed = false;
        PixAv3Gaze* g = NewAv3Gaze();
        g->setGazeSource(&a);
        g->setGazeUser(&u);
        g->setEnvironment(env);
        Pose pose;
        pose.result.step = step;
        g->poseModifier()->modifyPose(step, &pose.result);
        g->deleteGaze();
        return pose.orientations[23];
    };
    // Compares exactly: equal phases must give the same result to the last bit, not merely a close
    // one.
    auto same = [](const FastOri& a, const FastOri& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    // Doid 70001 is 1000 past 69001 (phase 10 steps), 70101 is 1100 past (11 steps).
    for (s64 s : {5, 77, 1000}) {
        // The phase is added to the step: 11 + s for doid 70101 equals 10 + (s + 1) for 70001.
        EXPECT_TRUE(same(headAt(70101, s), headAt(70001, s + 1))) << s;
        // The added 7 lies wholly in the upper 32 bits and must not shift the phase, so only the
        // lower half of the doid counts.
        EXPECT_TRUE(same(headAt(70001 + (7ull << 32), s), headAt(70001, s))) << s;
    }
    // The sway is small but moves.
    const FastOri a = headAt(70001, 5), b = headAt(70001, 45);
    EXPECT_FALSE(same(a, b));
    EXPECT_LT(AngleBetween(a.front(), Triple(0, 0, -1)), 0.5);
    EXPECT_LT(AngleBetween(b.front(), Triple(0, 0, -1)), 0.5);
}

TEST_F(Av3GazeTest, TheHeadFadesIntoAndOutOfALook)
{
    avatar(2, besideUs(8, 60));
    ASSERT_TRUE(gaze->requestLookAt(2, 5));
    Pose pose;
    poses(pose, 100, 1);
    // Only a tenth of the way from the last written (straight) orientation.
    const double first = AngleBetween(last.front(), Triple(0, 0, -1));
    // Steps follow on without a gap, and the input is upright in every frame; the progress lives
    // in the orientation the gaze remembers.
    poses(pose, 101, 40);
    const double settled = AngleBetween(last.front(), Triple(0, 0, -1));
    EXPECT_GT(settled, 55.0);
    // With the target at 60 degrees a tenth is about 6, well below the bound of about 12; a head
    // that jumped to its target would fail here.
    EXPECT_LT(first, 0.2 * settled);
    // The look ends: the head goes back over several frames.
    gaze->requestLookAt(0, 5);
    poses(pose, 141, 1);
    // The way back fades as well: after one frame more than half of the turn must remain, and
    // forty more bring the head to within the idle sway.
    EXPECT_GT(AngleBetween(last.front(), Triple(0, 0, -1)), 0.5 * settled);
    poses(pose, 142, 40);
    EXPECT_LT(AngleBetween(last.front(), Triple(0, 0, -1)), 0.5);
}

TEST_F(Av3GazeTest, TheModifierIsAnsweredForItsInterfaceOnly)
{
    const StringId modifier = InterfaceStringIdFromTypeInfo(typeid(PixMasterRootRelAnimPoseModifier));
    EXPECT_EQ(gaze->getInterface(modifier, -1), gaze->poseModifier());
    EXPECT_EQ(gaze->getInterface(modifier, 0), gaze->poseModifier());
    // The second argument matters too: -1 and 0 are answered, while 1 gets null even for the right
    // name.
    EXPECT_EQ(gaze->getInterface(modifier, 1), nullptr);
    EXPECT_EQ(gaze->getInterface(SkeletonFace(), 0), nullptr);
    EXPECT_EQ(gaze->poseModifier()->getInterface(modifier, 0), gaze->poseModifier());
}

}  // namespace

namespace {

TEST_F(Av3GazeTest, RandomLookRatesThatAreNoFiniteNumbersStillScheduleLooks)
{
    // Turning a NaN or infinite double into an integer is undefined in C++, so such rates have to
    // be caught before they become step counts.
    gaze->setRandomLookRates(std::nan(""), std::nan(""));
    gaze->setRandomLookRates(HUGE_VAL, 1.0);
    // Spans of no number count as 0 steps and infinite ones as a year of steps; the random timer, at
    // the usual rate again, fires by step 1402.
    gaze->chooseTarget(1000);
    gaze->chooseTarget(1001);
    gaze->chooseTarget(1402);
    int priority = -1;
    // The returned doid is left unchecked because a random point has none; the priority of 1 shows
    // that the look began.
    gaze->currentTarget(&priority);
    EXPECT_EQ(priority, 1);
}

}  // namespace
