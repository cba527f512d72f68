/*
 * Answers what the hovercraft's brain, viewable and rider input ask of the framework by forwarding
 * each question to the part links and converting the reply. The local helpers hold the lookups
 * that several parts share, and the scoring template gives the brain and the viewable the same
 * answers from them. Without links, queries fall back to the caller's default or a plain value
 * such as null, zero or identity, so the parts can be asked before setLinks. Seats and sounds
 * cross the interfaces as void pointers and are cast back here. The registrant at the end makes
 * the type known during static initialization.
 */
#include "Hovercraft/HovercraftRoot.h"

#include "Animob/AnimobAconf.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Animob/AnimobViewableHelper.h"
#include "AnimobPlugin/AnimobPluginFxBankViewable.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/ScriptValue.h"

#include <string>

namespace {

// The root's copy of a block when it has the record's size.
template <class T>
const T* Block(const void* kept, u32 length)
{
    // The length is the only check on the block's type, so a block of another size gives null, the
    // same as no block at all.
    return kept != nullptr && length == sizeof(T) ? static_cast<const T*>(kept) : nullptr;
}

const HovercraftTuning* TuningOf(PixAnimobPartLinks* links)
{
    if (links == nullptr) return nullptr;
    // Starts at zero so that a call that leaves it unset fails the size test.
    u32 length = 0;
    const void* kept = links->services()->productConfig(&length);
    return Block<HovercraftTuning>(kept, length);
}

const HovercraftBallRecord* BallRecordsOf(PixAnimobPartLinks* links)
{
    if (links == nullptr) return nullptr;
    u32 length = 0;
    const u8* kept = links->services()->rootValueB(&length);
    // The block must hold exactly three records, so a non-null result can be indexed with the
    // front, rear and root slots.
    return kept != nullptr && length == sizeof(HovercraftBallRecord) * HovercraftBallRecordCount
               ? reinterpret_cast<const HovercraftBallRecord*>(kept)
               : nullptr;
}

// The rider of the configuration's seat (the handle the tuning keeps), by its name.
u64 OccupantOf(PixAnimobPartLinks* links, void* seat)
{
    if (links == nullptr || seat == nullptr) return 0;
    // The cast holds only for handles that point to an AnimobAconfSeat. Seats are matched by name,
    // and the first one with that name wins; an unknown name ends in 0.
    const std::u16string& name = static_cast<const AnimobAconfSeat*>(seat)->name;
    for (u32 i = 0; i < links->seatCount(); ++i)
        if (links->seatName(i) == name) return links->seatRider(i);
    return 0;
}

void BallOf(PixAnimobPartLinks* links, s32 ball, Triple* position, Triple* velocity)
{
    // Either output may be null when only the other is wanted. The sign is tested before the cast
    // to u32 below, which would turn -1 into 4294967295.
    if (links == nullptr || ball < 0) {
        if (position != nullptr) *position = Triple(0.0, 0.0, 0.0);
        if (velocity != nullptr) *velocity = Triple(0.0, 0.0, 0.0);
        return;
    }
    links->services()->ballPositionVelocity(static_cast<u32>(ball), links->linkStep(), position, velocity);
}

// The index of the configuration's seat (the handle the tuning keeps); the seat count when unknown.
u32 SeatIndexOf(PixAnimobPartLinks* links, void* seat)
{
    // Missing links or a null seat give 0, which is also the first seat's index, so goalRecord
    // rules out both cases itself. An unknown name gives the seat count, which is out of range.
    if (links == nullptr || seat == nullptr) return 0;
    const std::u16string& name = static_cast<const AnimobAconfSeat*>(seat)->name;
    for (u32 i = 0; i < links->seatCount(); ++i)
        if (links->seatName(i) == name) return i;
    return links->seatCount();
}

// The rider's orientation in the seat at the step of the call; identity when the body has no pose.
FastOri SeatOrientationOf(PixAnimobPartLinks* links, void* seat)
{
    // Sending the zero point and identity through the seat's entry yields the seat's own
    // orientation. A true result from the transform counts as failure, and whatever it left in the
    // output is then not used.
    FastOri turned = FastOri::identity();
    Triple at;
    if (links == nullptr || seat == nullptr ||
        links->services()->transformThroughEntry(seat, links->linkStep(), Triple(0.0, 0.0, 0.0), FastOri::identity(),
                                                 &at, &turned))
        return FastOri::identity();
    return turned;
}

// The product knows sounds only as the void pointers findSound gives out, so no other kind of
// pointer may reach the sound methods that cast it back here.
AnimobSound* SoundOf(void* handle) { return static_cast<AnimobSound*>(handle); }

// The compass's up at the point; zero without a compass, as the simulator's helper answers.
Triple UpOf(PixAnimobPartLinks* links, const Triple& point)
{
    Triple up(0.0, 0.0, 0.0);
    if (PixRovivCompass* compass = links != nullptr ? links->services()->compass() : nullptr)
        compass->upAt(&up, point, links->linkStep());
    return up;
}

}  // namespace

template <class Link>
double HovercraftLinkedScoring<Link>::readConfigNumber(const char16_t* key, double fallback)
{
    // A missing value gives the fallback, but a value that is present and not a number gives 0.
    const ScriptValue* v = readConfigValue(key);
    if (v == nullptr) return fallback;
    return v->isNumber() ? static_cast<double>(*v) : 0.0;
}

template <class Link>
const ScriptValue* HovercraftLinkedScoring<Link>::readConfigValue(const char16_t* key)
{
    // A null result, also given without links, is what makes readConfigNumber and
    // readConfigInteger use their fallback.
    return scoringLinks_ != nullptr ? scoringLinks_->services()->configScriptValue(key, nullptr) : nullptr;
}

template <class Link>
const HovercraftTuning* HovercraftLinkedScoring<Link>::tuning()
{
    return TuningOf(scoringLinks_);
}

template <class Link>
u32 HovercraftLinkedScoring<Link>::role()
{
    return scoringLinks_ != nullptr ? scoringLinks_->role() : 1;
}

template <class Link>
u64 HovercraftLinkedScoring<Link>::seatOccupant(void* seat)
{
    return OccupantOf(scoringLinks_, seat);
}

template <class Link>
const HovercraftControl* HovercraftLinkedScoring<Link>::controlRecord()
{
    // No length comes with this record, so the cast relies on the links holding a
    // HovercraftControl; the header asserts that layout's mouse offset and total size.
    return scoringLinks_ != nullptr ? static_cast<const HovercraftControl*>(scoringLinks_->controlRecord()) : nullptr;
}

template <class Link>
const HovercraftSimState* HovercraftLinkedScoring<Link>::simState()
{
    return scoringLinks_ != nullptr ? static_cast<const HovercraftSimState*>(scoringLinks_->simulatorState())
                                    : nullptr;
}

template <class Link>
const HovercraftBallRecord* HovercraftLinkedScoring<Link>::ballRecords()
{
    return BallRecordsOf(scoringLinks_);
}

template <class Link>
Triple HovercraftLinkedScoring<Link>::ballPosition(s32 ball)
{
    Triple p;
    BallOf(scoringLinks_, ball, &p, nullptr);
    return p;
}

template <class Link>
Triple HovercraftLinkedScoring<Link>::globalUpAt(const Triple& point)
{
    return UpOf(scoringLinks_, point);
}

// The template's members are defined in this source file and not in the header, so both link faces
// must be instantiated here. A further Link type needs its own line, or its users fail to link.
template class HovercraftLinkedScoring<PixHovercraftBrainLink>;
template class HovercraftLinkedScoring<PixHovercraftViewableLink>;

PixEnvironment* HovercraftBrainT::environment()
{
    return scoringLinks_ != nullptr ? scoringLinks_->environment() : nullptr;
}

u64 HovercraftBrainT::objectDoid() { return scoringLinks_ != nullptr ? scoringLinks_->objectDoid() : 0; }

s32 HovercraftViewableT::readConfigInteger(const char16_t* key, s32 fallback)
{
    const ScriptValue* v = readConfigValue(key);
    if (v == nullptr) return fallback;
    if (!v->isNumber()) return 0;
    const double d = static_cast<double>(*v);
    // The range is tested before the cast because converting an out-of-range double to s32 is
    // undefined. 2.9 gives 2, -2.9 gives -2, 3000000000 gives 0, and NaN fails the comparisons and
    // gives 0 too.
    return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<s32>(d) : 0;
}

StringIdLeaky HovercraftViewableT::readConfigName(const char16_t* key, const char16_t* fallback)
{
    const char16_t* text = scoringLinks_ != nullptr ? scoringLinks_->services()->configString(key, fallback) : fallback;
    // The text can be null, for instance without links when the fallback is null, and is replaced
    // before GetStringId sees it.
    return StringIdToStringIdLeaky(GetStringId(text != nullptr ? text : u""));
}

double HovercraftViewableT::randomUnit()
{
    return scoringLinks_ != nullptr ? scoringLinks_->services()->randomUnit() : 0.0;
}

Triple HovercraftViewableT::position()
{
    const HovercraftTuning* t = tuning();
    // Ball 0 stands in for the root ball while there is no tuning.
    return ballPosition(t != nullptr ? t->rootBallIndex : 0);
}

FastOri HovercraftViewableT::orientation()
{
    const HovercraftSimState* state = simState();
    // The stored orientation counts only once the simulator has set hasOrientation; until then the
    // board is taken as unturned.
    return state != nullptr && state->hasOrientation ? state->orientation : FastOri::identity();
}

double HovercraftViewableT::heightAboveSurface(double maximum, const Triple& position)
{
    if (scoringLinks_ == nullptr) return maximum;
    // The probe runs against the compass's up at this point and not along a fixed world axis, so
    // the height follows the local ground direction.
    const Triple up = UpOf(scoringLinks_, position);
    const Triple down(-up.x(), -up.y(), -up.z());
    return scoringLinks_->services()->groundDistance(maximum, position, down, scoringLinks_->linkStep());
}

Triple HovercraftViewableT::ballVelocity(s32 ball)
{
    Triple v;
    BallOf(scoringLinks_, ball, nullptr, &v);
    return v;
}

void HovercraftViewableT::ballPositionVelocity(s32 ball, Triple* position, Triple* velocity)
{
    BallOf(scoringLinks_, ball, position, velocity);
}

// Gathers the inputs of one step in a single call. The four outputs are written without a test, so
// none may be null, while the three record pointers written to them can be. No seat gives occupant
// 0.
void HovercraftViewableT::stepRecords(void* seat, const HovercraftControl** control, const HovercraftSimState** state,
                                      const HovercraftBallRecord** records, u64* occupant)
{
    *control = controlRecord();
    *state = simState();
    *records = ballRecords();
    *occupant = seat != nullptr ? seatOccupant(seat) : 0;
}

void* HovercraftViewableT::findSound(const char16_t* name)
{
    return scoringLinks_ != nullptr && name != nullptr ? scoringLinks_->findSound(name) : nullptr;
}

double HovercraftViewableT::soundVolume(void* sound)
{
    return scoringLinks_ != nullptr ? scoringLinks_->soundVolume(SoundOf(sound)) : 0.0;
}

void HovercraftViewableT::setSoundVolume(void* sound, double volume)
{
    if (scoringLinks_ != nullptr) scoringLinks_->setSoundVolume(SoundOf(sound), volume);
}

void HovercraftViewableT::setSoundPitchBend(void* sound, double octaves)
{
    if (scoringLinks_ != nullptr) scoringLinks_->setSoundPitchBend(SoundOf(sound), octaves);
}

void HovercraftViewableT::setSoundRange(void* sound, double range)
{
    if (scoringLinks_ != nullptr) scoringLinks_->setSoundRange(SoundOf(sound), range);
}

void HovercraftViewableT::setSoundPlaying(void* sound, bool on)
{
    if (scoringLinks_ != nullptr) scoringLinks_->setSoundPlaying(SoundOf(sound), on);
}

bool HovercraftViewableT::isSoundPlaying(void* sound)
{
    return scoringLinks_ != nullptr && scoringLinks_->isSoundPlaying(SoundOf(sound));
}

void HovercraftViewableT::setSoundMix(void* sound, double volume, double octaves, bool on)
{
    if (scoringLinks_ == nullptr) return;
    AnimobSound* s = SoundOf(sound);
    // Volume and pitch are set before playing is switched, so a sound that starts here starts with
    // the new mix.
    scoringLinks_->setSoundVolume(s, volume);
    scoringLinks_->setSoundPitchBend(s, octaves);
    scoringLinks_->setSoundPlaying(s, on);
}

bool HovercraftViewableT::soundPlayingVolume(void* sound, double* volume)
{
    *volume = soundVolume(sound);
    // The volume is written whether or not the sound plays; only the return value tells the two
    // cases apart.
    return isSoundPlaying(sound);
}

HovercraftViewableT::~HovercraftViewableT()
{
    // This part holds the bank that newFxBank gave it and gives it up here, which release()
    // reaches through delete.
    if (fxBank_ != nullptr) fxBank_->release();
}

void HovercraftViewableT::makeFxBank()
{
    // A bank already made is kept, since a second one would overwrite the only pointer to the
    // first. Both setLinks and setHelper must have run; otherwise nothing is made, findFx answers
    // -1 and setFxOn does nothing, though a later call can still make the bank.
    if (fxBank_ == nullptr && scoringLinks_ != nullptr && helper_ != nullptr)
        fxBank_ = scoringLinks_->newFxBank(helper_);
}

ScriptValue HovercraftViewableT::annotateTableWithName(const ScriptValue& value)
{
    return AnimobPluginAnnotateTableWithName(value);
}

void HovercraftViewableT::startEmotion(const StringIdLeaky& name)
{
    // Nothing happens before setHelper or for a name whose characters are null. The stop and the
    // query below test the same, so a start skipped here reads back as not active.
    if (helper_ != nullptr && name.chars() != nullptr) helper_->playTrigger(StringId(name));
}

void HovercraftViewableT::stopEmotion(const StringIdLeaky& name, int flag)
{
    if (helper_ != nullptr && name.chars() != nullptr) helper_->stopTrigger(StringId(name), flag);
}

bool HovercraftViewableT::isEmotionActive(const StringIdLeaky& name)
{
    return helper_ != nullptr && name.chars() != nullptr && helper_->isTriggerActive(StringId(name));
}

FastOri HovercraftViewableT::seatOrientation(void* seat) { return SeatOrientationOf(scoringLinks_, seat); }

PixHovercraftStepDrawer* HovercraftViewableT::stepDrawer()
{
    // Null tells the caller not to draw. The renderer is set again on each call because it belongs
    // to the frame being drawn, so the drawer should not be kept past the pass. It is a member of
    // this viewable, and the caller must not delete it.
    if (scoringLinks_ == nullptr || !scoringLinks_->inRenderPass()) return nullptr;
    drawer_.setRenderer(scoringLinks_->frameRenderer());
    return &drawer_;
}

// The frame's renderer is taken over untested in stepDrawer, so each drawing method checks it and
// does nothing when it is null.
void HovercraftFrameDrawer::prepare()
{
    if (renderer_ != nullptr) renderer_->resetState();
}

void HovercraftFrameDrawer::setTransform(const Triple& position, const FastOri& orientation, double scale)
{
    if (renderer_ != nullptr) renderer_->setTransform(position, orientation, scale);
}

void HovercraftFrameDrawer::setColour(u8 red, u8 green, u8 blue)
{
    if (renderer_ != nullptr) renderer_->setColorRgb(red, green, blue);
}

void HovercraftFrameDrawer::setAlpha(u8 alpha)
{
    if (renderer_ != nullptr) renderer_->setAlpha(alpha);
}

// At the origin of the transform set last.
void HovercraftFrameDrawer::sphere(double radius, int slices, int stacks)
{
    if (renderer_ != nullptr) renderer_->drawSphere(Triple(0.0, 0.0, 0.0), radius, slices, stacks);
}

void HovercraftFrameDrawer::axes(double length)
{
    if (renderer_ != nullptr) renderer_->drawAxes(length);
}

PixEnvironment* HovercraftViewableT::environment()
{
    return scoringLinks_ != nullptr ? scoringLinks_->environment() : nullptr;
}

HovercraftControl* HovercraftInteractableT::controlRecord()
{
    // This is the rider's writable record, whereas the brain and the viewable get theirs as const.
    return links_ != nullptr ? static_cast<HovercraftControl*>(links_->riderControlRecord()) : nullptr;
}

bool HovercraftInteractableT::isInputDown(u32 mask) { return links_ != nullptr && links_->isInputDown(mask); }

const HovercraftBallRecord* HovercraftInteractableT::ballRecords() { return BallRecordsOf(links_); }

const HovercraftSimState* HovercraftInteractableT::simState()
{
    return links_ != nullptr ? static_cast<const HovercraftSimState*>(links_->simulatorState()) : nullptr;
}

const HovercraftTuning* HovercraftInteractableT::tuning() { return TuningOf(links_); }

double HovercraftInteractableT::configDouble(const char16_t* key, double fallback)
{
    // The conversion of the value is left to the services here, unlike readConfigNumber, which
    // tests the script value itself.
    return links_ != nullptr ? links_->services()->configDouble(key, fallback) : fallback;
}

s32 HovercraftInteractableT::configInteger(const char16_t* key, s32 fallback)
{
    return links_ != nullptr ? links_->services()->configInteger(key, fallback) : fallback;
}

u64 HovercraftInteractableT::seatOccupant(void* seat) { return OccupantOf(links_, seat); }

HovercraftGoalRecord* HovercraftInteractableT::goalRecord(void* seat)
{
    const u64 user = links_ != nullptr ? links_->userDoid() : 0;
    const u32 index = SeatIndexOf(links_, seat);
    // The order of these tests matters. Without links the user is 0, so the condition stops before
    // links_ is dereferenced, and the index is known to be in range before seatRider gets it.
    if (user == 0 || seat == nullptr || index >= links_->seatCount() || links_->seatRider(index) != user) return nullptr;
    // Read once a step: the mouse movement is taken from the input when read, and a movement
    // gathered over more than the previous step (the first step ridden) is dropped.
    const s64 step = links_->linkStep();
    // A second call in the same step returns the record as it stands, with any goal the caller
    // wrote into it, instead of taking the mouse movement again.
    if (step != goalStep_) {
        // Must be worked out before goalStep_ is overwritten. After step 41, step 42 is
        // consecutive and keeps its movement; step 50 is not, yet mouseDelta is still called so
        // that the old movement is taken and then zeroed.
        const bool consecutive = step == goalStep_ + 1;
        goalStep_ = step;
        goal_ = HovercraftGoalRecord();
        links_->mouseDelta(&goal_.mouseX, &goal_.mouseY);
        if (!consecutive) goal_.mouseX = goal_.mouseY = 0;
        links_->seatRiderGoal(index, &goal_.current);
        // The goal starts equal to the current orientation, so a caller that changes nothing asks
        // for no turn.
        goal_.goal = goal_.current;
    }
    return &goal_;
}

FastOri HovercraftInteractableT::driverOrientation()
{
    const HovercraftTuning* t = tuning();
    // Missing tuning becomes a null seat, which SeatOrientationOf answers with identity.
    return SeatOrientationOf(links_, t != nullptr ? t->driverSeat : nullptr);
}

bool HovercraftInteractableT::physicalMassAtStep()
{
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

const char16_t* HovercraftInteractableT::localSeatName()
{
    // User 0 is turned away first, so that it cannot match a seat whose rider is also 0.
    if (links_ == nullptr || links_->userDoid() == 0) return nullptr;
    for (u32 i = 0; i < links_->seatCount(); ++i) {
        if (links_->seatRider(i) != links_->userDoid()) continue;
        // This is a local copy, so the literals are returned in its place because they outlive the
        // call. A seat with another name does not end the search; null follows if no later seat
        // fits.
        const std::u16string name = links_->seatName(i);
        if (name == u"driver") return u"driver";
        if (name == u"passenger") return u"passenger";
    }
    return nullptr;
}

void HovercraftInteractableT::ballPositionVelocity(u32 ball, Triple* position, Triple* velocity)
{
    // An index above 2147483647 turns negative in this cast, and BallOf then answers with zeros.
    BallOf(links_, static_cast<s32>(ball), position, velocity);
}

FastOri HovercraftInteractableT::localFrameAt(const Triple& position)
{
    // Starting from identity gives the caller a usable rotation when there is no compass.
    FastOri out = FastOri::identity();
    if (PixRovivCompass* compass = links_ != nullptr ? links_->services()->compass() : nullptr)
        compass->orientationAt(position, &out);
    return out;
}

Triple HovercraftInteractableT::upAt(const Triple& position) { return UpOf(links_, position); }

Triple HovercraftInteractableT::objectPosition()
{
    // Picks the ball by the same rule as the viewable's position(), including ball 0 without
    // tuning.
    const HovercraftTuning* t = tuning();
    Triple p;
    BallOf(links_, t != nullptr ? t->rootBallIndex : 0, &p, nullptr);
    return p;
}

namespace {

PiDiraFactory* NewHovercraftFactory()
{
    // The type name, configuration path and domain size are the constants at the end of the
    // header.
    return NewAnimobFactory<HovercraftAnimobF>(kHovercraftTypeName, kHovercraftAconf, kHovercraftDomainSize);
}

// Registration is a side effect of constructing this object. Nothing refers to it by name, so when
// this code sits in a static library, something else must pull in its object file or the type
// stays unregistered.
DiraFactoryRegistrant sHovercraftRegistrant(NewHovercraftFactory);

}  // namespace
