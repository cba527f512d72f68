// A paint ball's effects: the hit at its step pushes the victim and reaches a paintable object, the
// hit as shown reaches it too and pushes its skeleton, an avatar behind its forcefield takes
// neither, the zone attribute that forbids shooting, the effect a struck object shows, and the hit, splat and drip sounds.
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "ZamtaCore/RunMode.h"

#include "PaintgunAmmoRecords.h"
#include "RecordingPaintVictim.h"
#include "RecordingSoundManager3.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Only the address is used: cast to PixViewer*, it gives the environment a non-null viewer. There
// is no viewer object behind it, so nothing may be called through that pointer.
int sViewerToken;

// Compares by component with an absolute tolerance of 1e-6, since forces such as 24000 x 0.6 come
// out of a normalized direction and may carry rounding.
void ExpectNear(const Triple& got, const Triple& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.z(), want.z(), 1e-6);
}

// The shooter is compared by its doid, not by pointer; a hit reported with a null shooter is
// expected to carry 0.
void ExpectHit(const PaintgunHitRecord& hit, u64 shooter, const Triple& position, const Triple& velocity)
{
    EXPECT_EQ(hit.shooter, shooter);
    ExpectNear(hit.position, position);
    ExpectNear(hit.velocity, velocity);
}

// Each test starts with a configured helper and one bullet effect, but with no viewer, sound
// manager or clock. Tests that need something shown or heard call withViewerAndSounds() first; the
// others rely on their absence.
class Bullet : public ::testing::Test
{
protected:
    Bullet()
    {
        env = NewHashingEnvironment();
        helper.setEnvironment(env->environment());
        helper.setDoid(0x51);
        shooter.doidValue = 0x99;
        // Every push expected below follows from this value unless the test configures code 37
        // again: 0.4 x 60000 = 24000.
        configure(37, [](PaintgunAmmoHelperDasp& r) { r.forceMultiplier = 0.4; });
        bullet = helper.newBulletEffect(RenderSettingsBlock{});
    }
    // The order matters. Members are destroyed after this body in reverse order of declaration, so
    // sounds and clock go before helper; freezing the helper here makes it release its sounds
    // while the sound manager still exists. The environment goes last because the helper was given
    // it.
    ~Bullet() override
    {
        bullet->release();
        helper.setRunMode(RunModeFrozen);
        env->deleteMe();
    }

    // Changes one member of the ammunition configuration. The set function must fill the member
    // that the code selects, for example forceMultiplier for 37 or explodes for 35.
    template <class F>
    void configure(u32 code, F set)
    {
        ApplyAmmoRecord(helper, code, set);
    }

    // The run mode is switched last: entering RunModeOperating is when the helper loads its
    // sounds, so the sound manager must already be in the environment by then.
    void withViewerAndSounds()
    {
        SetViewer(env->environment(), reinterpret_cast<PixViewer*>(&sViewerToken));
        SetSoundManager3(env->environment(), &sounds);
        helper.setPlatformClock(&clock);
        helper.setRunMode(RunModeOperating);
    }

    std::vector<std::u16string> playedNames()
    {
        std::vector<std::u16string> names;
        for (const auto& p : sounds.played)
            names.push_back(p.name);
        return names;
    }

    // Owned by the fixture: assigned in the constructor and given back with deleteMe() in the
    // destructor.
    PoxHashingEnvironment* env;
    PaintgunAmmoHelper helper;
    PaintgunAmmoHelperBullet* bullet = nullptr;
    RecordingPaintVictim victim;
    RecordingPaintVictim shooter;
    RecordingSoundManager3 sounds;
    PoVirtTimeClock clock;
};

TEST_F(Bullet, HitAtItsStepPushesAndReachesThePaintTarget)
{
    const Triple at(1, 2, 3);
    // The velocity (3, 0, 4) has length 5 and so direction (0.6, 0, 0.8); times 24000 that is the
    // expected force (14400, 0, 19200). The paint target gets the raw velocity, not the direction.
    bullet->hitReported(4200, &shooter, &victim, at, Triple(3, 0, 4));
    ASSERT_EQ(victim.paintedAtStep.size(), 1u);
    EXPECT_EQ(victim.paintedAtStep[0].first, 4200u);
    ExpectHit(victim.paintedAtStep[0].second, 0x99, at, Triple(3, 0, 4));
    EXPECT_TRUE(victim.painted.empty());
    // 0.4 x 60000 along the velocity, whatever the ball's speed.
    ASSERT_EQ(victim.pushes.size(), 1u);
    EXPECT_EQ(victim.pushes[0].step, 4200);
    EXPECT_EQ(victim.pushes[0].unused0, 1u);
    EXPECT_EQ(victim.pushes[0].unused1, 0u);
    ExpectNear(victim.pushes[0].force, Triple(14400, 0, 19200));
    // A null shooter is allowed and is reported as doid 0. The speed is now 300 instead of 5, yet
    // the force is still 24000 long, which shows that only the direction counts.
    bullet->hitReported(4201, nullptr, &victim, at, Triple(0, -300, 0));
    ASSERT_EQ(victim.pushes.size(), 2u);
    ExpectNear(victim.pushes[1].force, Triple(0, -24000, 0));
    ExpectHit(victim.paintedAtStep[1].second, 0, at, Triple(0, -300, 0));
}

TEST_F(Bullet, PushScalesWithTheForceMultiplierAndNeedsADirection)
{
    // Replaces the 0.4 set by the constructor on a bullet that already exists. The push becomes
    // 0.25 x 60000 = 15000 along (0, 0, -1).
    configure(37, [](PaintgunAmmoHelperDasp& r) { r.forceMultiplier = 0.25; });
    bullet->hitReported(10, &shooter, &victim, Triple(0, 0, 0), Triple(0, 0, -2));
    ASSERT_EQ(victim.pushes.size(), 1u);
    ExpectNear(victim.pushes[0].force, Triple(0, 0, -15000));
    // A still ball has no direction to push in; the target still hears of the hit.
    bullet->hitReported(11, &shooter, &victim, Triple(0, 0, 0), Triple(0, 0, 0));
    // The count stays at 1 from the first hit, while the paint target has now heard of both. A
    // zero velocity cannot be normalized, so the push has to be skipped without skipping the
    // notification.
    EXPECT_EQ(victim.pushes.size(), 1u);
    EXPECT_EQ(victim.paintedAtStep.size(), 2u);
}

TEST_F(Bullet, ShownHitReachesThePaintTarget)
{
    const Triple at(-4, 0.5, 9);
    // With no viewer set, paint() still tells the target through its shown-hit call, here painted
    // and not paintedAtStep. Only the visible part, the effect and the hit() flag, depends on the
    // viewer.
    bullet->paint(&shooter, &victim, at, Triple(10, 0, 0), Triple(0, 1, 0));
    ASSERT_EQ(victim.painted.size(), 1u);
    ExpectHit(victim.painted[0], 0x99, at, Triple(10, 0, 0));
    EXPECT_TRUE(victim.paintedAtStep.empty());
    // Showing pushes nothing; the push belongs to the hit at its step.
    EXPECT_TRUE(victim.pushes.empty());
    // Without a viewer nothing is shown.
    EXPECT_FALSE(bullet->hit());
    EXPECT_TRUE(victim.effects.empty());
}

TEST_F(Bullet, VictimsWithoutTheFacesAreLeftAlone)
{
    // Makes the victim offer neither the paint target nor the push face, so both calls must cope
    // with an object that lacks them.
    victim.paintable = false;
    victim.pushable = false;
    bullet->hitReported(3, &shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0));
    bullet->paint(&shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
    EXPECT_TRUE(victim.painted.empty());
    EXPECT_TRUE(victim.paintedAtStep.empty());
    EXPECT_TRUE(victim.pushes.empty());
    // A null victim must be tolerated as well. There is nothing to record here, so the test passes
    // if both calls simply return.
    bullet->hitReported(3, &shooter, nullptr, Triple(1, 1, 1), Triple(1, 0, 0));
    bullet->paint(&shooter, nullptr, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
}

TEST_F(Bullet, AvatarBehindItsForcefieldIsNeitherPushedNorPainted)
{
    // Needed for the empty effects and sounds below to mean anything: without a viewer the effect
    // would be missing even with the forcefield off.
    withViewerAndSounds();
    victim.isAvatar = true;
    victim.forcefieldOn = true;
    bullet->hitReported(5, &shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0));
    bullet->paint(&shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
    EXPECT_TRUE(victim.pushes.empty());
    EXPECT_TRUE(victim.paintedAtStep.empty());
    EXPECT_TRUE(victim.painted.empty());
    EXPECT_TRUE(victim.effects.empty());
    EXPECT_TRUE(sounds.played.empty());
    // Both hitReported() and paint() ran against the forcefield, but only one of them may report
    // the stopped damage; a count of 2 would mean the same ball was counted twice.
    EXPECT_EQ(victim.stoppedDamage, 1);
    // Told where the forcefield stopped it.
    EXPECT_EQ(victim.stoppedAt.x(), 1.0);
    EXPECT_EQ(victim.stoppedAt.y(), 1.0);
    EXPECT_EQ(victim.stoppedAt.z(), 1.0);
    EXPECT_FALSE(bullet->hit());
    // The forcefield off, the avatar is struck like any object.
    victim.forcefieldOn = false;
    bullet->hitReported(6, &shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0));
    bullet->paint(&shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
    EXPECT_EQ(victim.pushes.size(), 1u);
    EXPECT_EQ(victim.paintedAtStep.size(), 1u);
    EXPECT_EQ(victim.painted.size(), 1u);
    // Still 1 from the earlier ball: an unprotected avatar gets the push and the paint instead of
    // a stopped-damage report.
    EXPECT_EQ(victim.stoppedDamage, 1);
}

TEST_F(Bullet, ZoneAttributeForbidsShootingWhereItReadsZero)
{
    struct Case
    {
        const char* what;
        bool zoneMan;
        bool attribute;
        const char16_t* value;
        u64 doid;
        Triple position;
        bool accepted;
    };
    // Only a target with a doid, away from the origin and inside a zone that has the attribute can
    // be refused. An empty value counts as zero and refuses, while 12 accepts, so the value is not
    // merely compared with 1.
    const Case cases[] = {
        {"no zone manager", false, true, u"0", 0x77, Triple(5, 0, 5), true},
        {"zone without the attribute", true, false, u"", 0x77, Triple(5, 0, 5), true},
        {"attribute 0", true, true, u"0", 0x77, Triple(5, 0, 5), false},
        {"attribute 1", true, true, u"1", 0x77, Triple(5, 0, 5), true},
        {"attribute 12", true, true, u"12", 0x77, Triple(5, 0, 5), true},
        {"empty attribute", true, true, u"", 0x77, Triple(5, 0, 5), false},
        {"target without doid", true, true, u"0", 0, Triple(5, 0, 5), true},
        {"target at the origin", true, true, u"0", 0x77, Triple(0, 0, 0), true},
        {"target outside the zone", true, true, u"0", 0x77, Triple(50, 0, 50), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneDouble zone;
        // Puts (5, 0, 5) inside the zone and (50, 0, 50) outside. The origin is inside too, so the
        // origin case is accepted because of the position itself and not because the zone was
        // missed.
        zone.containsFn = [](const Triple& p) { return p.x() < 10 && p.z() < 10; };
        if (c.attribute)
            zone.attributes[u"PaintgunAllowedToShoot"] = {2, c.value};
        ZoneManDouble zones;
        zones.zones.push_back(&zone);
        SetZoneMan(c.zoneMan ? &zones : nullptr, env->environment());
        victim.doidValue = c.doid;
        victim.position = c.position;
        EXPECT_EQ(bullet->acceptsTarget(&victim), c.accepted);
        // The zone and its manager are locals of this loop pass, so the environment must drop its
        // pointer before they are destroyed.
        SetZoneMan(nullptr, env->environment());
    }
}

TEST_F(Bullet, SticksWhenTheAmmunitionExplodes)
{
    configure(35, [](PaintgunAmmoHelperDasp& r) { r.explodes = 1; });
    // The bullet was created before either configure() call, so sticks() has to follow the
    // helper's current configuration and not a value taken at creation.
    EXPECT_TRUE(bullet->sticks());
    configure(35, [](PaintgunAmmoHelperDasp& r) { r.explodes = 0; });
    EXPECT_FALSE(bullet->sticks());
}

TEST_F(Bullet, StruckObjectShowsTheAmmunitionsEffect)
{
    configure(38, [](PaintgunAmmoHelperDasp& r) { r.effectName.effect = StringIdToStringIdLeaky(GetStringId(u"Slime")); });
    configure(39, [](PaintgunAmmoHelperDasp& r) { r.effectMagnitude = 0.75; });
    withViewerAndSounds();
    bullet->paint(&shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
    EXPECT_TRUE(bullet->hit());
    ASSERT_EQ(victim.effects.size(), 1u);
    // This pointer stays in use after the effect name is changed below, so the source must answer
    // from the helper's current configuration rather than from a copy made when the ball struck.
    PixWobEffectSource* source = victim.effects[0];
    EXPECT_EQ(source->doid(), 0x51u);
    EXPECT_EQ(std::u16string(source->effectName()), u"Slime");
    EXPECT_EQ(source->effectMagnitude(), 0.75);
    EXPECT_EQ(source->getInterface(InterfaceStringId<PixWobEffectSource>(), -1), static_cast<void*>(source));
    EXPECT_EQ(source->getInterface(InterfaceStringId<PixPaintgunTarget>(), -1), nullptr);
    // No effect configured: the empty name.
    configure(38, [](PaintgunAmmoHelperDasp& r) { r.effectName.effect = StringIdLeaky(); });
    EXPECT_EQ(std::u16string(source->effectName()), u"");
}

TEST_F(Bullet, ShownHitPushesTheStruckSkeletonAtTheHitPoint)
{
    victim.hasSkeleton = true;
    // Without a viewer nothing is shown, so the skeleton is not pushed.
    bullet->paint(&shooter, &victim, Triple(1, 2, 3), Triple(0, 50, 0), Triple(0, 1, 0));
    EXPECT_TRUE(victim.skeletonPushes.empty());
    withViewerAndSounds();
    // forceMultiplier 0.4: 24000 along the ball's flight, at the hit point, whatever its speed.
    bullet->paint(&shooter, &victim, Triple(1, 2, 3), Triple(0, 50, 0), Triple(0, 1, 0));
    ASSERT_EQ(victim.skeletonPushes.size(), 1u);
    ExpectNear(victim.skeletonPushes[0].first, Triple(1, 2, 3));
    ExpectNear(victim.skeletonPushes[0].second, Triple(0, 24000, 0));
    bullet->paint(&shooter, &victim, Triple(-1, 0, 0), Triple(3, 0, -4), Triple(0, 1, 0));
    ASSERT_EQ(victim.skeletonPushes.size(), 2u);
    // (3, 0, -4) has length 5, so the direction (0.6, 0, -0.8) times 24000 gives this force.
    ExpectNear(victim.skeletonPushes[1].second, Triple(14400, 0, -19200));
    // A still ball has no direction: no push, but the effect is still shown.
    bullet->paint(&shooter, &victim, Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 1, 0));
    EXPECT_EQ(victim.skeletonPushes.size(), 2u);
    // One effect for each of the three paint() calls made since the viewer was set, the still ball
    // included; the first call, without a viewer, added none.
    EXPECT_EQ(victim.effects.size(), 3u);
    // An avatar behind its forcefield is not pushed.
    victim.isAvatar = true;
    victim.forcefieldOn = true;
    bullet->paint(&shooter, &victim, Triple(1, 2, 3), Triple(0, 50, 0), Triple(0, 1, 0));
    EXPECT_EQ(victim.skeletonPushes.size(), 2u);
}

TEST_F(Bullet, OperatingLoadsTheSoundsAndStoppingReleasesThem)
{
    withViewerAndSounds();
    std::vector<std::u16string> names;
    std::vector<double> volumes;
    for (const auto& s : sounds.sources) {
        names.push_back(s->name);
        volumes.push_back(s->vol);
        EXPECT_EQ(s->mode, SoundMode3d);
    }
    // The comparison covers order as well as names, and the volumes below are matched by position:
    // eleven sources at 0.1, then BulletHit at 0.85. Adding or moving a sound means changing both
    // lists.
    const std::vector<std::u16string> expected = {
        u"Paintgun/splat_hit_1.ogg",  u"Paintgun/splat_hit_2.ogg",  u"Paintgun/splat_hit_3.ogg",
        u"Paintgun/splat_hit_4.ogg",  u"Paintgun/splat_miss_1.ogg", u"Paintgun/splat_miss_2.ogg",
        u"Paintgun/splat_miss_3.ogg", u"Paintgun/drip_1.ogg",       u"Paintgun/drip_2.ogg",
        u"Paintgun/drip_3.ogg",       u"Paintgun/drip_4.ogg",       u"Paintgun/BulletHit.ogg"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(volumes, std::vector<double>({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.85}));
    helper.setRunMode(RunModeFrozen);
    for (const auto& s : sounds.sources)
        EXPECT_TRUE(s->released);
}

TEST_F(Bullet, NoSoundManagerPlaysNothing)
{
    // Sets up by hand what withViewerAndSounds() does, minus the sound manager and the platform
    // clock, so paint() has to show the hit with neither of them.
    SetViewer(env->environment(), reinterpret_cast<PixViewer*>(&sViewerToken));
    helper.setRunMode(RunModeOperating);
    bullet->paint(&shooter, &victim, Triple(1, 1, 1), Triple(1, 0, 0), Triple(0, 1, 0));
    EXPECT_TRUE(bullet->hit());
    EXPECT_EQ(victim.painted.size(), 1u);
}

TEST_F(Bullet, PaintPlaysTheHitAndASplatByThePresenceKind)
{
    withViewerAndSounds();
    struct Case
    {
        u8 kind;
        const char16_t* prefix;
        double range;
    };
    for (const Case& c : {Case{1, u"Paintgun/splat_hit_", 80.0}, Case{0, u"Paintgun/splat_miss_", 45.0}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The manager keeps adding to this list, so the first case's sounds must go before the
        // second case is counted.
        sounds.played.clear();
        victim.kind = c.kind;
        const Triple at(2, 3, 4);
        bullet->paint(&shooter, &victim, at, Triple(9, 9, 9), Triple(0, 1, 0));
        // Exactly two sounds, the ball's hit first and the splat second. No drip appears because
        // the helper is not stepped here.
        ASSERT_EQ(sounds.played.size(), 2u);
        EXPECT_EQ(sounds.played[0].name, u"Paintgun/BulletHit.ogg");
        ExpectNear(sounds.played[0].at, at);
        // rfind with position 0 tests for a prefix. The numbered variant is left open, since any
        // of the splat sounds of that kind may be picked.
        EXPECT_EQ(sounds.played[1].name.rfind(c.prefix, 0), 0u) << std::string(sounds.played[1].name.begin(), sounds.played[1].name.end());
        EXPECT_EQ(sounds.played[1].volume, 1.0);
        EXPECT_EQ(sounds.played[1].range, c.range);
        ExpectNear(sounds.played[1].at, at);
        // The splat stays where it landed: its sound has no velocity although the ball flew at (9,
        // 9, 9).
        ExpectNear(sounds.played[1].velocity, Triple(0, 0, 0));
    }
}

TEST_F(Bullet, DripsPlayFrom085To17SecondsAfterThePaint)
{
    withViewerAndSounds();
    clock.setTime(100.0);
    const Triple at(7, 0, 7);
    bullet->paint(&shooter, &victim, at, Triple(1, 0, 0), Triple(0, 1, 0));
    // Drops the hit and splat sounds of the paint itself, so that what remains to be counted are
    // drips.
    sounds.played.clear();
    // Moves the clock in steps of 0.01 over [from, to), steps the helper once at each time and
    // returns how many sounds that started. Each must be a drip at the painted spot, with its
    // fixed volume and range.
    auto dripsAt = [&](double from, double to) {
        int drips = 0;
        for (double t = from; t < to; t += 0.01) {
            clock.setTime(t);
            const size_t before = sounds.played.size();
            helper.step(nullptr);
            for (size_t i = before; i < sounds.played.size(); ++i) {
                const auto& p = sounds.played[i];
                EXPECT_EQ(p.name.rfind(u"Paintgun/drip_", 0), 0u);
                EXPECT_EQ(p.volume, 0.075);
                EXPECT_EQ(p.range, 20.0);
                ExpectNear(p.at, at);
                ++drips;
            }
        }
        return drips;
    };
    EXPECT_EQ(dripsAt(100.0, 100.85), 0);
    // 84 steps of 3 tries at 0.08 give about 20 drips; 18 are armed, and the step that plays the
    // last of them may play its other two tries as well.
    const int played = dripsAt(100.855, 101.695);
    // The tries are random, so only bounds can be checked. The upper one is 17 drips already
    // played plus a step whose three tries all succeed: 20. The range starts and ends 0.005 inside
    // the drip period, so that rounding in the summed times cannot cross its edges.
    EXPECT_GT(played, 0);
    EXPECT_LE(played, 20);
    EXPECT_EQ(dripsAt(101.7, 102.5), 0);
}

}  // namespace
