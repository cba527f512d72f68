// The ball on the step physics over a flat ground: placed, it falls, bounces with its sound and
// comes to rest; thrown, it rolls with its roll sounds; its parts go out as state records and
// received parts change it; and two runs of the same throw end in the same state.
#include "Store/ZamtaBall.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSimpleObject.h"
#include "Store/ZamtaBallDasp.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPartStore.h"
#include "Store/ZamtaBallPhysics.h"
#include "Store/ZamtaBallSounds.h"
#include "Tbuf/PoTbuf.h"

#include "NarrowText.h"
#include "RecordingDiraEntry.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "Env/PoxHashingEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The manager stub files the recording entry under this id and the ball is given the same id,
// which is how its sent records end up in the entry.
constexpr u64 kDoid = 0x77;

// A whole small world around one ball: clock, ground, sound manager and a recording entry for what
// it sends. Tests build their own, so no state passes between them. The ball is already operating
// after construction but has no placement until place() is called.
class ZamtaBallWorld
{
public:
    // The order matters. Clock, dira manager and sounds are in the environment before the ball
    // receives it, and the ground directory is set on the body before the run mode changes.
    // Operating comes last, once environment, id and type are all known.
    ZamtaBallWorld()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        PixEnvironment* e = env->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        SetSoundManager3(e, &sounds);
        diraMan.admins[kDoid] = &entry;
        ground.fillsMedia = true;
        ground.doid = 4;
        directory.shapes = {&ground};
        ball = NewZamtaBall();
        ball->body()->setPresenceDirectory(&directory);
        ball->body()->setCollisionClass(1);
        PiDira* d = ball->dira();
        d->setEnvironment(e);
        d->setDoid(kDoid);
        d->setDiraType(1);
        d->setRunMode(RunModeOperating);
    }
    // The ball goes first, while the environment, ground and recorders it was wired to still
    // exist; the members themselves are destroyed after this body has run.
    ~ZamtaBallWorld()
    {
        ball->release();
        env->deleteMe();
    }
    // Sets the placement through the defaults, which is also what makes the ball ready to go
    // operating. Called again later, it moves the ball to the new place.
    void place(const Triple& at)
    {
        EdpropPosOrDel p{};
        p.posMode = 0;
        p.position = at;
        ball->setEdpropDefaults(p);
    }
    // One world step: the clock advances, the ball steps and its frame is drawn.
    void step(int n = 1)
    {
        // The clock advances first, so the ball computes the step that position() and velocity()
        // read afterwards. The frame update follows the step and therefore sees its result.
        for (int i = 0; i < n; ++i) {
            clock.advance();
            ball->dira()->step();
            ball->frameUpdate();
        }
    }
    Triple position()
    {
        Triple p;
        ball->body()->posVelSource()->positionAt(&p, clock.currentStepNumber);
        return p;
    }
    Triple velocity()
    {
        Triple v;
        ball->body()->posVelSource()->velocityAt(&v, clock.currentStepNumber);
        return v;
    }
    RecordingSoundManager3::Source* source(size_t i) { return sounds.sources.at(i).get(); }

    // Held by a raw pointer and freed with deleteMe() in the destructor. The initializer runs
    // before the constructor body, which needs it.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    TestWobClock clock;
    StubDiraMan diraMan;
    RecordingDiraEntry entry;
    RecordingSoundManager3 sounds;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    PoxZamtaBall* ball = nullptr;
};

// Wraps a number as a float-range value, since an edprop value carries its type beside its
// content.
EdpropValue Float(float v)
{
    EdpropValue e;
    e.type = EdpropTypeFloatRange;
    e.floatRange = v;
    return e;
}

TEST(ZamtaBall, PlacedItFallsBouncesAndComesToRest)
{
    ZamtaBallWorld w;
    w.place(Triple(0, 3, 0));
    EXPECT_NEAR(w.ball->radius(), 0.3, 1e-12);
    EXPECT_EQ(w.ball->color(), 0xFFFFFFu);
    EXPECT_NEAR(w.position().y(), 3.0, 1e-3);
    // Twenty steps are enough to see it falling; the next 300 give the bounces time to die out.
    w.step(20);
    EXPECT_LT(w.position().y(), 3.0);
    w.step(300);
    // At rest on the ground, its centre one radius above it.
    EXPECT_NEAR(w.position().y(), 0.3, 0.02);
    // A squared speed below 0.01 means slower than 0.1.
    EXPECT_LT(w.velocity().lengthSquared(), 0.01);
    ASSERT_EQ(w.sounds.sources.size(), 5u);
    EXPECT_GE(w.source(3)->plays, 1);  // the landing bounced
}

TEST(ZamtaBall, ThrownItRollsWithTwoRollSounds)
{
    ZamtaBallWorld w;
    w.place(Triple(0, 0.3, 0));
    // Lets the ball settle on the ground first, so that it is in contact when it is set moving.
    w.step(30);
    w.ball->body()->setPosVel(w.clock.currentStepNumber, Triple(0, 0.3, 0), Triple(3.5, 0, 0));
    w.step(10);
    EXPECT_GT(w.position().x(), 0.5);
    int playing = 0;
    for (int i = 0; i < 3; ++i)
        if (w.source(i)->plays > 0) {
            ++playing;
            EXPECT_GT(w.source(i)->vol, 0.0);
            // The throw's 3.5 is half the speed of full volume, so no roll sound may exceed half
            // of 0.085. The small margin is for rounding.
            EXPECT_LE(w.source(i)->vol, 0.085 * 0.5 + 1e-9);
            EXPECT_NEAR(w.source(i)->bend, ZamtaBallPitchBend(0.3), 1e-12);
        }
    EXPECT_EQ(playing, 2);
}

// Follows the parts both ways. The first step sends the full set, a received part waits for the
// next step, and a local edit works at once but is sent a step later. The sent list is cleared in
// between, so the last check sees only what the edit caused.
TEST(ZamtaBall, ItsPartsGoOutAsStateRecordsAndReceivedOnesChangeIt)
{
    ZamtaBallWorld w;
    // The run mode is already set, but without a placement the ball is not ready.
    EXPECT_FALSE(w.ball->dira()->readyToGoOperating());
    w.place(Triple(0, 1, 0));
    EXPECT_TRUE(w.ball->dira()->readyToGoOperating());
    EXPECT_EQ(NarrowText(w.ball->dira()->name().text()), "ZamtaBall");
    w.step();
    std::vector<u32> codes;
    for (const std::vector<u8>& b : w.entry.sent)
        codes.push_back(b.at(0));
    // The sub-editables' records first: the grab helper's icon, the art helper's header (with
    // the ball model) and its skin header; then the ball's parts.
    EXPECT_EQ(codes, (std::vector<u32>{128, 129, 129, 0, 5, 9, 32, 33, 34}));
    std::vector<ZamtaBallDasp> helpers;
    // The size check keeps a short list from being overrun; the ASSERT after the loop then ends
    // the test before the helpers are indexed.
    for (size_t i = 0; i < 3 && i < w.entry.sent.size(); ++i) {
        const std::vector<u8>& bytes = w.entry.sent[i];
        PoTbuf* sent = NewTbuf();
        // The recorded bytes are copied into a fresh buffer because this form of the demarshal
        // reads from a buffer. It is deleted in the same round.
        std::memcpy(sent->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
        ZamtaBallDasp d{};
        unsigned used = 0;
        EXPECT_EQ(ZamtaBallDaspDemarshal(sent, 0, sent->length(), &d, &used), Ok);
        sent->deleteMe(TBUF_HERE);
        helpers.push_back(d);
    }
    ASSERT_EQ(helpers.size(), 3u);
    EXPECT_EQ(helpers[0].grabHelper.code, 32u);
    EXPECT_EQ(NarrowText(helpers[0].grabHelper.icon.filename.chars()), "Icon/ico_ball.png");
    EXPECT_EQ(helpers[1].artHelper.code, 32u);
    EXPECT_EQ(NarrowText(helpers[1].artHelper.header.model.filename.chars()), "cm/m089cm_ballbladder.model");
    // A received physical part is applied at the next step.
    ZamtaBallDasp phys{};
    phys.code = 33;
    phys.phys = {1.0, 200, 0.5, 0.5, 0.5};
    PoTbuf* buffer = ZamtaBallDaspMarshal(phys);
    // The sink takes the part but the radius is still 0.3 on the next line: received values are
    // latched and applied only when the ball steps.
    ASSERT_TRUE(w.ball->dira()->daspSink()->takeDasp(buffer, 0, buffer->length()));
    EXPECT_NEAR(w.ball->radius(), 0.3, 1e-12);
    w.step();
    EXPECT_NEAR(w.ball->radius(), 1.0, 1e-12);
    EXPECT_NEAR(w.ball->body()->ball()->helper()->contactState()->mass, 200.0, 1e-9);
    // An edited size is applied at once and sent at the next step.
    w.entry.sent.clear();
    EXPECT_EQ(w.ball->setEdprop(ZamtaBallEdpropRadius, Float(0.5f)), EdpropSetResultOk);
    EXPECT_NEAR(w.ball->radius(), 0.5, 1e-12);
    // The refused value must not disturb the 0.5 already stored or cause another part to be sent.
    EXPECT_EQ(w.ball->setEdprop(ZamtaBallEdpropRadius, Float(5.01f)), EdpropSetResultUnusableValue);
    w.step();
    // Only the physical part goes out again (the body's own records travel beside it).
    std::vector<u32> again;
    // Records with code 2 are left out, as they go out for the moving body whether or not anything
    // was edited.
    for (const std::vector<u8>& b : w.entry.sent)
        if (b.at(0) != 2)
            again.push_back(b.at(0));
    EXPECT_EQ(again, std::vector<u32>{33});
}

// Reads defaults first, then values after setting them. Mass shows that the stored value is
// returned and not the one passed in: 123.44 lands on the grid as 123.4.
TEST(ZamtaBall, EdpropsReadBackWhatWasSet)
{
    ZamtaBallWorld w;
    w.place(Triple(0, 2, 0));
    EdpropValue v;
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropObjectName, &v));
    EXPECT_EQ(NarrowText(v.string.chars()), "ZamtaBall");
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropPosOrDel, &v));
    EXPECT_EQ(v.posOrDel.posMode, 0);
    EXPECT_NEAR(v.posOrDel.position.y(), 2.0, 1e-3);
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropVisClass, &v));
    EXPECT_EQ(v.integerRange, 2);
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropMass, &v));
    EXPECT_EQ(v.floatRange, 100.0f);
    ASSERT_EQ(w.ball->setEdprop(ZamtaBallEdpropMass, Float(123.44f)), EdpropSetResultOk);
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropMass, &v));
    EXPECT_NEAR(v.floatRange, 123.4f, 1e-4);
    EdpropValue doid;
    doid.type = EdpropTypeDoid;
    doid.doid = 55;
    ASSERT_EQ(w.ball->setEdprop(ZamtaBallEdpropProductId, doid), EdpropSetResultOk);
    ASSERT_TRUE(w.ball->getEdprop(ZamtaBallEdpropProductId, &v));
    EXPECT_EQ(v.doid, 55u);
    // Valid indexes run from 0 to 14, so 15 is the first that must fail.
    EXPECT_FALSE(w.ball->getEdprop(15, &v));
}

// Checks the clamping along the whole path, from a marshalled part through the sink and the next
// step to the body's contact state, where the physics reads it. Mass 459.5, for example, arrives
// as 300.
TEST(ZamtaBall, ReceivedPhysicalValuesReachTheBodyClampedToTheEditableRanges)
{
    ZamtaBallWorld w;
    w.place(Triple(0, 1, 0));
    ZamtaBallDasp phys{};
    phys.code = 33;
    phys.phys = {5.12, 459.5, 1.28, 2.56, 2.56};  // the largest values the part carries
    PoTbuf* buffer = ZamtaBallDaspMarshal(phys);
    ASSERT_TRUE(w.ball->dira()->daspSink()->takeDasp(buffer, 0, buffer->length()));
    w.step();
    const RovivBallContactState* body = w.ball->body()->ball()->helper()->contactState();
    EXPECT_EQ(w.ball->radius(), 5.0);
    EXPECT_EQ(body->mass, 300.0);
    EXPECT_EQ(body->bounceFactor, 0.99);
    EXPECT_EQ(body->staticFrictionGain, 2.0);
    EXPECT_EQ(body->kineticFrictionGain, 2.0);
}

TEST(ZamtaBall, TwoRunsOfTheSameThrowEndInTheSameState)
{
    // Each call builds a new world, so the runs share no clock, body or recorder.
    const auto run = [] {
        ZamtaBallWorld w;
        w.place(Triple(0, 2, 0));
        w.step();
        w.ball->body()->setPosVel(w.clock.currentStepNumber, Triple(0, 2, 0), Triple(2.25, 1.5, -0.75));
        std::string trace;
        for (int i = 0; i < 200; ++i) {
            w.step();
            const Triple p = w.position();
            // Copying the coordinates into plain doubles makes the trace depend on their bits
            // alone, not on the layout of Triple. A difference in the last bit at any of the 200
            // steps changes the trace.
            const double v[3] = {p.x(), p.y(), p.z()};
            trace.append(reinterpret_cast<const char*>(v), sizeof v);
        }
        // The hash covers the whole path, while the final position lets the test show that the
        // ball moved; two balls lying still would also agree.
        return std::make_pair(std::hash<std::string>()(trace), w.position());
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    EXPECT_GT(first.second.x(), 1.0);  // it did travel
}

// Freezing clears the part store and replaces the body, so what was set on the old body is gone.
// The test repeats the constructor's wiring in the same order, with Operating last, before placing
// the ball elsewhere.
TEST(ZamtaBall, StoppedAndStartedAgainItIsPlacedAnew)
{
    ZamtaBallWorld w;
    w.place(Triple(0, 2, 0));
    w.step(5);
    w.ball->dira()->setRunMode(RunModeFrozen);
    EXPECT_FALSE(w.ball->partStore()->held(ZamtaBallPartPhys));
    // A new body: the environment has no directory, so the test gives it the ground.
    w.ball->body()->setPresenceDirectory(&w.directory);
    w.ball->body()->setCollisionClass(1);
    w.ball->dira()->setEnvironment(w.env->environment());
    w.ball->dira()->setDoid(kDoid);
    w.ball->dira()->setDiraType(1);
    w.ball->dira()->setRunMode(RunModeOperating);
    w.step();
    w.place(Triple(4, 2, 0));
    w.step(5);
    // It falls straight down from the new place, so x stays at 4 while y drops below 2.
    EXPECT_NEAR(w.position().x(), 4.0, 1e-3);
    EXPECT_LT(w.position().y(), 2.0);
}

// Makes a ball through the registry by its type name and not with NewZamtaBall(). The interface
// lookups must lead from the dira to the ball and back to the same dira.
TEST(ZamtaBall, TheFactoryMakesBalls)
{
    FidEnableFidsInThread();
    PiDiraFactory* factory = GetOrMakeDiraFactory(GetStringId(ZamtaBallTypeName));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(NarrowText(factory->typeName().chars()), "ZamtaBall");
    // The registry's one number per class: the 0x20000 of the ball's factory.
    EXPECT_EQ(factory->diraHeapSize(), 0x20000u);
    PiDira* d = factory->createDira();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->runMode(), 1);
    EXPECT_EQ(d->getInterface(InterfaceStringId<PiDira>(), -1), d);
    auto* ball = static_cast<PoxZamtaBall*>(d->getInterface(InterfaceStringId<PoxZamtaBall>(), -1));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->dira(), d);
    // The dira and the ball are two faces of one object, so one release is enough.
    ball->release();
}

// The editor sees the fifteen edprops and the two helpers as sub-editables, by their paths.
TEST(ZamtaBall, TheEditorReachesItsEdpropsAndItsTwoSubEditablesByPath)
{
    ZamtaBallWorld w;
    PixEditableObject* e = w.ball->editableObject();
    ASSERT_NE(e, nullptr);
    // Compared as untyped addresses, so the lookup has to return the editable-object face itself
    // and not just some pointer into the ball.
    EXPECT_EQ(w.ball->dira()->getInterface(InterfaceStringId<PixEditableObject>(), -1), static_cast<void*>(e));
    EXPECT_EQ(e->numEdprops(), 15u);
    ASSERT_EQ(e->numChildren(), 2u);
    EXPECT_EQ(NarrowText(e->childEditableName(0)), "grabHelper");
    EXPECT_EQ(NarrowText(e->childDescription(0)), "Grab Helper");
    EXPECT_EQ(NarrowText(e->childEditableName(1)), "artHelper");
    EXPECT_EQ(NarrowText(e->childDescription(1)), "Art Helper");
    WChar kind[EditableObjectKindTextSize] = {};
    EXPECT_EQ(NarrowText(e->kindText(kind)), "ZamtaBall");

    w.place(Triple(0, 1, 0));
    struct File
    {
        const WChar* path;
        const char* value;
    };
    for (const File& f : {File{u"grabHelper/icon", "Icon/ico_ball.png"},
                          File{u"artHelper/modelName", "cm/m089cm_ballbladder.model"}}) {
        SCOPED_TRACE(NarrowText(f.path));
        PixEditableObject* owner = nullptr;
        u32 index = 0;
        // The part before the slash picks the sub-editable and the rest names its edprop. The
        // index counts within the returned owner, so the value is read from the owner and not from
        // the ball.
        ASSERT_EQ(ResolveEdpropPathRecursive(f.path, e, &owner, &index), Ok);
        EdpropValue v;
        ASSERT_TRUE(owner->getEdpropValue(index, &v));
        EXPECT_EQ(NarrowText(v.filename.chars()), f.value);
    }
    // A ball edprop by its path: in bounds it is stored, out of bounds it is not.
    EdpropValue radius = ZamtaBallEdpropDefault(ZamtaBallEdpropRadius);
    radius.floatRange = 0.5f;
    EXPECT_EQ(ApplyEdpropToObject(u"radius", radius, e, false), EdpropSetResultOk);
    radius.floatRange = 6.0f;
    EXPECT_EQ(ApplyEdpropToObject(u"radius", radius, e, false), EdpropSetResultUnusableValue);
    EXPECT_EQ(e->setEdpropValue(15, radius), EdpropSetResultUnidentifiableEdprop);
    EdpropValue stored;
    ASSERT_TRUE(e->getEdpropValue(ZamtaBallEdpropRadius, &stored));
    // Still 0.5, so neither the refused 6.0 nor the unknown index 15 changed the stored radius.
    EXPECT_FLOAT_EQ(stored.floatRange, 0.5f);
    // The placement has no default of its own.
    EdpropValue none;
    EXPECT_FALSE(e->defaultEdpropValue(ZamtaBallEdpropPosOrDel, &none));
    EXPECT_TRUE(e->defaultEdpropValue(ZamtaBallEdpropColor, &none));
}

}  // namespace
