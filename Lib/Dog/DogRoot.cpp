/*
 * Adapts the dog's simulator and brain to the animated-object framework, turning each question or
 * command they raise into a call on a framework helper or on the part links. A message passes
 * validateMessage first; requests for the source of truth wait in requests_ until the brain's next
 * step, while the simulator exposes at most one message, and only during its own step. The
 * simulator publishes the tuning, and the brain stays idle until it can read it back. The
 * simulator uses helper_ unchecked, so it must be set before the simulator is run, whereas missing
 * links give neutral answers such as 0 or null. The factory is registered at the end.
 */
#include "Dog/DogRoot.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobSimulator.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"dog3");

// Gives the log calls the exact type that %llu expects, whatever integer type u64 is on the
// platform.
unsigned long long Id(u64 doid) { return doid; }

// As many as the framework keeps for one step.
constexpr size_t kRequestsPerStep = 10;

}  // namespace

// The payload is borrowed, not copied: out->payload refers to the body of the incoming message, so
// out may be used only while that body lives. On false, out is left untouched.
bool DogMessageFromObject(const AnimobObjectMessage& in, DogMessage* out)
{
    // Kinds run from 0 to 10, so type 10 passes and type 11 is turned away. This keeps foreign
    // framework messages out of the dog's own handling.
    if (in.type >= DogMessageKindCount) return false;
    out->kind = in.type;
    out->sender = in.sender;
    out->payload = in.body;
    return true;
}

// --- simulator

DogSimulatorT::~DogSimulatorT()
{
    // The simulator owns the marshallers it was given, one deletion per entry, so each may be
    // handed over only once. This body runs before simulator_ is destroyed, so the destructor of
    // simulator_ must not use them.
    for (PixMarshaller* m : formats_)
        if (m != nullptr) m->deleteMe();
}

void DogSimulatorT::step()
{
    // Only the first message of the step is read. The flag also gates messageCount() and
    // message(), so a message of an unknown kind looks to the simulator like no message at all.
    hasMessage_ = links_ != nullptr && links_->messageCount() > 0 && DogMessageFromObject(*links_->message(0), &message_);
    simulator_.step();
    // Cleared at once because message_ still holds a borrowed payload pointer that must not be
    // read outside this step.
    hasMessage_ = false;
}

StringId DogSimulatorT::appKeyStringId(const WChar* key, const StringId& fallback)
{
    // Null as the default marks a key without a value, so only then is the fallback taken; an
    // empty string is not null and is used as it is.
    const char16_t* text = helper_->configString(key, nullptr);
    return text != nullptr ? StringId(text) : fallback;
}

double DogSimulatorT::appKeyDouble(const WChar* key, double fallback) { return helper_->configDouble(key, fallback); }

s32 DogSimulatorT::appKeyInt(const WChar* key, s32 fallback) { return helper_->configInteger(key, fallback); }

void DogSimulatorT::setLocomotionEnabled(bool on) { helper_->useLocomotion(on); }

// The object kind is the root's grab mode (1: a grab helper holds the dog, also in a doghouse).
void DogSimulatorT::setObjectKind(u32 kind) { helper_->setSteppingMode(kind); }

void DogSimulatorT::setPhysicsMode(u32 choice) { helper_->setPhysicsMode(choice); }

void DogSimulatorT::setPhysicsSubMode(u32 choice) { helper_->setSecondaryMode(choice); }

void DogSimulatorT::setStateFormat(PixMarshaller* marshaller, const void* initial)
{
    // A null marshaller is ignored entirely: nothing is declared to the helper and nothing is kept
    // for deletion.
    if (marshaller == nullptr) return;
    formats_.push_back(marshaller);
    helper_->declareSimulatorState(marshaller, initial);
}

void DogSimulatorT::addEventFormat(u32 kind, PixMarshaller* marshaller)
{
    if (marshaller == nullptr) return;
    formats_.push_back(marshaller);
    helper_->registerRootItem(kind, marshaller);
}

void DogSimulatorT::setSimulatorTuning(const void* bytes, u32 size) { helper_->setProductConfig(bytes, size); }

const void* DogSimulatorT::simulatorTuning()
{
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    // The kept bytes count as tuning only when their size matches DogTuning exactly, since the
    // caller will read them as that struct. With length starting at 0, a helper that reports
    // nothing gives null.
    return length == sizeof(DogTuning) ? kept : nullptr;
}

// Setters 0 to 10 in the locomotion component's order: turn rate, forward, backward and sideways
// speed, support force, friction, jump factor, leg length, crouched leg length, floor cosine and
// step height.
void DogSimulatorT::setLocomotionTuning(u32 setter, double value)
{
    switch (setter) {
    case 0: helper_->setTurnRate(value); break;
    case 1: helper_->setForwardSpeed(value); break;
    case 2: helper_->setBackwardSpeed(value); break;
    case 3: helper_->setSidewaysSpeed(value); break;
    case 4: helper_->setMaxSupportForce(value); break;
    case 5: helper_->setFrictionForce(value); break;
    case 6: helper_->setJumpFactor(value); break;
    case 7: helper_->setLegLength(value); break;
    case 8: helper_->setCrouchedLegLength(value); break;
    case 9: helper_->setFloorCosine(value); break;
    case 10: helper_->setStepHeight(value); break;
    default: break;
    }
}

// A configuration action is the root's action entry of that name.
DogAction* DogSimulatorT::findAction(const StringId& name)
{
    // The pointer serves here as a handle that is only passed back to the helper. The action
    // methods below accept null, so a caller may pass on the result of a failed lookup.
    return static_cast<DogAction*>(helper_->findRootEntryB(name.chars()));
}

void* DogSimulatorT::sharedState() { return helper_->simulatorState(); }

u64 DogSimulatorT::doghouseHolder()
{
    // Role 2 is the doghouse placement, the same test that DogBrainT::placement() uses; in other
    // roles there is no holder to report.
    return links_ != nullptr && links_->role() == 2 ? links_->holderDoid() : 0;
}

u64 DogSimulatorT::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

void DogSimulatorT::setFocus(u64 doid, u32 kind, double duration)
{
    // The helper takes the id as two halves, low word first: 0x0000000500000007 is passed as 7,
    // then 5. hashedRandom and startAction split their ids in the same order, and swapping the
    // halves would name another object.
    helper_->setFocus(static_cast<u32>(doid), static_cast<u32>(doid >> 32), kind, duration);
}

// The simulator helper answers the focus without its kind.
u64 DogSimulatorT::focusDoid(u32* kind)
{
    double age = 0;
    const u64 doid = helper_->focusTarget(&age);
    if (kind != nullptr) *kind = 0;
    return doid;
}

bool DogSimulatorT::hasFocusPosition() { return helper_->hasFocus(); }

void DogSimulatorT::focusPosition(Triple* out)
{
    // A nonzero answer means there is no position, so the output is still defined, as the origin.
    // Callers that must tell this from a real focus at the origin can ask hasFocusPosition().
    if (helper_->focusPosition(out) != 0) *out = Triple(0, 0, 0);
}

// The direction the focus faces along the ground.
void DogSimulatorT::focusHeading(Triple* out)
{
    // Starting from identity keeps the front direction defined even if the call writes nothing.
    FastOri o = FastOri::identity();
    helper_->focusGroundOrientation(&o);
    *out = o.front();
}

void DogSimulatorT::focusOrientation(FastOri* out)
{
    if (helper_->focusGroundOrientation(out) != 0) *out = FastOri::identity();
}

double DogSimulatorT::focusSpeed() { return helper_->focusSpeed(); }

void DogSimulatorT::position(Triple* out) { *out = helper_->bodyPosition(); }

void DogSimulatorT::orientation(FastOri* out) { *out = helper_->bodyOrientation(); }

Triple DogSimulatorT::upAt(const Triple& position) { return helper_->compassFourth(position).up(); }

void DogSimulatorT::setForward(double value, int flag) { helper_->commandForward(value, flag); }

void DogSimulatorT::setTurn(double value, int flag) { helper_->commandTurn(value, flag); }

void DogSimulatorT::setSideways(double value, int flag) { helper_->commandSideways(value, flag); }

void DogSimulatorT::jump(double strength) { helper_->commandJump(strength); }

double DogSimulatorT::currentTurn() { return helper_->turnValue(); }

// The locomotion answers whether a wall touches the body, not where: no direction to turn from.
bool DogSimulatorT::blockingContact(Triple*) { return false; }

double DogSimulatorT::drawHashedRandom() { return helper_->randomUnit(); }

double DogSimulatorT::hashedRandom(u64 key, u32 index)
{
    return helper_->randomUnitFrom(static_cast<u32>(key), static_cast<u32>(key >> 32), index);
}

void DogSimulatorT::prepareAction(DogAction* action, u64 doid)
{
    if (action != nullptr) helper_->presenceCommand(action, doid);
}

int DogSimulatorT::actionPose(DogAction* action, const Triple& position, const FastOri& orientation,
                              Triple* outPosition, FastOri* outOrientation)
{
    // The entry answers false once it has transformed the pose.
    if (action != nullptr &&
        !helper_->transformThroughEntry(action, position, orientation, outPosition, outOrientation))
        return 0;
    *outPosition = position;
    *outOrientation = orientation;
    // Tells the caller that the pose was passed through unchanged, either because there is no
    // action or because its entry did not transform it; 0 means the outputs hold the transformed
    // pose.
    return 1;
}

void DogSimulatorT::startAction(DogAction* action, u64 doid)
{
    if (action != nullptr) helper_->rootEntryCommandB(action, static_cast<u32>(doid), static_cast<u32>(doid >> 32));
}

u64 DogSimulatorT::actionActive(DogAction* action) { return action != nullptr ? helper_->rootEntryQueryB(action) : 0; }

void DogSimulatorT::stopAction(DogAction* action)
{
    if (action != nullptr) helper_->rootEntryResetB(action);
}

// --- brain

DogBrainT::~DogBrainT()
{
    if (trainingFormat_ != nullptr) trainingFormat_->deleteMe();
}

// The simulator keeps the tuning once the object's settings are applied, which may come after the
// brain's initialize: the brain starts at its first step that finds it.
void DogBrainT::configure()
{
    // Called from both initialize() and every step; configured_ makes sure the brain is
    // initialized once, and not before the tuning can be read.
    if (configured_ || tuning() == nullptr) return;
    brain_.initialize();
    configured_ = true;
}

void DogBrainT::step()
{
    configure();
    // Leaving here keeps requests_ as it is, so requests accepted before the tuning arrives are
    // delivered at the first configured step, up to the limit of ten.
    if (!configured_) return;
    stepMessages_.clear();
    DogMessage m;
    for (const AnimobObjectMessage& r : requests_)
        if (DogMessageFromObject(r, &m)) stepMessages_.push_back(m);
    // The framework's message goes after the queued requests, so the brain sees those first, in
    // the order they were accepted.
    if (links_ != nullptr && links_->messageCount() > 0 && DogMessageFromObject(*links_->message(0), &m))
        stepMessages_.push_back(m);
    brain_.step();
    // Both lists are emptied only after the brain has stepped, because the entries in
    // stepMessages_ borrow their payloads from the messages they were made from, including those
    // in requests_.
    stepMessages_.clear();
    requests_.clear();
}

// Besides judging the sender, this queues accepted requests with recipient 1 for the next step.
// Other accepted messages are not queued here, as step() reads them from the links; queueing them
// too would deliver them twice.
AnimobMessageVerdict DogBrainT::validateMessage(const AnimobObjectMessage& message)
{
    const AnimobMessageVerdict verdict = checkSender(message);
    // At most as many as one step holds; a request beyond them waits for no step and is dropped.
    if (verdict == AnimobMessageVerdict::Allowed && message.recipient == 1) {
        // With ten requests waiting, the eleventh is logged and dropped, yet its verdict stays
        // Allowed, because the verdict concerns the sender and not the room left.
        if (requests_.size() < kRequestsPerStep)
            requests_.push_back(message);
        else
            ZLOG(sLog, 3, u"Dog(%llu): request %d from %llu dropped, too many in one step\n", Id(doid()),
                 static_cast<int>(message.type), Id(message.sender));
    }
    return verdict;
}

AnimobMessageVerdict DogBrainT::checkSender(const AnimobObjectMessage& message)
{
    // The framework's approval comes before the kind check, so a message of a kind unknown to the
    // dog can be allowed here; DogMessageFromObject filters it out in step().
    if (AnimobFrameworkVerdict(links_, message) == AnimobMessageVerdict::Allowed) return AnimobMessageVerdict::Allowed;
    const u64 sender = message.sender;
    // Sender 0 has to be refused before the comparisons below: ownerDoid() is 0 without links and
    // named starts at 0, so either would otherwise match it.
    if (sender == 0 || message.type >= DogMessageKindCount) return AnimobMessageVerdict::Refused;
    if (sender == ownerDoid()) return AnimobMessageVerdict::Allowed;
    // Anyone may ask to pet the dog; the brain decides whether it accepts the sender.
    if (message.type == DogMessagePetInvitation) return AnimobMessageVerdict::Allowed;
    u64 named = 0;
    if (message.type == DogMessageChatCommand) {
        // Copying into a local record avoids any demand on the alignment of the body.
        DogChatCommandRecord r;
        std::memcpy(&r, message.body, sizeof r);
        named = r.chatterDoid;
    }
    else if (message.type == DogMessagePetAccepted || message.type == DogMessagePetDeclined)
        std::memcpy(&named, message.body, sizeof named);
    // A chat command naming chatter 42 is allowed from sender 42, but from 43 only if an earlier
    // test let it through. Kinds that name nobody leave 0 here, which no remaining sender equals.
    if (named == sender) return AnimobMessageVerdict::Allowed;
    ZLOG(sLog, 3, u"Dog(%llu): message %d from %llu refused\n", Id(doid()), static_cast<int>(message.type),
         Id(sender));
    return AnimobMessageVerdict::Refused;
}

u64 DogBrainT::doid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 DogBrainT::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

Triple DogBrainT::position() { return helper_ != nullptr ? helper_->position() : Triple(0, 0, 0); }

// The object's shown name, for every copy.
void DogBrainT::setName(const StringId& name)
{
    // A null name, missing links and a refusal by the framework all end in the same log line, and
    // the caller is not told.
    if (name.isNull() || links_ == nullptr || !links_->setObjectName(name.chars()))
        ZLOG(sLog, 3, u"Dog(%llu): cannot take a new name\n", Id(doid()));
}

// The training values are the object's brain-only state, stored with it; without the framework's
// state they live with the brain alone.
void DogBrainT::setPersistentState(PixMarshaller* marshaller, const void* initial)
{
    // Takes ownership of the marshaller and deletes the one from an earlier call, so the same
    // marshaller must not be passed twice.
    if (trainingFormat_ != nullptr) trainingFormat_->deleteMe();
    trainingFormat_ = marshaller;
    // The initial block must hold DogTrainingCount doubles. The local copy is made in every case,
    // so it is ready if the framework declines to store the state.
    training_.assign(static_cast<const double*>(initial), static_cast<const double*>(initial) + DogTrainingCount);
    stored_ = links_ != nullptr && marshaller != nullptr && links_->declarePersistentState(marshaller, initial);
}

double* DogBrainT::persistentState()
{
    // stored_ can be true only if links_ was set when the state was declared, which is why links_
    // is not checked again. Once stored, the local training_ copy is no longer the one in use.
    if (stored_) return static_cast<double*>(links_->persistentState());
    return training_.empty() ? nullptr : training_.data();
}

const DogSimState* DogBrainT::sharedState()
{
    return links_ != nullptr ? static_cast<const DogSimState*>(links_->simulatorState()) : nullptr;
}

const DogTuning* DogBrainT::tuning()
{
    if (links_ == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links_->services()->productConfig(&length);
    return kept != nullptr && length == sizeof(DogTuning) ? static_cast<const DogTuning*>(kept) : nullptr;
}

u32 DogBrainT::placement() { return links_ != nullptr && links_->role() == 2 ? 2 : 1; }

u64 DogBrainT::doghouseHolder() { return links_ != nullptr && links_->role() == 2 ? links_->holderDoid() : 0; }

void DogBrainT::setDoghouse(u64 doid, bool in)
{
    if (helper_ != nullptr) helper_->grabCommand(doid, in);
}

void DogBrainT::storeWithAvatar(u64 doid, bool)
{
    // The parameter hides the method of the same name, hence the explicit this->doid() for the
    // dog's own id.
    ZLOG(sLog, 3, u"Dog(%llu): cannot store with avatar %llu (no inventory service)\n", Id(this->doid()), Id(doid));
}

void DogBrainT::sendMessage(u32 kind, const void* record)
{
    if (links_ != nullptr && !links_->sendMessage(kind, record))
        ZLOG(sLog, 3, u"Dog(%llu): message %d not sent\n", Id(doid()), static_cast<int>(kind));
}

u64 DogBrainT::focusDoid()
{
    double age = 0;
    return helper_ != nullptr ? helper_->focusTarget(&age) : 0;
}

// What the framework senses around the dog: humanoids, animals, and sensible objects with the
// position they report for the step.
const DogPerception* DogBrainT::perception()
{
    // Rebuilt on each call in the same member, so a pointer from an earlier call shows the new
    // contents.
    perception_ = DogPerception{};
    if (helper_ == nullptr) return &perception_;
    const AnimobSensing& sensed = helper_->nearbyObjects();
    // Each list is cut at three entries in the order the helper gives them: with five humanoids
    // sensed, the first three are kept.
    for (u32 i = 0; i < sensed.humanoidCount && perception_.avatarCount < 3; ++i)
        perception_.avatars[perception_.avatarCount++] = sensed.humanoids[i];
    for (u32 i = 0; i < sensed.animalCount && perception_.animalCount < 3; ++i)
        perception_.animals[perception_.animalCount++] = sensed.animals[i].doid;
    for (u32 i = 0; i < sensed.sensibleCount && perception_.sensedCount < 3; ++i)
        perception_.sensed[perception_.sensedCount++] = DogPerception::Sensed{sensed.sensibles[i].doid, sensed.sensibles[i].position};
    return &perception_;
}

// No path finder reaches product parts: no path.
int DogBrainT::pathTo(u64, Triple*, double*) { return 1; }

int DogBrainT::locate(u64 doid, Triple* position, double* distance)
{
    return links_ != nullptr ? links_->closestPointOf(doid, position, distance) : 1;
}

bool DogBrainT::hasPresence(u64 doid) { return links_ != nullptr && links_->isKnownAvatar(doid); }

// The radius of the object the avatar holds at its first attachment, found through the host's
// object map: the avatar's skeleton names it, its presence gives the radius.
bool DogBrainT::heldObjectRadius(u64 avatar, double* radius)
{
    PixEnvironment* env = links_ != nullptr ? links_->environment() : nullptr;
    auto* objects = env != nullptr ? static_cast<PixDoidDiraMap*>(env->variable(DoidDiraMapEnvName)) : nullptr;
    // Without an object map or an avatar there is nothing to look up. The later lookups chain
    // through null and 0, so a failure at any stage ends in the single presence check below.
    if (objects == nullptr || avatar == 0) return false;
    auto* skeleton =
        static_cast<PixAnimatableSkeleton*>(objects->interfaceOfDoid(avatar, InterfaceStringId<PixAnimatableSkeleton>(), 0));
    const u64 held = skeleton != nullptr ? skeleton->heldObjectDoid(0) : 0;
    auto* presence =
        held != 0 ? static_cast<PiWobPresence*>(objects->interfaceOfDoid(held, InterfaceStringId<PiWobPresence>(), 0))
                  : nullptr;
    Triple at(0, 0, 0);
    double r = 0;
    // Zero means the presence answered. The position is needed only for the call, and the caller's
    // radius is written on success alone.
    if (presence == nullptr || presence->presencePositionAt(presence->presenceStep(), &at, &r) != 0) return false;
    *radius = r;
    return true;
}

u64 DogBrainT::stepNumber() { return links_ != nullptr ? static_cast<u64>(links_->linkStep()) : 0; }

double DogBrainT::drawRandom() { return helper_ != nullptr ? helper_->randomUnit() : 0.0; }

double DogBrainT::drawHashedRandom() { return helper_ != nullptr ? helper_->randomUnit() : 0.0; }

PixDataWarehouseFactSender* DogBrainT::factSender()
{
    return links_ != nullptr ? GetDataWarehouseFactSender(links_->environment()) : nullptr;
}

double DogBrainT::clockTime()
{
    // Converting before dividing keeps fractions of a second: a step count of half the rate gives
    // 0.5, not 0.
    return links_ != nullptr ? static_cast<double>(links_->linkStep()) / WobClockStepsPerSecond : 0.0;
}

namespace {

PiDiraFactory* NewDogFactory() { return NewAnimobFactory<DogAnimobF>(kDogTypeName, kDogAconf, kDogDomainSize); }

// Constructing this object during static initialization passes on NewDogFactory; nothing else here
// refers to that function.
DiraFactoryRegistrant sDogRegistrant(NewDogFactory);

}  // namespace
