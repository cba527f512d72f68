// The avatar's teleports: decided and carried out on the source of truth, announced to every copy
// with a departure and an arrival record, held at the destination until the host owns it; and
// the avatar's requests to the world's "teleport" service.
#include "Av3/Avatar3.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "AppApi/PixGuiManVeilManager.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/StackDiraIterator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivContact.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/WobClock.h"
#include "Av3/Avatar3Texts.h"
#include "TravelZone/TravelZoneHelper.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZoneApi/PiZoneTravelZone.h"
#include "ZoneApi/PixZoneMan.h"

#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include <cstdio>

namespace {

// Moves an avatar in stages: a request is checked and stored in the pending fields,
// stepPendingTeleport carries it out once the event clock passes the due time, and
// holdForMigration then keeps the avatar at the destination until the host reports the place as
// its own. The danim handlers give the copies their side of it: hiding, sound, veil and held
// orientation. A separate path asks the "teleport" service for a move, with one request at a time
// in teleportRequest_. The rest answers travel zone questions through travelHelper_, which exists
// on the source of truth, and tests clicks against the body.
LogFacilityHandle sLog(u"Avatar3");

constexpr double kTeleportDelaySeconds = 1.5;
constexpr double kVehicleTeleportDelaySeconds = 0.5;
// This and the service guard below count world steps, whereas the two delays above are seconds on
// the event clock.
constexpr u64 kTeleportInSteps = 60;
constexpr u64 kServiceGuardSteps = 900;
// A destination farther than this from where the avatar stands is refused.
constexpr double kMaxTeleportDistance = 3000000.0;
constexpr double kPi = 3.14159265358979323846;
// The landing ray's two distance values (1.25 + 0.1 and 2 x 1.25), and how far short of what it
// hits the landing spot stays.
constexpr double kLandingRayNear = 1.35;
constexpr double kLandingRayFar = 2.5;
constexpr double kLandingStandOff = 0.1;
// The departure and arrival sounds: volume and audible range.
constexpr double kTeleportSoundVolume = 0.15;
constexpr double kTeleportSoundRange = 15.0;
// The pilot's departure veil (seconds): it lifts once the viewer is ready, not before the minimum
// and at the latest after the maximum.
constexpr double kVeilFadeIn = 0.5;
constexpr double kVeilFadeOut = 1.0;
constexpr double kVeilMinimum = 7.0;
constexpr double kVeilMaximum = 30.0;

unsigned long long U(u64 v) { return static_cast<unsigned long long>(v); }

bool Finite(const Triple& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// The heading (degrees) of a facing direction in the compass frame: 0 along the frame's forward,
// growing toward its left.
double HeadingOf(const Triple& forward, const Triple& right, const Triple& backward)
{
    // Both dot products are negated because the frame is given as right and backward. Facing along
    // -backward gives atan2(0, 1) = 0 degrees, and facing along -right gives atan2(1, 0) = 90. The
    // result lies between -180 and 180.
    return MathAtan2(-Triple::dotProduct(forward, right), -Triple::dotProduct(forward, backward)) * 180.0 / kPi;
}

// The kernel's 256-entry sine table.
double SineTab(int i) { return MathSin(2.0 * kPi * static_cast<double>(i & 255) / 256.0); }

}  // namespace

// Without an environment or a clock the time reads 0. A teleport scheduled in that state is due at
// 1.5 or 0.5 and waits until a clock is there.
double Avatar3::eventClockNow()
{
    PiTimeClock* clock = environment_ != nullptr ? GetEventTimeClock(environment_) : nullptr;
    return clock != nullptr ? clock->time() : 0.0;
}

// Shared check for local teleports and for gotoDestination. When the body's present position
// cannot be read there is nothing to measure from, so any finite destination passes.
bool Avatar3::teleportDestinationAcceptable(const Triple& position)
{
    if (!Finite(position)) {
        ZLOG(sLog, 2, u"Avatar3 doid %llu refuses a teleport to a position that is not finite\n", U(doid_));
        return false;
    }
    Triple here(0, 0, 0);
    Triple velocity(0, 0, 0);
    if (!bodyAt(worldStep(), &here, &velocity))
        return true;
    Triple apart;
    apart.setToScaledSum(position, here, -1.0);
    // Written as a negated <= so that a distance that is not a number is refused too; a plain >
    // would let it through.
    if (!(apart.length() <= kMaxTeleportDistance)) {
        ZLOG(sLog, 2, u"Avatar3 doid %llu refuses a teleport %f from where it stands\n", U(doid_), apart.length());
        return false;
    }
    return true;
}

// Returns 0 when the teleport is accepted and 1 when it is refused. Accepted means announced and
// scheduled: the body does not move until stepPendingTeleport finds the delay over.
int Avatar3::tryTeleport(const Triple& position, s32 layer, double heading)
{
    FidInnerScope inside(this);
    ZLOG(sLog, 4, u"Avatar3::tryTeleport( <%f,%f,%f>, %d, %f ) doid %llu\n", position.x(), position.y(), position.z(),
         layer, heading, U(doid_));
    if (runMode_ != RunModeOperating) {
        ZLOG(sLog, 2, u"Avatar3::tryTeleport: doid %llu, error, I'm not yet operating\n", U(doid_));
        return 1;
    }
    if (diraType_ != 1) {
        ZLOG(sLog, 2, u"Avatar3::tryTeleport: doid %llu, error, I'm not a sob\n", U(doid_));
        return 1;
    }
    if (!teleportDestinationAcceptable(position) || !std::isfinite(heading))
        return 1;
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.pos.xPos = position.x();
    out.teleportOut.pos.yPos = position.y();
    out.teleportOut.pos.zPos = position.z();
    out.teleportOut.heading = heading;
    out.teleportOut.layer = static_cast<u32>(layer);
    // The departure goes out before the move is due, which gives the copies the 1.5 seconds to
    // hide the avatar and raise the veil. Calling again within that time replaces the pending
    // destination and restarts the delay.
    sendDanim(out);
    pendingTime_ = eventClockNow() + kTeleportDelaySeconds;
    pendingPosition_ = position;
    pendingLayer_ = layer;
    pendingHeading_ = heading;
    pendingRequestStep_ = static_cast<u64>(worldStep());
    pendingTeleport_ = true;
    return 0;
}

// The vehicle variant sends no departure record and waits 0.5 seconds instead of 1.5. It takes a
// full orientation but keeps just the heading.
void Avatar3::scheduleVehicleTeleport(const Triple& position, const FastOri& orientation)
{
    FidInnerScope inside(this);
    if (!teleportDestinationAcceptable(position))
        return;
    Triple right(1, 0, 0), up(0, 1, 0), backward(0, 0, 1);
    // The compass frame is taken at the destination, not at the present place, because the heading
    // is applied there. Without a compass the plain world axes set above serve as the frame.
    if (PixRovivCompass* compass = contentVp_->rovivCompass())
        compass->frameAt(position, &right, &up, &backward);
    pendingPosition_ = position;
    pendingHeading_ = HeadingOf(orientation.front(), right, backward);
    pendingTime_ = eventClockNow() + kVehicleTeleportDelaySeconds;
    pendingTeleport_ = true;
}

// Meant to be called on every step: it returns at once unless a teleport is pending and the event
// clock is strictly past the due time.
void Avatar3::stepPendingTeleport(s64 s)
{
    if (!pendingTeleport_ || !(eventClockNow() > pendingTime_))
        return;
    // Clearing the flag first makes the move happen once. pendingPosition_ must stay intact
    // afterwards, because holdForMigration goes on using it as the place to hold.
    pendingTeleport_ = false;
    ZLOG(sLog, 4, u"Avatar3::step() doid %llu  pendingTeleport to <%f,%f,%f> %d heading %f\n", U(doid_),
         pendingPosition_.x(), pendingPosition_.y(), pendingPosition_.z(), pendingLayer_, pendingHeading_);
    // Starts the hold at this very step. A value of 0 means no hold, which is how holdForMigration
    // ends it.
    migrationHoldStep_ = static_cast<u64>(s);
    layer_ = pendingLayer_;
    if (body_ != nullptr) {
        // Whatever holds the avatar (a vehicle, a carrier) lets go of it at the step it leaves.
        body_->ball()->helper()->detach(nullptr, s);
        body_->setPosVel(s, pendingPosition_, Triple(0, 0, 0));
    }
    orientation_.setHeading(s, pendingHeading_);
    // The arrival is given as a step in the future, 60 after the move: a move at step 1000 posts
    // 1060. The field has to be set before postTeleportingState sends the state out.
    table_.teleportingState.playTeleportInAnimationAfterStep = static_cast<u64>(s) + kTeleportInSteps;
    table_.postTeleportingState(tableUser_, 1);
}

// Returns true when it has replaced the caller's position and velocity, and false when the
// caller's own values stand. It applies on the source of truth, from the step of the teleport
// onward.
bool Avatar3::holdForMigration(s64 s, Triple* position, Triple* velocity)
{
    if (diraType_ != 1 || migrationHoldStep_ == 0 || migrationHoldStep_ > static_cast<u64>(s))
        return false;
    PixDiraMan* host = contentVp_->diraMan();
    // Starts as true so that without a host manager the hold is released at once instead of
    // pinning the avatar for good.
    bool own = true;
    if (host != nullptr)
        FidGuardedCall(host, [&] { own = host->posInPrimarySector(*position, layer_); });
    // Once the host owns the place, the hold is dropped for later steps too; a new teleport is
    // needed to start another.
    if (own) {
        migrationHoldStep_ = 0;
        return false;
    }
    // Limits the log to one step in 32, and the low five bits of the doid spread avatars over
    // different steps. Doid 37 gives 5, so it logs at steps 5, 37, 69 and so on.
    if ((doid_ & 31) == (static_cast<u64>(s) & 31))
        ZLOG(sLog, 4,
             u"Av doid %llu is staying at (%0.1f,%0.1f,%0.1f) pending migration until posInPrimarySector( "
             u"(%0.1f,%0.1f,%0.1f) layer %d)\n",
             U(doid_), pendingPosition_.x(), pendingPosition_.y(), pendingPosition_.z(), position->x(), position->y(),
             position->z(), layer_);
    *position = pendingPosition_;
    *velocity = Triple(0, 0, 0);
    return true;
}

// Runs for the departure record that tryTeleport sends. The dummy stays hidden from here until
// handleTeleportingInDanim clears the flag, so the two records have to come as a pair.
void Avatar3::handleTeleportingOutDanim(const Avatar3Danim& record)
{
    ZLOG(sLog, 6, u"%x: Avatar3::handleTeleportingOutDanim: heading %.0f, layer %d\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), static_cast<double>(record.teleportOut.heading),
         static_cast<int>(record.teleportOut.layer));
    hideDummyDira_ = true;
    if (viewable_ != nullptr) {
        Triple here(0, 0, 0);
        double radius = 0.0;
        PiWobPresence* presence = displayedPresence();
        // The sound belongs to the place being left, so it is positioned at the displayed
        // presence. With no physics step yet, or no readable position, it is skipped while the
        // rest of the departure goes on.
        const u64 p = physicsStep();
        if (p != 0 && presence != nullptr && presence->presencePositionAt(p, &here, &radius) == 0)
            playTeleportSound(u"teleporter/teleport_out.ogg", here);
    }
    layer_ = static_cast<s32>(record.teleportOut.layer);
    if (pilotMode_ == 2) {
        // The departure's orientation at the destination, from the step the pilot's copy reaches
        // it: held there, and advised to the brain from then on.
        WobClock* clock = contentVp_->wobClock();
        // With the clock at step 1000 and a lead of 10 the hold begins at 1071. Without a clock it
        // is simply step 61.
        teleportOutHoldStep_ = clock != nullptr ? static_cast<u64>(clock->currentStepNumber + clock->uiLead + 61) : 61;
        const Triple at(record.teleportOut.pos.xPos, record.teleportOut.pos.yPos, record.teleportOut.pos.zPos);
        const s64 hold = static_cast<s64>(teleportOutHoldStep_);
        const FastOri held = orientation_.headingOrientation(at, hold, record.teleportOut.heading);
        orientation_.holdAt(hold, held);
        orientation_.requestTurnTo(held, hold);
        startDepartureVeil(at);
        // Cruise control does not carry on across a teleport.
        if (PixGuiManCruiseControlMan* cruise =
                environment_ != nullptr ? GetGuiManCruiseControlMan(environment_) : nullptr)
            FidGuardedCall(cruise, [&] { cruise->setCruiseControl(false); });
    }
}

// Makes no sound itself; it raises arrivalSound_ for later.
void Avatar3::handleTeleportingInDanim()
{
    ZLOG(sLog, 6, u"%x: Avatar3::handleTeleportingInDanim, av %llu\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), U(doid_));
    hideDummyDira_ = false;
    arrivalSound_ = true;
}

void Avatar3::startDepartureVeil(const Triple& destination)
{
    PixGuiManVeilManager* veils = contentVp_->guiManVeilManager();
    if (veils == nullptr)
        return;
    // The teleport page, with the hints page below it, from the generated pages.
    StringId teleportPage, hintsPage;
    // If there is no URL generator both page ids stay empty, and the veil is still requested with
    // them.
    if (auto* urls = environment_ != nullptr
                         ? static_cast<PixUrlGenerate*>(environment_->variable(StringId(u"urlGenerator")))
                         : nullptr)
        FidGuardedCall(urls, [&] {
            urls->getUrl(&teleportPage, u"AvatarTeleportUrl");
            urls->getUrl(&hintsPage, u"AvatarHintsUrl");
        });
    FidGuardedCall(veils, [&] {
        PixGuiManVeilRequest* veil = veils->newVeilRequest();
        if (veil == nullptr)
            return;
        veil->setViewPosition(destination);
        veil->setFadeInTime(kVeilFadeIn);
        veil->setFadeOutTime(kVeilFadeOut);
        veil->setMinMaxTimeUntilViewerReady(kVeilMinimum, kVeilMaximum);
        veil->setUrl(teleportPage);
        veil->setSecondUrl(hintsPage);
        // The request is started last, once the view position, times and pages have been set on
        // it.
        veil->request()->startRequest();
    });
}

void Avatar3::playTeleportSound(const WChar* name, const Triple& position)
{
    PixSoundManager3* sounds = soundManager_;
    if (sounds != nullptr)
        FidGuardedCall(sounds, [&] {
            sounds->playOneShot3d(StringId(name), kTeleportSoundVolume, 0.0, position, kTeleportSoundRange, 0);
        });
}

// Works out a landing spot one unit in front of this avatar, for someone who wants to teleport to
// it. Returns 0 on success and 1 on refusal, in which case the outputs are left untouched. Any of
// the three output pointers may be null.
int Avatar3::teleportDestination(u64 requester, u32 flags, Triple* position, s32* layer, double* heading)
{
    FidInnerScope inside(this);
    // The flag bit is taken from callers on this host only; a network event never sets it.
    const bool flagged = ((flags >> 24) & 1u) != 0;
    // Three ways in: the avatar asking about itself, an administrator, or bit 24 of the flags
    // (0x01000000).
    if (requester != doid_ && !DoidIsAdministrator(requester) && !flagged)
        return 1;
    const s64 s = worldStep();
    Triple here(0, 0, 0);
    FastOri facing = FastOri::identity();
    PiWobPresence* presence = displayedPresence();
    double radius = 0.0;
    // The order matters: s is tested before it is cast, since a negative step would become a huge
    // unsigned one, and both presence queries must succeed before here and facing are used.
    if (presence == nullptr || s <= 0 || presence->presencePositionAt(static_cast<u64>(s), &here, &radius) != 0 ||
        presence->presenceOrientationAt(static_cast<u64>(s), &facing) != 0)
        return 1;
    Triple right(1, 0, 0), up(0, 1, 0), backward(0, 0, 1);
    if (PixRovivCompass* compass = contentVp_->rovivCompass())
        compass->frameAt(here, &right, &up, &backward);
    const double h = HeadingOf(facing.front(), right, backward);
    // Converts degrees to radians and then to a table index: the second factor is 256 / (2 pi), so
    // one entry covers about 1.4 degrees. A heading of 90 gives 64.5, which truncates to 64, a
    // quarter of the table.
    const int i = static_cast<int>(h * 0.0174532925199433 * 40.74366543152519 + 0.5);
    const double sine = SineTab(i);
    // Cosine is sine a quarter turn ahead, hence 64 of the 256 entries. The mask in SineTab wraps
    // indexes that are negative or above 255.
    const double cosine = SineTab(i + 64);
    Triple destination = here;
    // Heading 0 has sine 0 and cosine 1, so the spot is one unit against backward, which is
    // straight ahead. Heading 90 moves it one unit against right, to the avatar's left.
    destination.addScaled(right, -sine);
    destination.addScaled(backward, -cosine);
    // Not through whatever stands between: short of it, back toward the avatar.
    if (PixWobPresenceDirectory* directory = contentVp_->wobPresenceDirectory()) {
        Triple towards;
        towards.setToDifference(destination, here);
        const double length = towards.length();
        // Guards the division below; with no distance between the two points there is no direction
        // to cast along.
        if (length > 0.0) {
            towards.scale(1.0 / length);
            RovivHitRecord hit;
            bool found = false;
            RovivRayCast(directory, nullptr, here, towards, &hit, &found, kLandingRayNear, kLandingRayFar, length, 0.0);
            if (found) {
                destination = hit.point;
                destination.addScaled(facing.back(), kLandingStandOff);
            }
        }
    }
    if (position != nullptr)
        *position = destination;
    if (layer != nullptr)
        *layer = layer_;
    // The heading is turned round so that whoever lands there faces this avatar.
    if (heading != nullptr)
        *heading = Avatar3OppositeHeading(h);
    return 0;
}

// Turns by 180 degrees while staying in range: 90 gives -90, -90 gives 90 and 0 gives -180.
// Choosing the direction by sign means an input from -180 to 180 needs no further wrapping.
double Avatar3OppositeHeading(double heading) { return heading < 0 ? heading + 180.0 : heading - 180.0; }

// Gate for the four goto methods: it needs a request factory, no request in flight, and enough
// steps since the last one.
bool Avatar3::teleportRequestAllowed()
{
    if (teleportRequest_ != nullptr || requests_ == nullptr)
        return false;
    const u64 now = static_cast<u64>(worldStep());
    // The first comparison keeps the unsigned subtraction from wrapping when the world step is
    // behind the stored one. After a request at step 1000, steps 1001 to 1900 are refused and 1901
    // is allowed.
    if (now > lastTeleportRequestStep_ && now - lastTeleportRequestStep_ <= kServiceGuardSteps)
        return false;
    return true;
}

// Call it after teleportRequestAllowed has returned true, because requests_ is used here without a
// null check. It also stamps the current step, which starts the guard period even if the request
// later fails.
PixAvManClient* Avatar3::newTeleportRequest(const WChar* command)
{
    lastTeleportRequestStep_ = static_cast<u64>(worldStep());
    PixAvManClient* client = requests_->newAvManClient(__FILE__, __LINE__);
    client->setAvManDoid(doid_);
    client->setService(u"teleport");
    client->setCommand(command);
    client->setXmlUser(this);
    client->httpQuery()->setNumericValue(u"doid", doid_, true);
    return client;
}

// Fills the slot before starting, so during startRequest the avatar already counts as having a
// request in flight and releaseTeleportRequest can reach it.
static void StartTeleportRequest(PixAvManClient* client, PixRequest** slot)
{
    *slot = client->avManClientRequest();
    (*slot)->startRequest();
}

// True means the request was started, not that the avatar has moved or that the service agreed.
// The same holds for the three methods that follow.
bool Avatar3::gotoDestination(const Triple& position, double heading)
{
    FidInnerScope inside(this);
    if (!teleportDestinationAcceptable(position) || !teleportRequestAllowed())
        return false;
    PixAvManClient* client = newTeleportRequest(u"gotoDestination");
    WChar text[128];
    char narrow[128];
    // The service receives the destination as text with five decimals, for example
    // (1.50000,-2.00000,3.25000). It is formatted as narrow characters and then widened one by
    // one, which works because the text is plain ASCII.
    std::snprintf(narrow, sizeof narrow, "(%.5lf,%.5lf,%.5lf)", position.x(), position.y(), position.z());
    int n = 0;
    // Stopping at 127 leaves room for the terminator in the 128-element buffer.
    for (; narrow[n] != 0 && n < 127; ++n)
        text[n] = static_cast<WChar>(narrow[n]);
    text[n] = 0;
    client->httpQuery()->setValue(u"destination", text, true);
    client->httpQuery()->setDoubleNumericValue(u"heading", heading, true);
    StartTeleportRequest(client, &teleportRequest_);
    return true;
}

// Sends the command and the avatar's doid but no destination, so there is no position to check
// here; choosing the place is left to the service.
bool Avatar3::gotoSafePlace()
{
    FidInnerScope inside(this);
    if (!teleportRequestAllowed())
        return false;
    StartTeleportRequest(newTeleportRequest(u"gotoSafePlace"), &teleportRequest_);
    return true;
}

bool Avatar3::gotoInitialPlace()
{
    FidInnerScope inside(this);
    if (!teleportRequestAllowed())
        return false;
    ZLOG(sLog, 4, u"gotoInitialPlace:: Taking avoid %llu back home\n", U(doid_));
    StartTeleportRequest(newTeleportRequest(u"gotoInitialPlace"), &teleportRequest_);
    return true;
}

bool Avatar3::gotoPrevPlace()
{
    FidInnerScope inside(this);
    if (!teleportRequestAllowed())
        return false;
    ZLOG(sLog, 4, u"gotoPrevPlace:: Taking avoid %llu back to previous teleport location\n", U(doid_));
    StartTeleportRequest(newTeleportRequest(u"gotoPrevPlace"), &teleportRequest_);
    return true;
}

// May be called with nothing in flight. The slot is emptied before the cancel, so anything the
// cancel calls back into already sees no request.
void Avatar3::releaseTeleportRequest()
{
    if (teleportRequest_ != nullptr) {
        PixRequest* request = teleportRequest_;
        teleportRequest_ = nullptr;
        request->cancelRequest();
    }
}

// --- Travel zones ---------------------------------------------------------------------------------

bool Avatar3::zoneRulesPositionAt(u64 step, Triple* position)
{
    Triple velocity(0, 0, 0);
    return body_ != nullptr && bodyAt(static_cast<s64>(step), position, &velocity);
}

// Places the body at rest but does not release it from a carrier; zoneRulesDetachAt does that
// separately, at a step of the caller's choosing.
void Avatar3::zoneRulesPlaceAt(u64 step, const Triple& position)
{
    if (body_ != nullptr)
        body_->setPosVel(static_cast<s64>(step), position, Triple(0, 0, 0));
}

void Avatar3::zoneRulesDetachAt(u64 step)
{
    if (body_ != nullptr)
        body_->ball()->helper()->detach(nullptr, static_cast<s64>(step));
}

// Null means either no zone manager or no travel zone at the position. The handle is untyped, and
// the interface name asked for here must match the type that travelZoneDoid and travelRulesAdmit
// cast it back to.
Av3TravelZone Avatar3::travelZoneAt(const Triple& position)
{
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    void* zone = nullptr;
    if (zones != nullptr)
        FidGuardedCall(zones, [&] { zone = zones->interfaceAt(position, "PiZoneTravelZone"); });
    return zone;
}

// A null zone yields 0, so 0 stands for being in no travel zone.
u64 Avatar3::travelZoneDoid(Av3TravelZone zone)
{
    auto* travel = static_cast<PiZoneTravelZone*>(const_cast<void*>(zone));
    u64 phid = 0;
    if (travel != nullptr)
        FidGuardedCall(travel, [&] { phid = travel->phid(); });
    return phid;
}

bool Avatar3::travelCheckDue() { return travelHelper_ != nullptr && travelHelper_->checkDue(); }

// The answers without a helper differ by question: being outside zones is allowed and
// travelRulesAdmit says yes, while travelCheckDue and travelRulesReady say no. A copy without a
// helper thus starts no checks and turns nobody away.
bool Avatar3::noZoneOpen() { return travelHelper_ == nullptr || travelHelper_->outsideZonesAllowed(); }

bool Avatar3::travelRulesReady(Av3TravelZone) { return travelHelper_ != nullptr && travelHelper_->configReceived(); }

bool Avatar3::travelRulesAdmit(Av3TravelZone zone)
{
    auto* travel = static_cast<PiZoneTravelZone*>(const_cast<void*>(zone));
    bool admits = true;
    if (travelHelper_ != nullptr)
        FidGuardedCall(travel, [&] { admits = travelHelper_->mayEnter(travel); });
    return admits;
}

// Falls back to the origin when there is no helper.
Triple Avatar3::emergencySafePlace()
{
    Triple place(0, 0, 0);
    if (travelHelper_ != nullptr)
        travelHelper_->emergencySafePlace(&place);
    return place;
}

// A landing is refused inside an activity zone unless a neighbourhood zone also covers the spot.
// Without a zone manager nothing is refused.
bool Avatar3::landingRefused(const Triple& position)
{
    PixZoneMan* zones = environment_ != nullptr ? GetZoneMan(environment_) : nullptr;
    if (zones == nullptr)
        return false;
    void* activity = nullptr;
    void* neighbourhood = nullptr;
    FidGuardedCall(zones, [&] {
        activity = zones->interfaceAt(position, "PixActivityZone");
        neighbourhood = zones->interfaceAt(position, "PiZoneNeighborhood");
    });
    return activity != nullptr && neighbourhood == nullptr;
}

void Avatar3::ejectedFromTravelZoneFact(u64 oldZone, u64 newZone)
{
    PoxHttpQuery query;
    query.setNumericValue(u"av3OldTZ", oldZone, true);
    query.setNumericValue(u"av3NewTZ", newZone, true);
    sendFact(Avatar3EjectedFromTravelZoneFact, &query);
}

// Keeps the helper in step with ownership: made when this copy becomes the source of truth,
// dropped when it stops being one. Repeated calls without a change do nothing.
void Avatar3::makeOrReleaseTravelHelper()
{
    if (diraType_ == 1 && travelHelper_ == nullptr) {
        ZLOG(sLog, 4, u"NewTravelZoneHelper for avoid %llu", U(doid_));
        travelHelper_ = NewTravelZoneHelper(doid_);
        if (environment_ != nullptr) {
            travelHelper_->getAvatarPhids(GetAutoCausalityTaskRequestAdapter(environment_), GetOidpropManager(environment_));
            if (PoxAvManClientFactory* factory = GetAvManClientFactory(environment_))
                travelHelper_->requestXmlConfig(factory);
        }
    } else if (diraType_ != 1 && travelHelper_ != nullptr) {
        // The member is cleared before stop, so a call made back into the avatar meanwhile finds
        // no helper instead of one being torn down. Resetting zoneRules_ keeps old zone state from
        // carrying over if this copy takes ownership again.
        TravelZoneHelper* helper = travelHelper_;
        travelHelper_ = nullptr;
        helper->stop();
        delete helper;
        zoneRules_.reset();
    }
}

// Tests the line through a and b against a cylinder built from the body's shape at the current
// physics step. Returns false when there is no step or shape yet; point is optional and is written
// on a hit alone.
bool Avatar3::clickTest(const Triple& a, const Triple& b, Triple* point)
{
    FidInnerScope inside(this);
    const u64 p = physicsStep();
    Avatar3BodyShape shape;
    if (p == 0 || !bodyShapeAt(static_cast<s64>(p), &shape))
        return false;
    Triple hit, normal;
    if (!MathLineIntersectsCylinder(shape.position, shape.length, Avatar3CollisionRadius, shape.orientation, a, b, &hit,
                                    &normal))
        return false;
    if (point != nullptr)
        *point = hit;
    return true;
}
