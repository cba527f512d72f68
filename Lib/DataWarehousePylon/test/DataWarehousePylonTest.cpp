// The data-warehouse pylon: its volume's containment and bounding radius, the avatars it reports
// entering and leaving (through the environment's fact sender), recording off, a watched avatar
// whose domain ends, the poll interval, its settings rounded as the record carries them, and its
// presence under "showPylons".
#include "DataWarehousePylon/DataWarehousePylon.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/ViewableHelper1.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "DataWarehouseLoopback.h"
#include "ObjectInOwnDomain.h"
#include "RecordingRenderer.h"
#include "RecordingSkeletonLinks.h"
#include "RegisteringViewer.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr u64 kPylonDoid = 900;
// Far up the y axis, where neighbouring floats are 0.5 apart. The tests step away from here by
// whole numbers, so a position such as 6000001 survives the conversion to the float position of a
// fact exactly.
const Triple kPlace(0.0, 6000000.0, 0.0);

// Containment is strict: a point on the surface is outside, as (0, 0, 10) is for the sphere of
// radius 10. Points are relative to the volume's own origin, which is the centre of a sphere or
// box but the middle of a cone's base.
TEST(PylonVolume, ContainmentAndBoundingRadius)
{
    struct Case
    {
        PylonVolume volume;
        Triple point;
        bool inside;
    };
    // What a, b and c mean depends on the shape: the radius for the sphere, full x, y and z sizes
    // for the box (so its half sizes are 5, 2 and 3), and base radius then height for the cone.
    // Shape 3 is none of the known shapes.
    const PylonVolume sphere{PylonShapeSphere, 10, 0, 0};
    const PylonVolume box{PylonShapeBox, 10, 4, 6};
    const PylonVolume cone{PylonShapeCone, 10, 5, 0};
    const PylonVolume other{3, 10, 10, 10};
    // The diagonal points tell a sphere from a cube: (6, 6, 6) is 10.39 from the centre and out,
    // (5, -5, 5) is 8.66 and in. The cone narrows linearly, so at half height, y = 2.5, its radius
    // is 5: x = 4.9 is in and 5.1 is out. Its apex is out, and so is a point just below its base.
    const Case cases[] = {
        {sphere, Triple(0, 0, 9.99), true},   {sphere, Triple(0, 0, 10), false},
        {sphere, Triple(6, 6, 6), false},     {sphere, Triple(5, -5, 5), true},
        {box, Triple(4.9, 1.9, 2.9), true},   {box, Triple(-4.9, -1.9, -2.9), true},
        {box, Triple(5.1, 0, 0), false},      {box, Triple(0, 2.1, 0), false},
        {box, Triple(0, 0, 3.1), false},      {cone, Triple(9.9, 0, 0), true},
        {cone, Triple(10, 0, 0), false},      {cone, Triple(0, 0, -9.99), true},
        {cone, Triple(0, 5, 0), false},       {cone, Triple(0, 5.1, 0), false},
        {cone, Triple(0, -0.1, 0), false},    {cone, Triple(4.9, 2.5, 0), true},
        {cone, Triple(5.1, 2.5, 0), false},   {other, Triple(0, 0, 0), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.volume.shape << " " << k.point.x() << "," << k.point.y() << ","
                                        << k.point.z());
        EXPECT_EQ(k.volume.contains(k.point), k.inside);
    }
    // The sphere gives its radius, the box half its diagonal (the square root of 38, about 6.16),
    // and the cone the larger of radius and height, measured from the base centre. An unknown
    // shape still gives 1, although it contains no point tried here.
    EXPECT_EQ(sphere.boundingRadius(), 10.0);
    EXPECT_DOUBLE_EQ(box.boundingRadius(), std::sqrt((100.0 + 16.0 + 36.0) / 4.0));
    EXPECT_EQ(cone.boundingRadius(), 10.0);
    EXPECT_EQ((PylonVolume{PylonShapeCone, 3, 8, 0}).boundingRadius(), 8.0);
    EXPECT_EQ(other.boundingRadius(), 1.0);
    // The cone stands on its origin, so its extent runs from y = 0 to its height and is not
    // centred in y.
    Triple lo, hi;
    cone.extent(&lo, &hi);
    EXPECT_EQ(lo.y(), 0.0);
    EXPECT_EQ(hi.y(), 5.0);
    EXPECT_EQ(hi.x(), 10.0);
    // hi still holds the cone's corner, so the zero length shows that an unknown shape writes an
    // empty extent and does not leave the outputs untouched.
    other.extent(&lo, &hi);
    EXPECT_EQ(hi.length(), 0.0);
}

TEST(PylonVolume, LevelColours)
{
    // Brightest (255) at levels 0 and 15, darkest (128) at level 8.
    const u32 expected[16] = {0xffffffff, 0xffefefff, 0xffdfdfff, 0xffcfcfff, 0xffbfbfff, 0xffafafff,
                              0xff9f9fff, 0xff8f8fff, 0xff8080ff, 0xff9f9fff, 0xffafafff, 0xffbfbfff,
                              0xffcfcfff, 0xffdfdfff, 0xffefefff, 0xffffffff};
    // Only the two middle bytes change, by 16 for a level. The two halves are not mirror images:
    // level 7 is 255 - 7 * 16 = 0x8f, while level 9, six levels below 15, is 255 - 6 * 16 = 0x9f.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(PylonLevelColour(i), expected[i]) << i;
}

// The vertices are pairs, one pair for a line segment, laid out ring after ring from the bottom
// up. A sphere or cone has 16 rings of 12 segments, 16 * 12 * 2 = 384 vertices, so ring i starts
// at i * 24. A box has 4 segments in a ring, 128 vertices in all, and ring i starts at i * 8.
TEST(PylonVolume, LinesOfEachShape)
{
    std::vector<PylonLineVertex> v(PylonSphereLineVertices);
    const PylonVolume sphere{PylonShapeSphere, 10, 0, 0};
    ASSERT_EQ(sphere.lines(v.data(), 384), 384);
    // Ring 0 at latitude -90: a point at the bottom; ring 15 at latitude 90 at the top; ring 7
    // at latitude -6.
    EXPECT_NEAR(v[0].y, -10.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(v[0].x, v[0].z), 0.0f, 1e-4f);
    EXPECT_NEAR(v[15 * 24].y, 10.0f, 1e-4f);
    // The 16 rings split 180 degrees into 15 steps of 12, so ring 7 lies at -90 + 7 * 12 = -6
    // degrees: y is about -1.045 and the ring's radius about 9.945.
    EXPECT_NEAR(v[7 * 24].y, static_cast<float>(10.0 * std::sin(-6.0 * M_PI / 180.0)), 1e-4f);
    // Index 7 * 24 + 1 is the far end of the ring's first segment, so the second vertex of a pair
    // is checked for radius as well.
    EXPECT_NEAR(std::hypot(v[7 * 24 + 1].x, v[7 * 24 + 1].z), static_cast<float>(10.0 * std::cos(6.0 * M_PI / 180.0)),
                1e-4f);
    EXPECT_EQ(v[8 * 24].colour, PylonLevelColour(8));
    // Each segment spans 30 degrees and the ring closes.
    const double a0 = std::atan2(v[7 * 24].z, v[7 * 24].x), a1 = std::atan2(v[7 * 24 + 1].z, v[7 * 24 + 1].x);
    EXPECT_NEAR(a1 - a0, 30.0 * M_PI / 180.0, 1e-5);
    // The last vertex of the ring, the end of its twelfth segment, must fall on the first, or the
    // ring would show a gap.
    EXPECT_NEAR(v[7 * 24 + 23].x, v[7 * 24].x, 1e-4f);
    // The call is all or nothing: with room for one vertex too few it returns 0, not a partial
    // count, so a caller can't draw an incomplete volume by mistake.
    EXPECT_EQ(sphere.lines(v.data(), 383), 0);

    const PylonVolume box{PylonShapeBox, 4, 3, 2};
    ASSERT_EQ(box.lines(v.data(), 128), 128);
    // The box is centred, so its height of 3 puts ring 0 at y = -1.5 and ring 15 at 1.5.
    EXPECT_NEAR(v[0].y, -1.5f, 1e-6f);
    EXPECT_NEAR(v[15 * 8].y, 1.5f, 1e-6f);
    // With four segments in a ring, both ends of a segment are corners, so all eight vertices of
    // ring 0 have |x| = 4 / 2 and |z| = 2 / 2.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(std::fabs(v[i].x), 2.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(v[i].z), 1.0f, 1e-6f);
    }
    EXPECT_EQ(box.lines(v.data(), 127), 0);

    const PylonVolume cone{PylonShapeCone, 6, 3, 0};
    ASSERT_EQ(cone.lines(v.data(), 384), 384);
    EXPECT_NEAR(std::hypot(v[0].x, v[0].z), 6.0f, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(v[15 * 24].y, 3.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(v[15 * 24].x, v[15 * 24].z), 0.0f, 1e-5f);
    // The radius shrinks by a fifteenth of the base radius from ring to ring: ring 5 has 6 * 10 /
    // 15 = 4, and ring 15 closes to a point at the apex.
    EXPECT_NEAR(std::hypot(v[5 * 24].x, v[5 * 24].z), 6.0f * 10.0f / 15.0f, 1e-5f);

    const PylonVolume other{3, 1, 1, 1};
    EXPECT_EQ(other.lines(v.data(), 384), 0);
}

// An avatar standing in the world: its presence answers its avatar face, a step and a position.
class AvatarDouble final : public PiWobPresence, public PiWobAvatar
{
public:
    explicit AvatarDouble(u64 doid) : doid_(doid) {}
    u64 doid() override { return doid_; }
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // The cast comes before the conversion to void*, because with two base classes the
        // PiWobAvatar part need not start where the object does. This answer is what sets an
        // avatar apart from PropDouble, which does not override the method.
        return name == InterfaceStringId<PiWobAvatar>() ? static_cast<PiWobAvatar*>(this) : nullptr;
    }
    // The skeleton faces, when the avatar has a skeleton (the humanoid face only while humanoid).
    void* getInterface(const StringId& name, int version) override
    {
        // Answers version -1 and no other, so a caller asking for another version is told there is
        // no skeleton.
        if (skeleton == nullptr || version != -1)
            return nullptr;
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(skeleton);
        if (humanoid && name == InterfaceStringId<PixHumanoid>())
            return static_cast<PixHumanoid*>(skeleton);
        return nullptr;
    }
    u64 presenceDoid() override { return doid_; }
    u64 presenceCurrentStep() override { return step; }
    // The step asked for is ignored: the present place is the answer for whatever step is given,
    // with the same radius of 0.5 that the fixture gives the directory.
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = where;
        *r = 0.5;
        return 0;
    }
    Triple presencePosition() override { return where; }

    // Kept apart from the position held in the directory. A test has to change both, which is what
    // the fixture's Move does; Place sets the directory's alone.
    Triple where{0, 0, 0};
    // Nonzero, because the pylon passes over an avatar at step 0. Tests set it to 0 to make an
    // avatar vanish without moving it.
    u64 step = 5;
    // Borrowed: the test that sets it owns the skeleton.
    RecordingSkeletonLinks* skeleton = nullptr;
    bool humanoid = true;

private:
    u64 doid_;
};

// Something else in the world, not an avatar.
class PropDouble final : public PiWobPresence
{
public:
    Triple presencePosition() override { return kPlace; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = kPlace;
        *r = 0.5;
        return 0;
    }
    // Nonzero like an avatar's step, so the step can't be the reason the pylon reports nothing for
    // this object.
    u64 presenceCurrentStep() override { return 5; }
};

// One event as the recorder received it. The name and position are copied out of the event's
// pointers, so a test can read them long after the call that delivered them.
struct Fact
{
    u32 kind;
    u64 pylon;
    u64 avatar;
    std::u16string name;
    float position[3];
    u64 carriable = 0;
    u64 vehicle = 0;
};

// Stands in for the fact sender and keeps what arrives as an event. The other two ways of sending
// are accepted and dropped, so a fact sent through them would not appear in the list.
class FactRecorder final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent& e, u64 doid, const float* p, double) override
    {
        // The event's first doid is the pylon, the second the carried tool and the third the
        // vehicle; the avatar comes as a separate argument. A null name is turned into an empty
        // one, since a string can't be built from a null pointer.
        facts.push_back({e.kind, e.firstDoid, doid, e.pylonName ? e.pylonName : u"", {p[0], p[1], p[2]},
                         e.secondDoid, e.thirdDoid});
    }
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}

    std::vector<Fact> facts;
};

// Sets up an environment, an operating world and one pylon at kPlace: a sphere of radius 10,
// recording on, polling at 0.5 s. The pylon itself is not set operating here; the two tests that
// need that do it themselves. Tests call poll with a time of their own, or move the clock and call
// step.
class PylonFixture : public ::testing::Test
{
protected:
    PylonFixture() : env_(NewHashingEnvironment()), world_(NewWorldPresenceDatabase())
    {
        PixEnvironment* e = env_->environment();
        // The world has to have the environment, and the environment the world's directory and the
        // fact sender, before the pylon's first step, which already polls.
        world_->setEnvironment(e);
        world_->setRunMode(RunModeOperating);
        SetWobPresenceDirectory(e, world_->wobPresenceDirectory());
        SetDataWarehouseFactSender(e, &facts_);
        pylon_.setEnvironment(e);
        pylon_.setDoid(kPylonDoid);
        pylon_.setDiraType(1);
        // The pylon takes its time from this clock, so step polls by virtual time and the interval
        // test doesn't wait for real seconds.
        pylon_.setPollClock(&clock_);
        EXPECT_EQ(pylon_.setPosition(kPlace, 0, false), WobPlaceResult::Ok);
        // The sizes of all three shapes are set although the sphere is in use, so a test can
        // change the shape alone and still have a usable volume.
        pylon_.setFieldsInUse(PylonRecordingOn);
        pylon_.setPollTime(0.5);
        pylon_.setShape(PylonShapeSphere);
        pylon_.setSphere(10.0);
        pylon_.setBox(10, 10, 10);
        pylon_.setCone(10, 10);
        // Takes up the settings. Tests that change the shape or its sizes step again before they
        // look at the volume.
        pylon_.step();
    }
    ~PylonFixture() override
    {
        // The pylon is a member and is destroyed after this body, when the environment and world
        // are already gone. It has to let go of them here, while both still exist.
        pylon_.setRunMode(RunModeReboot);
        // The entries go while the avatars they point to are alive, and before the world that owns
        // the directory is deleted.
        for (WobPresenceNode* n : nodes_)
            directory()->removePresence(n);
        world_->setRunMode(RunModeReboot);
        // The world was given the environment, so it is deleted first.
        world_->deleteMe();
        env_->deleteMe();
    }

    PixWobPresenceDirectory* directory() { return world_->wobPresenceDirectory(); }
    WobPresenceNode* Place(PiWobPresence* p, const Triple& where)
    {
        // The node is remembered for the destructor to remove. A test that removes a node itself
        // must not register it through Place, or it would be removed twice.
        WobPresenceNode* n = directory()->addPresence(p);
        directory()->updatePresence(n, where, 0.5);
        nodes_.push_back(n);
        return n;
    }
    void Move(WobPresenceNode* n, AvatarDouble* a, const Triple& where)
    {
        // The avatar's own position and the directory's entry change together, so the pylon gets
        // the same answer from either.
        a->where = where;
        directory()->updatePresence(n, where, 0.5);
    }

    // Avatars outlive their entries in the directory.
    AvatarDouble& NewAvatar(u64 doid)
    {
        avatars_.emplace_back(doid);
        return avatars_.back();
    }

    // A deque, because adding at its end leaves references to earlier elements valid. The
    // directory and the tests hold pointers and references to these avatars, which a growing
    // vector would break.
    std::deque<AvatarDouble> avatars_;
    PropDouble prop_;
    PoxHashingEnvironment* env_;
    PoxWorldPresenceDatabase* world_;
    FactRecorder facts_;
    VirtualClock clock_;
    // Declared after the clock and the recorder it was given pointers to, so it is destroyed
    // before them.
    DataWarehousePylon pylon_;
    std::vector<WobPresenceNode*> nodes_;
};

TEST_F(PylonFixture, OneEnteredFactForThreePollsAndOneLeftFactWithTheLastPosition)
{
    ASSERT_TRUE(pylon_.readyToGoOperating());
    // The stored position is compared within 0.01 and not for equality, here and in the later
    // tests.
    ASSERT_NEAR(pylon_.position().y(), 6000000.0, 0.01);
    AvatarDouble& avatar = NewAvatar(4242);
    // An offset of (3, 1, 0) is 3.16 from the centre, well inside the radius of 10.
    const Triple inside(kPlace.x() + 3.0, kPlace.y() + 1.0, kPlace.z());
    avatar.where = inside;
    WobPresenceNode* node = Place(&avatar, inside);
    // The prop stands at the very centre of the volume, yet the fact count below leaves no room
    // for it: having no avatar face, it is not tracked.
    Place(&prop_, kPlace);
    pylon_.poll(1.0);
    const Triple stillInside(kPlace.x() + 4.0, kPlace.y() + 1.0, kPlace.z());
    // A move within the volume sends nothing, but the next poll takes note of the new position for
    // the fact sent on leaving.
    Move(node, &avatar, stillInside);
    pylon_.poll(2.0);
    pylon_.poll(3.0);
    ASSERT_EQ(facts_.facts.size(), 1u);
    EXPECT_EQ(facts_.facts[0].kind, PylonFactEntered);
    EXPECT_EQ(facts_.facts[0].pylon, kPylonDoid);
    EXPECT_EQ(facts_.facts[0].avatar, 4242u);
    // The entered fact has the position of the first poll, x = 3, not the later 4.
    EXPECT_FLOAT_EQ(facts_.facts[0].position[0], static_cast<float>(inside.x()));
    EXPECT_EQ(pylon_.trackedCount(), 1);
    Move(node, &avatar, Triple(kPlace.x() + 30.0, kPlace.y(), kPlace.z()));
    pylon_.poll(4.0);
    ASSERT_EQ(facts_.facts.size(), 2u);
    EXPECT_EQ(facts_.facts[1].kind, PylonFactLeft);
    // The left fact tells where the avatar was last seen inside, x = 4, and not the 30 at which
    // the poll found it outside.
    EXPECT_FLOAT_EQ(facts_.facts[1].position[0], static_cast<float>(stillInside.x()));
    EXPECT_EQ(pylon_.trackedCount(), 0);
    // An avatar at step 0 is passed over.
    avatar.step = 0;
    Move(node, &avatar, inside);
    pylon_.poll(5.0);
    // Back inside but at step 0, the avatar brings neither a second entered fact nor any tracking.
    EXPECT_EQ(facts_.facts.size(), 2u);
}

// The facts through the data-warehouse sender and the fact sender, over UDP on 127.0.0.1, into
// the receiver's handler and its daily file: one line per fact, the avatar's doid and position in
// the fact's text, the pylon's name and doids in its query.
TEST_F(PylonFixture, FactsReachTheDataWarehouseFileOverTheLoopback)
{
    // The clock's date decides the name of the daily file read below, 20090214.
    constexpr double kFeb14Noon = 1234612800.0;  // 2009-02-14 12:00 UTC
    DataWarehouseLoopback loop(kFeb14Noon);
    // Takes the place of the recorder, which is why the recorder's list must stay empty in this
    // test.
    SetDataWarehouseFactSender(env_->environment(), loop.sender());
    ASSERT_TRUE(pylon_.setObjectName(GetStringId(u"North Gate")));
    AvatarDouble& avatar = NewAvatar(4242);
    const Triple inside(kPlace.x() + 3.0, kPlace.y() + 1.0, kPlace.z());
    avatar.where = inside;
    WobPresenceNode* node = Place(&avatar, inside);
    pylon_.poll(1.0);
    Move(node, &avatar, Triple(kPlace.x() + 30.0, kPlace.y(), kPlace.z()));
    pylon_.poll(2.0);
    EXPECT_TRUE(facts_.facts.empty());

    // The tool and vehicle doids are 0, since the avatar has no skeleton and their recording bits
    // are off. The space in the name arrives as a plus sign.
    const std::string query = ",1234612800.000000,pylonnamekey=North+Gate&pylondoidkey=900&pyloncarriabledoidkey=0"
                              "&pylonvehicledoidkey=0&authdoid=0\n";
    // The two lines differ in their kind alone, 1 for entered and 2 for left: the left fact
    // repeats x = 3, the last position inside, although the avatar has gone to 30.
    const std::string entered = ",1,4242,3.000000,6000001.000000,0.000000" + query;
    const std::string left = ",2,4242,3.000000,6000001.000000,0.000000" + query;
    // Reads the file anew at every call, so the wait below sees lines as they are added.
    const auto day = [&] { return loop.file("datawarehouse.20090214.txt"); };
    // Waits for the fact that was sent last. The file is then read once into text, so the checks
    // that follow look at the same contents.
    ASSERT_TRUE(loop.runUntil([&] { return day().find(left) != std::string::npos; })) << day();
    const std::string text = day();
    EXPECT_NE(text.find(entered), std::string::npos) << text;
    EXPECT_LT(text.find(entered), text.find(left)) << text;
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // file begins with the sender's quoted address. The port varies and is left out.
    EXPECT_EQ(text.rfind("\"127.0.0.1:", 0), 0u) << text;
    // Both facts went to the avatar's home host.
    EXPECT_EQ(loop.homesAsked(), (std::vector<u64>{4242, 4242}));
}

// Without a fact sender the avatars are still tracked; nothing is sent.
TEST_F(PylonFixture, WithoutAFactSenderTheFactsAreSkipped)
{
    SetDataWarehouseFactSender(env_->environment(), nullptr);
    AvatarDouble& avatar = NewAvatar(31);
    avatar.where = kPlace;
    WobPresenceNode* node = Place(&avatar, kPlace);
    pylon_.poll(1.0);
    // With the recorder disconnected, the tracked count is the evidence that the pylon still
    // follows avatars in and out.
    EXPECT_EQ(pylon_.trackedCount(), 1);
    Move(node, &avatar, Triple(kPlace.x() + 50.0, kPlace.y(), kPlace.z()));
    pylon_.poll(2.0);
    EXPECT_EQ(pylon_.trackedCount(), 0);
    EXPECT_TRUE(facts_.facts.empty());
}

// The carried tool (attachment 2) and the vehicle are asked of a humanoid skeleton only, each
// under its own recording bit.
TEST_F(PylonFixture, CarriedToolAndVehicleDoidsFromAHumanoidSkeleton)
{
    RecordingSkeletonLinks skeleton;
    // Attachment 1 holds a decoy: if the pylon looked at the wrong attachment, 555 would turn up
    // in place of 9001.
    skeleton.held = {{2, 9001}, {1, 555}};
    skeleton.vehicle = 7007;
    struct Case
    {
        const char* what;
        u32 bits;
        bool withSkeleton;
        bool humanoid;
        u64 carriable;
        u64 vehicle;
    };
    const Case cases[] = {
        {"both recorded", PylonRecordingOn | PylonRecordTools | PylonRecordVehicles, true, true, 9001, 7007},
        {"tools only", PylonRecordingOn | PylonRecordTools, true, true, 9001, 0},
        {"vehicles only", PylonRecordingOn | PylonRecordVehicles, true, true, 0, 7007},
        {"neither", PylonRecordingOn, true, true, 0, 0},
        {"not humanoid", PylonRecordingOn | PylonRecordTools | PylonRecordVehicles, true, false, 0, 0},
        {"no skeleton", PylonRecordingOn | PylonRecordTools | PylonRecordVehicles, false, true, 0, 0},
    };
    u64 doid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No step follows, so the poll itself must go by the new bits.
        pylon_.setFieldsInUse(c.bits);
        skeleton.heldAsked.clear();
        skeleton.vehicleAsked = 0;
        // A new doid and avatar for each case, so the first poll sees it enter. The avatars of
        // earlier cases stay in the directory, 50 away and outside the volume.
        AvatarDouble& avatar = NewAvatar(++doid);
        avatar.skeleton = c.withSkeleton ? &skeleton : nullptr;
        avatar.humanoid = c.humanoid;
        avatar.where = kPlace;
        WobPresenceNode* node = Place(&avatar, kPlace);
        facts_.facts.clear();
        pylon_.poll(1.0);
        Move(node, &avatar, Triple(kPlace.x() + 50.0, kPlace.y(), kPlace.z()));
        pylon_.poll(2.0);
        ASSERT_EQ(facts_.facts.size(), 2u);
        // The doids belong in both facts, the entered and the left one.
        for (const Fact& f : facts_.facts) {
            EXPECT_EQ(f.avatar, doid);
            EXPECT_EQ(f.carriable, c.carriable);
            EXPECT_EQ(f.vehicle, c.vehicle);
        }
        const bool asks = c.withSkeleton && c.humanoid;
        // Two facts make two questions about attachment 2. With the bit clear or no humanoid face,
        // the skeleton must not be asked at all, which a doid of 0 in the fact would not prove by
        // itself.
        const std::vector<u32> heldAsked =
            asks && (c.bits & PylonRecordTools) ? std::vector<u32>{2, 2} : std::vector<u32>{};
        EXPECT_EQ(skeleton.heldAsked, heldAsked);
        EXPECT_EQ(skeleton.vehicleAsked, asks && (c.bits & PylonRecordVehicles) ? 2 : 0);
    }
}

// Switching recording off freezes the tracking and does not clear it. The avatar leaves while
// recording is off, so its left fact comes with the first poll after recording is on again.
TEST_F(PylonFixture, RecordingOffSendsNothingAndKeepsTheTrackedState)
{
    AvatarDouble& avatar = NewAvatar(7);
    WobPresenceNode* node = Place(&avatar, kPlace);
    avatar.where = kPlace;
    pylon_.poll(1.0);
    ASSERT_EQ(facts_.facts.size(), 1u);
    pylon_.setFieldsInUse(0);
    pylon_.step();
    Move(node, &avatar, Triple(kPlace.x() + 50, kPlace.y(), kPlace.z()));
    pylon_.poll(2.0);
    EXPECT_EQ(facts_.facts.size(), 1u);
    // Still counted although the avatar is 50 away: the poll did not look.
    EXPECT_EQ(pylon_.trackedCount(), 1);
    pylon_.setFieldsInUse(PylonRecordingOn);
    pylon_.step();
    pylon_.poll(3.0);
    ASSERT_EQ(facts_.facts.size(), 2u);
    EXPECT_EQ(facts_.facts[1].kind, PylonFactLeft);
}

TEST_F(PylonFixture, AWatchedAvatarsDomainEndingFreesItsNodeWithoutAFact)
{
    ObjectInOwnDomain<AvatarDouble> doomed(55);
    doomed.object->where = kPlace;
    // Registered directly and not through Place, because this test removes the node itself and the
    // fixture would remove it again.
    WobPresenceNode* node = directory()->addPresence(doomed.object);
    directory()->updatePresence(node, kPlace, 0.5);
    pylon_.poll(1.0);
    ASSERT_EQ(pylon_.trackedCount(), 1);
    ASSERT_EQ(facts_.facts.size(), 1u);
    // The presence leaves the directory before its object's domain ends, so the directory is not
    // left pointing to an object that is gone.
    directory()->removePresence(node);
    doomed.end();
    // The tracked node is freed by the domain's end itself, with no poll in between.
    EXPECT_EQ(pylon_.trackedCount(), 0);
    pylon_.poll(2.0);
    // The avatar gets no left fact, neither when its domain ends nor at the next poll.
    EXPECT_EQ(facts_.facts.size(), 1u);
}

TEST_F(PylonFixture, PollsWhenTheIntervalHasPassed)
{
    AvatarDouble& avatar = NewAvatar(9);
    avatar.where = kPlace;
    Place(&avatar, kPlace);
    // The fixture's step polled at 1,000 s.
    clock_.setTime(1000.5);
    // Exactly 0.5 s after the last poll is not enough; more than the interval has to pass. At
    // 1000.6 it has, and the avatar is found.
    pylon_.step();
    EXPECT_EQ(facts_.facts.size(), 0u);
    clock_.setTime(1000.6);
    pylon_.step();
    ASSERT_EQ(facts_.facts.size(), 1u);
    // Gone, but the next poll is not due before 0.5 s have passed.
    avatar.step = 0;
    clock_.setTime(1001.1);
    pylon_.step();
    EXPECT_EQ(facts_.facts.size(), 1u);
    // The interval counts from the poll at 1000.6, so 1001.2 is 0.6 s later and due. A tracked
    // avatar that has gone to step 0 is reported as left, though its position never changed.
    clock_.setTime(1001.2);
    pylon_.step();
    EXPECT_EQ(facts_.facts.size(), 2u);
}

TEST_F(PylonFixture, TheShapeChoosesItsMember)
{
    EXPECT_EQ(pylon_.volume().shape, static_cast<u32>(PylonShapeSphere));
    EXPECT_EQ(pylon_.volume().a, 10.0);
    // Sets the box while the sphere is still the shape in use; the sizes of the shapes are stored
    // side by side, so the sphere's radius outlasts the change.
    pylon_.setBox(2.0, 3.0, 4.25);
    pylon_.setShape(PylonShapeBox);
    pylon_.step();
    EXPECT_EQ(pylon_.store().sphere.radius, 10.0);  // kept
    EXPECT_EQ(pylon_.volume().shape, static_cast<u32>(PylonShapeBox));
    EXPECT_DOUBLE_EQ(pylon_.volume().c, 4.2);  // 0.2 steps from 0.2
    // A value out of range is refused with false and not clamped. Sizes run from 0.2 to 1001, so
    // 0.1 and 1001.2 fail while 1001.0, the upper end, is taken.
    EXPECT_FALSE(pylon_.setShape(3));
    EXPECT_FALSE(pylon_.setSphere(0.1));
    EXPECT_FALSE(pylon_.setSphere(1001.2));
    EXPECT_TRUE(pylon_.setSphere(1001.0));
    EXPECT_FALSE(pylon_.setPollTime(0.4));
    EXPECT_FALSE(pylon_.setPollTime(3600.5));
    // Rounded to steps of 0.5 counted from 0.5: (1.3 - 0.5) / 0.5 = 1.6, which rounds to 2 steps
    // and gives 1.5.
    EXPECT_TRUE(pylon_.setPollTime(1.3));
    EXPECT_DOUBLE_EQ(pylon_.store().secondsBetweenPolls, 1.5);
}

TEST_F(PylonFixture, ShowPylonsTogglesThePresenceOnce)
{
    PixEnvironment* e = env_->environment();
    EXPECT_FALSE(pylon_.presenceRegistered());
    e->setIntegerVariable(DataWarehousePylonDisplayEnvName, 1, true);
    pylon_.step();
    EXPECT_TRUE(pylon_.presenceRegistered());
    // A second step with the variable unchanged must not register the pylon again; the count below
    // would be 2 if it did.
    pylon_.step();
    int found = 0;
    PixWobPresenceIterator* it = directory()->presencesInSphere(kPlace, 20.0);
    // The directory hands out the pylon's presence part, so the pylon is converted to that base
    // before the pointers are compared.
    while (PiWobPresence* p = it->nextPresence())
        found += p == static_cast<PiWobPresence*>(&pylon_) ? 1 : 0;
    it->releaseIterator();
    EXPECT_EQ(found, 1);
    e->setIntegerVariable(DataWarehousePylonDisplayEnvName, 0, true);
    pylon_.step();
    EXPECT_FALSE(pylon_.presenceRegistered());
}

// Operating where there is a viewer, the pylon draws its volume's rings through its viewable helper,
// and only while its presence is shown.
TEST_F(PylonFixture, DrawnThroughItsViewableHelperWhileShown)
{
    PixEnvironment* e = env_->environment();
    // The viewer, renderer and buffer factory are in place before the pylon goes operating, since
    // that is when it gets its helper and bundle and registers as a viewable.
    PixRenVbufFactoryOwner* buffers = NewRenVbufFactory();
    RegisteringViewer viewer;
    RecordingRenderer renderer;
    viewer.renderer = &renderer;
    viewer.vertexBufferFactory = buffers->asFactory();
    SetViewer(e, &viewer);
    pylon_.setRunMode(RunModeOperating);
    PoxViewableHelper1* helper = pylon_.viewableHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_NE(pylon_.bundle(), nullptr);
    EXPECT_EQ(viewer.viewable, static_cast<PixViewable*>(&pylon_));
    EXPECT_EQ(pylon_.getInterface(InterfaceStringId<PixViewable>(), 0), static_cast<PixViewable*>(&pylon_));
    // Operating alone doesn't show the pylon: the subviewable is off, and render draws nothing
    // until the variable is set and a step has noticed it.
    EXPECT_EQ(helper->renderDesc(0)->enabled, 0);
    pylon_.render(nullptr);
    EXPECT_TRUE(renderer.draws.empty());
    e->setIntegerVariable(DataWarehousePylonDisplayEnvName, 1, true);
    pylon_.step();
    ASSERT_TRUE(pylon_.presenceRegistered());
    // Shown: the subviewable is on and describes the pylon's place and reach.
    EXPECT_EQ(helper->renderDesc(0)->enabled, 1);
    const ViewerSubviewableDescNode* node = helper->subviewable(0);
    ASSERT_NE(node, nullptr);
    // Compared exactly with the pylon's own position, but with kPlace within 0.01, since the
    // stored position may differ from the one asked for.
    EXPECT_EQ(node->centre.x(), pylon_.position().x());
    EXPECT_EQ(node->centre.y(), pylon_.position().y());
    EXPECT_EQ(node->centre.z(), pylon_.position().z());
    EXPECT_NEAR(node->centre.y(), kPlace.y(), 0.01);
    EXPECT_EQ(node->radius, 10.0);
    pylon_.render(nullptr);
    ASSERT_EQ(renderer.draws.size(), 1u);  // the sphere's 16 rings of 12 segments in one bundle
    EXPECT_EQ(renderer.draws[0].bundle, pylon_.bundle()->asBbuf());
    // 16 rings * 12 segments * 2 ends = 384, the count that lines gives for a sphere.
    EXPECT_EQ(pylon_.vertexBuffer()->numVertices(), 384);
    e->setIntegerVariable(DataWarehousePylonDisplayEnvName, 0, true);
    pylon_.step();
    EXPECT_EQ(helper->renderDesc(0)->enabled, 0);
    pylon_.render(nullptr);
    // Still the one draw from before: hidden again, render added none.
    EXPECT_EQ(renderer.draws.size(), 1u);
    // The order matters: the pylon stops operating while its viewer is still there, the
    // environment then forgets the viewer, a local of this test, and released buffers are flushed
    // before their factory is deleted. The fixture's destructor sets RunModeReboot once more on
    // the same pylon.
    pylon_.setRunMode(RunModeFrozen);
    SetViewer(e, nullptr);
    pylon_.setRunMode(RunModeReboot);
    RenFlushReleasedBuffers();
    delete buffers;
}

TEST(DataWarehousePylonFactory, RegisteredUnderItsTypeName)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"DataWarehousePylon"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->diraHeapSize(), 131072u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    PiDira* d = f->createDira();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->runMode(), RunModeFrozen);
    // The presence interface is not given out at version 1.
    EXPECT_EQ(d->getInterface(InterfaceStringId<PiWobPresence>(), 1), nullptr);
    // The created object belongs to the caller, which deletes it as its concrete type.
    delete static_cast<DataWarehousePylon*>(d);
}


TEST(DataWarehousePylonEdprops, TheEighteenEdpropsAndTheirDefaults)
{
    const EdpropTypeDesc* t = DataWarehousePylonEdpropTypeDescs();
    struct Row
    {
        const char16_t* id;
        const char16_t* label;
        EdpropType type;
        const char16_t* category;
    };
    // The position in this table is the index by which values are set, read and defaulted, so a
    // row put in the middle would shift the numbers used here and in
    // EdpropsSetTheRecordAndReadBack.
    const Row rows[DataWarehousePylonEdpropCount] = {
        {u"objectName", u"objectName", EdpropTypeString, u"Uncategorized"},
        {u"posOrDel", u"posOrDel", EdpropTypePosOrDel, u"Uncategorized"},
        {u"heading", u"heading", EdpropTypeFloatRange, u"Uncategorized"},
        {u"recordingOn", u"pylon turned on?", EdpropTypeIntegerRange, u"Uncategorized"},
        {u"recordVehicles", u"record vehicles?", EdpropTypeIntegerRange, u"Uncategorized"},
        {u"recordTools", u"record tools?", EdpropTypeIntegerRange, u"Uncategorized"},
        {u"pollTime", u"poll freq.(s)", EdpropTypeFloatRange, u"Uncategorized"},
        {u"shape", u"shape", EdpropTypeEnumeration, u"Uncategorized"},
        {u"sphereRadius", u"sphere radius", EdpropTypeFloatRange, u"Uncategorized"},
        {u"boxWidth", u"box width", EdpropTypeFloatRange, u"Uncategorized"},
        {u"boxHeight", u"box height", EdpropTypeFloatRange, u"Uncategorized"},
        {u"boxLength", u"box length", EdpropTypeFloatRange, u"Uncategorized"},
        {u"coneHeight", u"cone height", EdpropTypeFloatRange, u"Uncategorized"},
        {u"coneRadius", u"cone radius", EdpropTypeFloatRange, u"Uncategorized"},
        {u"visClass", u"visClass", EdpropTypeEnumeration, u"Standard"},
        {u"retrieveStep", u"retrieveStep", EdpropTypeUint64, u"Standard"},
        {u"retainOldStep", u"retainOldStep", EdpropTypeIntegerRange, u"Standard"},
        {u"droppedStep", u"droppedStep", EdpropTypeUint64, u"Standard"},
    };
    for (u32 i = 0; i < DataWarehousePylonEdpropCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(t[i].editableId), rows[i].id);
        EXPECT_EQ(std::u16string(t[i].name), rows[i].label);
        EXPECT_EQ(t[i].type, rows[i].type);
        EXPECT_EQ(std::u16string(t[i].category), rows[i].category);
    }
    // Index 6 is the poll time. Its limits and step are the ones setPollTime keeps to, so the
    // editor offers no value that the pylon would refuse.
    EXPECT_FLOAT_EQ(t[6].floatRange.minimum, 0.5f);
    EXPECT_FLOAT_EQ(t[6].floatRange.maximum, 3600.0f);
    EXPECT_FLOAT_EQ(t[6].floatRange.step, 0.5f);
    ASSERT_EQ(t[7].enumeration.count, 3u);
    EXPECT_EQ(std::u16string(t[7].enumeration.names[2]), u"Cone");
    EXPECT_FLOAT_EQ(t[13].floatRange.minimum, 0.2f);
    EXPECT_FLOAT_EQ(t[13].floatRange.maximum, 1001.0f);
    EXPECT_EQ(t[14].enumeration.count, 16u);

    DataWarehousePylon pylon;
    PixEditableObject* e = pylon.editable();
    EXPECT_EQ(std::u16string(e->name()), u"DataWarehousePylon");
    EXPECT_EQ(e->numChildren(), 0u);
    EXPECT_EQ(e->child(0), nullptr);
    EdpropValue v;
    ASSERT_TRUE(e->defaultEdpropValue(0, &v));
    EXPECT_EQ(std::u16string(StringId(v.string).chars()), u"DataWarehousePylon");
    // Not every edprop has a default: posOrDel has none, and the call says so by returning false.
    EXPECT_FALSE(e->defaultEdpropValue(1, &v));
    struct Default
    {
        u32 index;
        double value;
    };
    // Heading, poll time, sphere radius and cone radius. The heading's default, -181, is below
    // -180.
    for (const Default d : {Default{2, -181.0}, Default{6, 0.5}, Default{8, 10.0}, Default{13, 10.0}}) {
        ASSERT_TRUE(e->defaultEdpropValue(d.index, &v));
        EXPECT_FLOAT_EQ(v.floatRange, static_cast<float>(d.value)) << d.index;
    }
    for (u32 i : {3u, 4u, 5u}) {
        ASSERT_TRUE(e->defaultEdpropValue(i, &v));
        EXPECT_EQ(v.integerRange, 1) << i;
    }
    ASSERT_TRUE(e->defaultEdpropValue(7, &v));
    EXPECT_EQ(v.enumeration, 0u);
    ASSERT_TRUE(e->defaultEdpropValue(14, &v));
    EXPECT_EQ(v.enumeration, 9u);  // InternalInvisible
    // Index 18 is one past the last edprop and is refused, not read.
    EXPECT_FALSE(e->defaultEdpropValue(18, &v));
    pylon.setRunMode(RunModeReboot);
}

// The type is set along with the value because the editor checks it: an integer value given to a
// float edprop is refused, even if the number would fit.
EdpropValue FloatValue(double v)
{
    EdpropValue out;
    out.type = EdpropTypeFloatRange;
    out.floatRange = static_cast<float>(v);
    return out;
}

EdpropValue IntValue(s32 v)
{
    EdpropValue out;
    out.type = EdpropTypeIntegerRange;
    out.integerRange = v;
    return out;
}

TEST_F(PylonFixture, EdpropsSetTheRecordAndReadBack)
{
    auto* e = static_cast<PixEditableObject*>(pylon_.getInterface(InterfaceStringId<PixEditableObject>(), 0));
    ASSERT_EQ(e, pylon_.editable());
    // The flags each set or clear their own bit.
    EXPECT_EQ(e->setEdpropValue(4, IntValue(1)), EdpropSetResultOk);
    EXPECT_EQ(e->setEdpropValue(5, IntValue(1)), EdpropSetResultOk);
    // Recording was on from the fixture. Clearing its bit must leave the two set just before, so
    // the record ends with vehicles and tools alone.
    EXPECT_EQ(e->setEdpropValue(3, IntValue(0)), EdpropSetResultOk);
    EXPECT_EQ(pylon_.store().fieldsInUseBits, PylonRecordVehicles | PylonRecordTools);
    // A flag takes 0 or 1. The 2 is refused and the stored 0 stays, as the reading below confirms.
    EXPECT_EQ(e->setEdpropValue(3, IntValue(2)), EdpropSetResultUnusableValue);
    EdpropValue v;
    ASSERT_TRUE(e->getEdpropValue(4, &v));
    EXPECT_EQ(v.integerRange, 1);
    ASSERT_TRUE(e->getEdpropValue(3, &v));
    EXPECT_EQ(v.integerRange, 0);

    struct Case
    {
        u32 index;
        double value;
        EdpropSetResult result;
        double stored;
    };
    // The rows run in order, and a refused value must leave the earlier one: 0.4 is refused and
    // 1.5 still reads back, and the cone radius keeps the fixture's 10. Sizes round to steps of
    // 0.2 from 0.2: (7.33 - 0.2) / 0.2 = 35.65, so 36 steps, 7.4. A heading of 12.5, midway
    // between 12.4 and 12.6, goes up.
    const Case cases[] = {
        {6, 1.3, EdpropSetResultOk, 1.5},      {6, 0.4, EdpropSetResultUnusableValue, 1.5},
        {8, 7.33, EdpropSetResultOk, 7.4},     {8, 1001.2, EdpropSetResultUnusableValue, 7.4},
        {9, 2.0, EdpropSetResultOk, 2.0},      {10, 3.0, EdpropSetResultOk, 3.0},
        {11, 4.25, EdpropSetResultOk, 4.2},    {12, 0.2, EdpropSetResultOk, 0.2},
        {13, 0.1, EdpropSetResultUnusableValue, 10.0}, {2, 180.0, EdpropSetResultOk, 180.0},
        {2, 12.5, EdpropSetResultOk, 12.6},    {2, 180.2, EdpropSetResultUnusableValue, 12.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        EXPECT_EQ(e->setEdpropValue(c.index, FloatValue(c.value)), c.result);
        ASSERT_TRUE(e->getEdpropValue(c.index, &v));
        EXPECT_NEAR(v.floatRange, c.stored, 1e-4);
    }
    EXPECT_EQ(e->setEdpropValue(8, IntValue(5)), EdpropSetResultUnusableValue);
    EdpropValue shape;
    shape.type = EdpropTypeEnumeration;
    shape.enumeration = PylonShapeBox;
    EXPECT_EQ(e->setEdpropValue(7, shape), EdpropSetResultOk);
    shape.enumeration = 3;
    EXPECT_EQ(e->setEdpropValue(7, shape), EdpropSetResultUnusableValue);
    pylon_.step();
    // Shape 3 was refused, so the box chosen before it is what the step takes up, with the width
    // and length from the table as its a and c.
    EXPECT_EQ(pylon_.volume().shape, static_cast<u32>(PylonShapeBox));
    EXPECT_DOUBLE_EQ(pylon_.volume().a, 2.0);
    EXPECT_DOUBLE_EQ(pylon_.volume().c, 4.2);
    EXPECT_EQ(e->setEdpropValue(18, shape), EdpropSetResultUnidentifiableEdprop);
    // No host entry here: the admin's edprops are refused.
    EXPECT_EQ(e->setEdpropValue(15, [] {
        // The type is the one edprop 15 expects, so the refusal can't come from a type mismatch.
        EdpropValue s;
        s.type = EdpropTypeUint64;
        s.uint64 = 5;
        return s;
    }()), EdpropSetResultUnusableValue);
}

// A view segment along x at a height above the centre, against each shape.
TEST_F(PylonFixture, ClickedWhereTheSegmentMeetsTheVolume)
{
    auto* click = static_cast<PixWobClickable*>(pylon_.getInterface(InterfaceStringId<PixWobClickable>(), -1));
    ASSERT_EQ(click, static_cast<PixWobClickable*>(&pylon_));
    pylon_.setBox(2.0, 3.0, 4.0);
    // The height comes first here, 6 and then the radius 2, the reverse of PylonVolume, where a
    // cone's a is the radius and b the height.
    pylon_.setCone(6.0, 2.0);
    struct Case
    {
        u32 shape;
        double y;
        double z;
        bool hit;
    };
    // Since the segment runs along x, a case is decided by y and z. For the sphere, (7, 7) is 9.90
    // from the centre and hits, (7.1, 7.1) is 10.04 and misses. At y = 0.1 the cone's radius is 2
    // * 5.9 / 6 = 1.97, so 1.9 hits; at y = 3 it is 1, so 2.1 misses.
    const Case cases[] = {
        {PylonShapeSphere, 9.9, 0.0, true}, {PylonShapeSphere, 10.1, 0.0, false},
        {PylonShapeSphere, 7.0, 7.0, true}, {PylonShapeSphere, 7.1, 7.1, false},
        {PylonShapeBox, 1.4, 1.9, true},    {PylonShapeBox, 1.6, 0.0, false},
        {PylonShapeBox, 0.0, 2.1, false},   {PylonShapeCone, 5.9, 0.0, true},
        {PylonShapeCone, 0.1, 1.9, true},   {PylonShapeCone, 6.1, 0.0, false},
        {PylonShapeCone, -0.1, 0.0, false}, {PylonShapeCone, 3.0, 2.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape << " " << c.y << " " << c.z);
        pylon_.setShape(c.shape);
        // Without this step the click could be tested against the shape of the case before.
        pylon_.step();
        Triple a = kPlace, b = kPlace, hit(0, 0, 0);
        a.add(Triple(-50.0, c.y, c.z));
        b.add(Triple(50.0, c.y, c.z));
        EXPECT_EQ(click->clickTest(a, b, &hit), c.hit);
        if (c.hit) {
            // The hit point lies on the segment, so its y and z are the segment's own. Where along
            // x it was met is not checked.
            EXPECT_NEAR(hit.y() - kPlace.y(), c.y, 1e-6);
            EXPECT_NEAR(hit.z() - kPlace.z(), c.z, 1e-6);
        }
    }
}

TEST_F(PylonFixture, TheEditingFrameIsTheVolumesExtentWhileOperating)
{
    pylon_.setBox(2.0, 3.0, 4.0);
    pylon_.setShape(PylonShapeBox);
    pylon_.step();
    Mat4Float m;
    Triple p;
    FastOri o;
    // Refused while the pylon isn't operating, even though its volume is already set.
    EXPECT_FALSE(pylon_.editingFrame(&m, &p, &o));
    pylon_.setRunMode(RunModeOperating);
    ASSERT_TRUE(pylon_.editingFrame(&m, &p, &o));
    // The diagonal carries the full width, height and length, not half sizes; the place comes back
    // separately in p.
    EXPECT_FLOAT_EQ(m.element(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(m.element(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(m.element(2, 2), 4.0f);
    EXPECT_FLOAT_EQ(m.element(3, 0), 0.0f);
    EXPECT_NEAR(p.y(), kPlace.y(), 0.01);
}

}  // namespace
