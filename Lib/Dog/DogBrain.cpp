/*
 * Decides what the pet dog attends to in each step and reports its notable events as data
 * warehouse facts. step() takes a snapshot of perception and mode, settles a waiting treat,
 * handles messages, and then lets decide() try chat commands, greeting and chasing in that order
 * until one claims the step. These stages hold each other off through busyLevel_, whose higher
 * values shut out more of them, and through countdowns measured in steps. Results leave through
 * helper_ as messages, mostly by way of attend(). initialize() must run before the first step,
 * since it sets tuning_ and the countdowns.
 */
#include "Dog/DogBrain.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Math/MathFunc.h"

// preinitialize() pairs this with an array of DogTrainingCount values, so the count in brackets
// and that constant have to change together.
const WChar* const DogTrainingFormat = u"%0,1,0.01{trainingValues}[8]f";

namespace {

LogFacilityHandle sLog(u"DogBrain");

constexpr const WChar* kBase =
    u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
    u"ownerLocationZ=0";

// The codes run without a gap because FactHandles::of() turns a code into an array index by
// subtraction.
enum DogFact : u32
{
    FactFromDoghouse = 81,
    FactToDoghouse = 82,
    FactDestroyDog = 83,
    FactGivenTreat = 84,
    FactChatCommand = 85,
    FactChatIgnored = 86,
    FactPetAccepted = 87,
    FactPetDeclined = 88,
    FactSendCommand = 89,
    FactLocation = 90,
    FactNamed = 91,
};

struct FactRow
{
    u32 code;
    const WChar* description;
    const WChar* sample;
};

// Rows must stay in the order of DogFact: of() finds a handle by position and does not compare the
// code in the row.
const FactRow kFacts[] = {
    {FactFromDoghouse, u"Dog:fromDoghouse", kBase},
    {FactToDoghouse, u"Dog:toDoghouse", kBase},
    {FactDestroyDog, u"Dog:destroyDog", kBase},
    {FactGivenTreat, u"Dog:givenTreat",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&treatType=goodTreat&giverDoid=69101"},
    {FactChatCommand, u"Dog:chatCommand",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&chatCommand=sit&chatterDoid=69101"},
    {FactChatIgnored, u"Dog:chatIgnored",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&chatCommand=sit&chatterDoid=69101"},
    {FactPetAccepted, u"Dog:petInvitationAccepted",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&inviterDoid=69101"},
    {FactPetDeclined, u"Dog:petInvitationDeclined",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&inviterDoid=69101"},
    {FactSendCommand, u"Dog:sendCommand",
     u"dogdoid=999&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&sentTo=999&sentBy=69101"},
    {FactLocation, u"dogLocation",
     u"dogdoid=999&&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&avatarCount=999"},
    {FactNamed, u"dogNamed",
     u"dogdoid=999&&dogLocationX=0&dogLocationY=0&dogLocationZ=0&ownerDoid=999&ownerLocationX=0&ownerLocationY=0&"
     u"ownerLocationZ=0&dogName=999"},
};
constexpr size_t kFactCount = sizeof kFacts / sizeof kFacts[0];

// The dog's fact types, registered at program start and kept for the program's life.
struct FactHandles
{
    RegisteredFactData* handles[kFactCount] = {};
    FactHandles()
    {
        for (size_t i = 0; i < kFactCount; ++i)
            handles[i] = RegisterFactType(kFacts[i].code, kFacts[i].description, kFacts[i].sample,
                                          DataWarehouseFactOriginClient);
    }
    // FactLocation is 90, so it reads handle 90 - 81 = 9, the tenth row of kFacts.
    RegisteredFactData* of(u32 code) const { return handles[code - FactFromDoghouse]; }
};

// The local static is built on the first call, so the handles exist for whoever asks first, even
// during static initialization.
const FactHandles& Facts()
{
    static const FactHandles handles;
    return handles;
}

// Exists for its side effect: evaluating it calls Facts() at program start. Without it,
// registration would wait until the first fact is sent.
[[maybe_unused]] const bool kFactsRegistered = (Facts(), true);

// Fact keys keep their letter case.
PoxHttpQuery* NewDogQuery()
{
    PoxHttpQuery* q = NewHttpQuery();
    q->setCaseSensitive(true);
    return q;
}

// Relies on the eight catch modes being consecutive, as does actOnTreat(), which adds the treat
// kind to DogModeTreatCatch0.
bool TreatMode(u32 mode) { return mode >= DogModeTreatCatch0 && mode <= DogModeTreatCatch7; }
bool PettingMode(u32 mode) { return mode == DogModeGoToGetPetted || mode == DogModeBeingPetted; }

} // namespace

void DogBrain::preinitialize()
{
    // A new dog starts with zero training in each slot, which chatCommandDecision() turns into a
    // 20 percent chance of obeying a stranger.
    const double initial[DogTrainingCount] = {};
    helper_->setPersistentState(NewFormatStringMarshaller(DogTrainingFormat), initial);
}

void DogBrain::initialize()
{
    tuning_ = helper_->tuning();
    // Falling back to the brain's own tuning keeps tuning_ non-null; petInvitation() reads it
    // without a check.
    if (tuning_ == nullptr)
        tuning_ = &ownTuning_;
    personality_ = static_cast<DogPersonality>(tuning_->personality);
    busyLevel_ = 0;
    busyTicks_ = chaseCooldownTicks_ = petFocusTicks_ = 0;
    locationFactTicks_ = 27000;
    bored_ = ownerMissing_ = false;
    // Treat kinds are 0 to 7, so 8 together with giver 0 means that no treat is waiting.
    // giveTreat() and step() both test for this pair.
    pendingTreatKind_ = 8;
    pendingTreatGiver_ = 0;
    lastChatterDoid_ = 0;
    lastGreetPosition_ = Triple(0, 0, 0);
}

void DogBrain::onAvManClientXmlUserResult(PixRequest*, PoXmlElement*)
{
    ZLOG(sLog, 4, u"Dog3 successfully deleted as a result of a request to be send to the dog pound.\n");
}

void DogBrain::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    // A null error text is replaced by an empty one, since the format expects a string.
    ZLOG(sLog, 4,
         u"Dog3 received an error while trying to delete itself as a result of a request to     be send to the dog "
         u"pound: %s\n",
         text ? text : u"");
}

// Returns 0 when the treat is taken and 1 when it is refused. Acceptance only stores it; the next
// step() acts on it and frees the slot, so a second treat offered before then is refused.
int DogBrain::giveTreat(int kind, u64 giver)
{
    if (kind < 0 || kind > 7)
        return 1;
    if (pendingTreatKind_ != 8 || pendingTreatGiver_ != 0)
        return 1;
    // The mode is read afresh because mode_ dates from the last step(). A missing state counts as
    // mode 0.
    const DogSimState* s = helper_->sharedState();
    const u32 mode = s ? s->mode : 0;
    // Petting blocks a treat from anyone. A dog already after a treat can be called off only by
    // its owner's treat.
    if (PettingMode(mode) || (giver != helper_->ownerDoid() && TreatMode(mode)))
        return 1;
    pendingTreatKind_ = kind;
    pendingTreatGiver_ = giver;
    return 0;
}

void DogBrain::step()
{
    ownerCheck();
    // The perception pointer is held only for the length of this step and cleared at the end. It
    // may be null, which the code using it has to check.
    perception_ = helper_->perception();
    const DogSimState* s = helper_->sharedState();
    mode_ = s ? s->mode : 0;
    // Either value differing from its empty mark counts as a waiting treat, so one with giver 0 is
    // still acted on.
    if (pendingTreatKind_ != 8 || pendingTreatGiver_ != 0) {
        actOnTreat();
        pendingTreatGiver_ = 0;
        pendingTreatKind_ = 8;
    }
    // Reaches zero on the 27000th step and is reloaded below, so the location fact goes out once
    // in that many steps.
    if (--locationFactTicks_ == 0) {
        PoxHttpQuery* q = NewDogQuery();
        q->setNumericValue(u"avatarCount", perception_ ? perception_->avatarCount : 0, true);
        sendFact(FactLocation, helper_->doid(), q);
        // sendFact() works on a copy of the query, so the caller still owns this one and must
        // delete it.
        q->deleteMe();
        locationFactTicks_ = 27000;
    }
    // Messages come before decide(), so a busy level set by one already applies in this step. Chat
    // commands fall through handleMessage() and are picked up by chatCommandDecision().
    const u32 count = helper_->messageCount();
    for (u32 i = 0; i < count; ++i)
        if (const DogMessage* m = helper_->message(i))
            handleMessage(*m);
    decide();
    perception_ = nullptr;
}

// Sends the dog to storage only when its owner is absent at two checks in a row, 300 steps apart;
// a single miss just sets ownerMissing_. A dog held in a doghouse is left alone and the flag keeps
// its value.
void DogBrain::ownerCheck()
{
    const u64 owner = helper_->ownerDoid();
    if (helper_->stepNumber() % 300 != 0 || owner == 0)
        return;
    const bool present = helper_->hasPresence(owner);
    if (helper_->doghouseHolder() != 0)
        return;
    if (present) {
        ownerMissing_ = false;
    } else if (ownerMissing_) {
        helper_->storeWithAvatar(owner, true);
    } else {
        ownerMissing_ = true;
    }
}

void DogBrain::actOnTreat()
{
    bored_ = false;
    // Kind 3 becomes DogModeTreatCatch0 + 3, which attend() recognises as a treat mode and sends
    // as DogMessageCatchTreat.
    attend(DogModeTreatCatch0 + static_cast<u32>(pendingTreatKind_), pendingTreatGiver_);
    PoxHttpQuery* q = NewDogQuery();
    q->setNumericValue(u"treatType", static_cast<u64>(pendingTreatKind_), true);
    q->setNumericValue(u"giverDoid", pendingTreatGiver_, true);
    sendFact(FactGivenTreat, pendingTreatGiver_, q);
    q->deleteMe();
}

// Both message kinds carry the same record; only the mode decides which one is sent. Mode 0 with
// target 0 is what decide() sends when the petting time runs out.
void DogBrain::attend(u32 mode, u64 target)
{
    const DogAttendRecord r{mode, target};
    helper_->sendMessage(TreatMode(mode) ? DogMessageCatchTreat : DogMessageAttend, &r);
}

// Requests that change the dog are checked against their sender, and a mismatch is logged and
// dropped with no change of state. Pet invitations may come from anyone and are judged in
// petInvitation().
void DogBrain::handleMessage(const DogMessage& m)
{
    const u64 owner = helper_->ownerDoid();
    const u64 requester = m.sender;
    switch (m.kind) {
    case DogMessageTakeFromDoghouse:
        // Taking out is checked against the doghouse holder, the value that putting in sets to the
        // owner, while the other commands are checked against the owner directly.
        if (requester != helper_->doghouseHolder()) {
            ZLOG(sLog, 4, u"Received take-from-dog-house request from doid %llu but owner of dog is %llu\n",
                 static_cast<unsigned long long>(requester), static_cast<unsigned long long>(owner));
            return;
        }
        // Sent before the doghouse state changes, so the fact is built from the placement and
        // position the dog had until now.
        sendFact(FactFromDoghouse, owner, nullptr);
        helper_->setDoghouse(0, false);
        // Level 3 holds off greeting and chasing for 400 steps but still lets a stranger's chat
        // command through, as those are stopped by levels 4 to 6.
        busyLevel_ = 3;
        busyTicks_ = 400;
        bored_ = false;
        attend(DogModeGreet, owner);
        return;
    case DogMessagePutInDoghouse:
        if (requester != owner) {
            ZLOG(sLog, 4, u"Received put-in-dog-house request from doid %llu but owner of dog is %llu\n",
                 static_cast<unsigned long long>(requester), static_cast<unsigned long long>(owner));
            return;
        }
        sendFact(FactToDoghouse, owner, nullptr);
        helper_->setDoghouse(owner, true);
        return;
    case DogMessageRename: {
        if (requester != owner) {
            ZLOG(sLog, 4, u"Received rename request from doid %llu but owner of dog is %llu\n",
                 static_cast<unsigned long long>(requester), static_cast<unsigned long long>(owner));
            return;
        }
        const auto* text = static_cast<const WChar*>(m.payload);
        // A rename without text is ignored, so the dog keeps its name and no fact is sent.
        if (text == nullptr)
            return;
        helper_->setName(StringId(text));
        PoxHttpQuery* q = NewDogQuery();
        q->setValue(u"dogName", text, true);
        sendFact(FactNamed, owner, q);
        q->deleteMe();
        return;
    }
    case DogMessageSendToAvatar: {
        if (requester != owner) {
            ZLOG(sLog, 4, u"Received send request from doid %llu but owner of dog is %llu\n",
                 static_cast<unsigned long long>(requester), static_cast<unsigned long long>(owner));
            return;
        }
        if (m.payload == nullptr)
            return;
        const u64 recipient = *static_cast<const u64*>(m.payload);
        PoxHttpQuery* q = NewDogQuery();
        q->setNumericValue(u"sentTo", recipient, true);
        q->setNumericValue(u"sentBy", owner, true);
        sendFact(FactSendCommand, owner, q);
        q->deleteMe();
        bored_ = false;
        attend(DogModeGreet, recipient);
        // Level 5 makes the dog deaf to strangers' commands while it is on its way; the owner's
        // are still heard.
        busyLevel_ = 5;
        busyTicks_ = 500;
        return;
    }
    case DogMessagePetInvitation:
        petInvitation(requester);
        return;
    default:
        return;
    }
}

// Answers an invitation with an accepted or declined message and a matching fact. The owner is
// accepted without a draw, others by a chance that depends on personality and mode.
void DogBrain::petInvitation(u64 inviter)
{
    busyTicks_ = static_cast<u16>(tuning_->maxDurationGoToGetPettedModeTicks + 500);
    busyLevel_ = 5;
    bool accept = false;
    if (inviter == helper_->ownerDoid() && inviter != 0) {
        accept = true;
    } else {
        // These invitations get no answer at all, neither a message nor a fact.
        if (inviter == 0 || PettingMode(mode_) || TreatMode(mode_))
            return;
        // A shy dog told to heel accepts with 0.3 * 0.5 = 0.15, and a dog of the default temper
        // that is backing away with 0.7 * 0.7 = 0.49.
        double p = personality_ == DogPersonalityShy ? 0.3 : personality_ == DogPersonalityAggressive ? 0.5 : 0.7;
        if (mode_ == DogModeCome || mode_ == DogModeFlee || mode_ == DogModeHeel)
            p *= 0.5;
        else if (mode_ == DogModeBackAway)
            p *= 0.7;
        else if (mode_ == DogModeExcited || mode_ == DogModeSleep)
            p = 0.0;
        accept = helper_->drawHashedRandom() < p;
    }
    PoxHttpQuery* q = NewDogQuery();
    q->setNumericValue(u"inviterDoid", inviter, true);
    sendFact(accept ? FactPetAccepted : FactPetDeclined, inviter, q);
    q->deleteMe();
    helper_->sendMessage(accept ? DogMessagePetAccepted : DogMessagePetDeclined, &inviter);
    // Starts the countdown after which decide() sends attend(0, 0) and so ends the petting focus.
    if (accept)
        petFocusTicks_ = 800;
}

// Countdowns run before the decisions, so one that expires now already counts in this step. The
// first stage that returns true ends the step.
void DogBrain::decide()
{
    if (chaseCooldownTicks_ > 0)
        --chaseCooldownTicks_;
    // Acts only on the change from 1 to 0, so an idle counter does not make the dog bored again in
    // each step.
    if (busyTicks_ > 0 && --busyTicks_ == 0) {
        busyLevel_ = 0;
        bored_ = true;
    }
    if (petFocusTicks_ > 0 && --petFocusTicks_ == 0)
        attend(0, 0);
    if (chatCommandDecision())
        return;
    if (avoidAndGreet())
        return;
    chase();
}

// Picks at most one chat command per step, decides whether this speaker is heeded and whether the
// dog obeys, and passes the outcome on. Returns true even when the dog disobeys, so greeting and
// chasing wait for the next step.
bool DogBrain::chatCommandDecision()
{
    const DogChatCommandRecord* heard = nullptr;
    const u32 count = helper_->messageCount();
    for (u32 i = 0; i < count && heard == nullptr; ++i) {
        const DogMessage* m = helper_->message(i);
        // Records marked as decided are passed over. This method sends its own results with that
        // mark, so it does not take one for a new command.
        if (m && m->kind == DogMessageChatCommand && m->payload &&
            !static_cast<const DogChatCommandRecord*>(m->payload)->decided)
            heard = static_cast<const DogChatCommandRecord*>(m->payload);
    }
    if (heard == nullptr || heard->command == 0 || heard->command == ChatOther)
        return false;
    const u64 chatter = heard->chatterDoid;
    const u64 owner = helper_->ownerDoid();
    const bool byOwner = chatter == owner;
    // The owner's command starts from level 6 for 200 steps, a stranger's from level 4 for 170, so
    // a stranger cannot interrupt the owner.
    u32 level = 6;
    u16 ticks = 200;
    if (!byOwner) {
        level = 4;
        ticks = 170;
        if (busyLevel_ == 5 || busyLevel_ == 6)
            return false;
        if (mode_ == DogModeFetch || mode_ == DogModeAttack || mode_ == DogModeHeel || mode_ == DogModeBeingPetted)
            return false;
        // A stranger the dog is already attending to is ignored once the dog is bored with them.
        if (chatter == helper_->focusDoid() && bored_)
            return false;
        // While one stranger's command is in force, only that same stranger can give another.
        if (busyLevel_ == 4 && chatter != lastChatterDoid_)
            return false;
    }
    lastChatterDoid_ = chatter;
    const u32 command = heard->command;
    // Commands outside the trainable range keep full training, which makes the chance below 0.8 +
    // 0.2 = 1.
    float t = 1.0f;
    if (command >= 25 && command < 25 + DogTrainingCount) {
        double* training = helper_->persistentState();
        // Command 27 uses slot 2. Without persistent state the dog counts as untrained.
        t = training ? static_cast<float>(training[command - 25]) : 0.0f;
        // Only the owner trains the dog, and each command counts whether or not it is then obeyed:
        // from 0 the slot goes to 0.34, 0.68 and then 1.02, capped at 1.
        if (byOwner && training) {
            t = t + 0.34f;
            if (t > 1.0f)
                t = 1.0f;
            training[command - 25] = t;
        }
        if (command == ChatGoAway || command == 25 || command == ChatChase || command == ChatAttack) {
            level = 0;
        } else if (command == ChatBall || command == ChatFetch) {
            // Level 0 leaves the dog free to chase, and clearing the cooldown lets it start in the
            // next step.
            level = 0;
            chaseCooldownTicks_ = 0;
        }
    } else if (command == ChatGoAway) {
        level = 0;
    }
    if (level > 1)
        chaseCooldownTicks_ = 100;
    bored_ = false;
    busyLevel_ = level;
    busyTicks_ = ticks;
    PoxHttpQuery* q = NewDogQuery();
    q->setNumericValue(u"chatCommand", command, true);
    q->setNumericValue(u"chatterDoid", chatter, true);
    sendFact(FactChatCommand, chatter, q);
    q->deleteMe();
    // The training gained above already counts: an owner's first command has 0.8 * 0.34 + 0.2 =
    // 0.472, and a fully trained one reaches 1.
    const float p = 0.8f * t + 0.2f;
    const double r = helper_->drawRandom();
    // A failed draw replaces the command with ChatDisobey, while the fact sent above names the
    // command that was spoken.
    DogChatCommandRecord passed{r <= p ? command : static_cast<u32>(ChatDisobey), chatter, true, 1.0};
    // For heel, the intensity carries the radius of what the speaker holds; it stays 1.0 when no
    // radius is found.
    if (command == ChatHeel) {
        double radius = 0.0;
        if (helper_->heldObjectRadius(chatter, &radius))
            passed.intensity = radius;
    }
    helper_->sendMessage(DogMessageChatCommand, &passed);
    return true;
}

// Steps back from close neighbours and picks someone to greet. Returns true while greeting claims
// the step and false to let chase() run; stepping back alone does not claim it.
bool DogBrain::avoidAndGreet()
{
    if (busyLevel_ > 0 || mode_ == DogModeSleep || mode_ == DogModeFetch || perception_ == nullptr)
        return false;
    if (helper_->placement() != 2 && helper_->stepNumber() % 5 == 0) {
        const Triple self = helper_->position();
        double sx = 0, sy = 0, sz = 0;
        int close = 0;
        // Adds a unit vector pointing away from a neighbour nearer than 1.5, so distance within
        // that range carries no weight. Neighbours at +X and +Z sum to (-1, 0, -1), normalised
        // below to about (-0.71, 0, -0.71).
        auto push = [&](u64 doid) {
            Triple at;
            double distance = 0;
            if (helper_->locate(doid, &at, &distance) != 0 || !(distance < 1.5))
                return;
            ++close;
            // A neighbour on the same spot gives no direction, and dividing by its distance could
            // blow up, so it pushes along +X.
            if (distance <= 1e-12) {
                sx += 1.0;
                return;
            }
            sx += (self.x() - at.x()) / distance;
            sy += (self.y() - at.y()) / distance;
            sz += (self.z() - at.z()) / distance;
        };
        for (u32 i = 0; i < perception_->avatarCount && i < 3; ++i)
            push(perception_->avatars[i]);
        for (u32 i = 0; i < perception_->animalCount && i < 3; ++i)
            push(perception_->animals[i]);
        if (close > 0) {
            const double length = MathSqrt(sx * sx + sy * sy + sz * sz);
            // Vectors that cancel leave no direction: the dog steps sideways along +X.
            const Triple d = length > 1e-12 ? Triple(sx / length, sy / length, sz / length) : Triple(1, 0, 0);
            const DogMoveAwayRecord r{true, d};
            helper_->sendMessage(DogMessageMoveAway, &r);
        }
    }
    u64 target = 0;
    Triple end;
    double best = 100000.0;
    // Keeps the target with the shortest path among the first three entries. Since best is shared
    // between calls, a target without a path is passed over.
    auto consider = [&](const u64* doids, u32 n) {
        for (u32 i = 0; i < n && i < 3; ++i) {
            Triple e;
            double length = 0;
            if (helper_->pathTo(doids[i], &e, &length) == 0 && length < best) {
                best = length;
                target = doids[i];
                end = e;
            }
        }
    };
    consider(perception_->avatars, perception_->avatarCount);
    // Animals are considered only when no avatar can be reached, however near they are.
    if (target == 0)
        consider(perception_->animals, perception_->animalCount);
    if (target == 0 || best >= 7.0)
        return false;
    // The limit is a squared distance, so the path's end must have moved more than 0.2 since the
    // last look. That renews interest for 200 steps; a target that stays still lets the countdown
    // run out and the dog grows bored.
    if (Triple::distanceSquared(end, lastGreetPosition_) > 0.04) {
        bored_ = false;
        busyTicks_ = 200;
    }
    lastGreetPosition_ = end;
    // The current target is not announced again. Once the dog is bored with it, false lets chase()
    // look for something else.
    if (target == helper_->focusDoid())
        return !bored_;
    attend(DogModeGreet, target);
    return true;
}

void DogBrain::chase()
{
    // Level 1 is the chase's own level, so a running chase may still switch to a better target.
    if (busyLevel_ > 1 || chaseCooldownTicks_ > 0 || mode_ == DogModeSleep || perception_ == nullptr)
        return;
    u64 target = 0;
    // Fetching seeks the shortest path, so best starts huge; otherwise the longest sensed vector
    // wins, so it starts below any length.
    double best = mode_ == DogModeFetch ? 1e300 : -1.0;
    for (u32 i = 0; i < perception_->sensedCount && i < 3; ++i) {
        const DogPerception::Sensed& s = perception_->sensed[i];
        Triple e;
        double length = 0;
        if (helper_->pathTo(s.doid, &e, &length) != 0)
            continue;
        const double measure = mode_ == DogModeFetch ? length : s.vector.length();
        if (mode_ == DogModeFetch ? measure < best : measure > best) {
            best = measure;
            target = s.doid;
        }
    }
    // Drops weak stimuli, and also the case where nothing was reachable and best is still -1.
    if (mode_ != DogModeFetch && best < 1.0)
        return;
    if (target == 0 || target == helper_->focusDoid())
        return;
    chaseCooldownTicks_ = 0;
    bored_ = false;
    // Level 1 keeps avoidAndGreet() from pulling the dog away until the 500 steps run out.
    busyLevel_ = 1;
    busyTicks_ = 500;
    attend(DogModeComeEagerly, target);
}

// Adds the dog's and owner's identity and position to the event's own keys and sends the fact. The
// extra keys may be null and remain the caller's; without a sender the fact is dropped.
void DogBrain::sendFact(u32 code, u64 subject, PoxHttpQuery* ownKeys)
{
    PixDataWarehouseFactSender* sender = helper_->factSender();
    if (sender == nullptr)
        return;
    PoxHttpQuery* q = NewHttpQuery();
    if (ownKeys != nullptr)
        *q = *ownKeys;
    // Set after the copy so that it holds with or without the caller's keys.
    q->setCaseSensitive(true);
    const Triple self = helper_->placement() == 2 ? Triple(0, 0, 0) : helper_->position();
    q->setNumericValue(u"dogdoid", helper_->doid(), true);
    q->setDoubleNumericValue(u"dogLocationX", self.x(), true);
    q->setDoubleNumericValue(u"dogLocationY", self.y(), true);
    q->setDoubleNumericValue(u"dogLocationZ", self.z(), true);
    const u64 owner = helper_->ownerDoid();
    Triple ownerAt(0, 0, 0);
    // A failed lookup resets the position to the origin, so nothing left in the output variable
    // gets reported.
    if (helper_->locate(owner, &ownerAt, nullptr) != 0)
        ownerAt = Triple(0, 0, 0);
    q->setNumericValue(u"ownerDoid", owner, true);
    q->setDoubleNumericValue(u"ownerLocationX", ownerAt.x(), true);
    q->setDoubleNumericValue(u"ownerLocationY", ownerAt.y(), true);
    q->setDoubleNumericValue(u"ownerLocationZ", ownerAt.z(), true);
    Triple subjectAt(0, 0, 0);
    // The dog's own position is used directly, so its facts show the same origin as above when the
    // placement is 2.
    if (subject == helper_->doid())
        subjectAt = self;
    else if (helper_->locate(subject, &subjectAt, nullptr) != 0)
        subjectAt = Triple(0, 0, 0);
    const float at[3] = {static_cast<float>(subjectAt.x()), static_cast<float>(subjectAt.y()),
                         static_cast<float>(subjectAt.z())};
    sender->sendRegisteredFact(Facts().of(code), subject, at, helper_->clockTime(), q);
    q->deleteMe();
}
