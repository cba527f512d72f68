/*
 * Settles how an object is locked in place by passing messages, and normalises its settings. A
 * menu choice leaves the interactable as an interact message, the brain turns it into a lock
 * message with a position and a flag, and the simulator copies that into its private state and
 * holds the ball there while locked. The menu reads the same state to offer the opposite action.
 * The simulator's initialize() reads the configuration and publishes it as the product
 * configuration, from which the interactable takes its copy. step() relies on the messages and
 * state that preinitialize() registers.
 */
#include "Centerpiece/Centerpiece.h"

#include "Animob/AnimobSimulator.h"
#include "Group/Group.h"
#include "LogApi/Log.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivContact.h"

#include <algorithm>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Centerpiece");

// Each text line ends with a line feed, the last one included, because CenterpieceCreditLines()
// drops whatever follows the final line feed.
const WChar kDefaultCredits[] =
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"-while (credits.empty())\n"
    u"-    credits = defaults;\n"
    u"-show(credits);\n"
    u"\n"
    u"*Someone forgot to configure these\n"
    u"*credits, so here are some defaults\n"
    u"\n"
    u"\n"
    u"\n"
    u"Why did the box spin?\n"
    u"It lost its bearings.\n"
    u"\n"
    u"\n"
    u"\n"
    u"/A centerpiece walks into a bar.\n"
    u"It stays in the middle.\n"
    u"\n"
    u"\n"
    u"\n"
    u"_Two lights argue over colour.\n"
    u"Neither sees red.\n"
    u"\n"
    u"\n"
    u"\n"
    u"I tried to lock the ball.\n"
    u"It would not roll with it.\n"
    u"\n"
    u"\n"
    u"\n"
    u"Scrolling text never ends;\n"
    u"it only wraps around.\n"
    u"\n"
    u"\n"
    u"\n"
    u"The font was Tahoma.\n"
    u"The joke was not.\n"
    u"\n"
    u"\n"
    u"\n"
    u"Some say the box tumbles.\n"
    u"Others say it dances.\n"
    u"It is just lit badly.\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"One more line for luck.\n"
    u"Or two, if the box keeps going\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"\n"
    u"Thanks for viewing\n";

StringIdLeaky Name(const WChar* text)
{
    // Null text gives a default-constructed id instead of a lookup.
    return text ? StringIdToStringIdLeaky(GetStringId(text)) : StringIdLeaky();
}

// The smallest power of two from start up that is not below value.
s32 PowerOfTwoFrom(s32 start, s32 value)
{
    // Value 300 from start 8 doubles up to 512. A value at or below start returns start, which
    // also covers zero and negative settings. The 2^30 limit ends the doubling before it can
    // overflow a signed 32-bit number.
    s32 n = start;
    while (n < value && n < (1 << 30))
        n *= 2;
    return n;
}

}  // namespace

// The fields must keep the order of CenterpieceLockState, three position coordinates and then the
// locked flag, because step() copies payload bytes straight into that struct.
const WChar* const CenterpieceLockFormat =
    u"%-8000000,8000000,.01f%-8000000,8000000,.01f%-8000000,8000000,.015625f%B";

const WChar* CenterpieceDefaultCredits() { return kDefaultCredits; }

CenterpieceParams ReadCenterpieceParams(SimulatorHelper* h)
{
    CenterpieceParams p;
    static const WChar* const kCredits[6] = {u"credits0", u"credits1", u"credits2",
                                             u"credits3", u"credits4", u"credits5"};
    for (int i = 0; i < 6; ++i)
        p.credits[i] = Name(h->configString(kCredits[i], kDefaultCredits));
    const s32 width = h->configInteger(u"creditsWidth", 256);
    const s32 height = h->configInteger(u"creditsHeight", 512);
    const s32 lineHeight = h->configInteger(u"creditsLineHeight", 16);
    const u32 spinTime = static_cast<u32>(h->configInteger(u"creditsSpinTime", 9));
    const u32 stepsPerLine = static_cast<u32>(h->configInteger(u"creditsStepsPerLine", 18));
    p.lightTime = h->configInteger(u"creditsLightTime", 6);
    const u32 midColor = static_cast<u32>(h->configInteger(u"creditsMidColor", 100));
    const u32 strokeColor = static_cast<u32>(h->configInteger(u"creditsStrokeColor", 100));
    p.exaggerateColor = h->configDouble(u"creditsExaggerateColor", 0.5);
    p.colorComponentScale = h->configDouble(u"creditsColorComponentScale", 1.5);
    p.upOffsetBecauseOfDogHack = h->configDouble(u"creditsUpOffsetBecauseOfDogHack", static_cast<double>(0.05f));
    p.floatingHeight = h->configDouble(u"creditsFloatingHeight", 1.0);
    p.fullSize = h->configDouble(u"creditsFullSize", static_cast<double>(1.003f));
    p.insetSize = h->configDouble(u"creditsInsetSize", static_cast<double>(0.9f));
    p.lightAttenuation = h->configDouble(u"creditsLightAttenuation", 0.25);
    p.effect = h->configInteger(u"creditsEffect", 0);
    p.effectAmount = h->configDouble(u"creditsEffectAmount", 1.0);
    p.font = Name(h->configString(u"creditsFont", u"Tahoma"));
    // The default follows the configured line height, not the rounded one: a setting of 20 gives
    // font size 18, while p.lineHeight becomes 32.
    const u32 fontSize = static_cast<u32>(h->configInteger(u"creditsFontSize", lineHeight - 2));
    p.enabledText = Name(h->configString(u"enabledText", u"Credits - Configurable"));
    p.disabledText = Name(h->configString(u"disabledText", u"Credits"));
    p.lockText = Name(h->configString(u"lockText", u"Lock"));
    p.unlockText = Name(h->configString(u"unlockText", u"Unlock"));
    const double airDrag = h->configDouble(u"airDrag", 0.002);

    p.width = PowerOfTwoFrom(8, width);
    p.height = PowerOfTwoFrom(8, height);
    // Rounded up to a power of two, then held to half the texture height: 16 stays 16 at height
    // 512 but becomes 4 at height 8.
    p.lineHeight = std::min(PowerOfTwoFrom(1, lineHeight), p.height / 2);
    // Zero becomes 1. The setting was cast to unsigned when read, so a negative one counts as huge
    // and ends at the upper limit of 12; stepsPerLine behaves the same way with its limit of 120.
    p.spinTime = spinTime == 0 ? 1 : std::min(spinTime, 12u);
    p.stepsPerLine = stepsPerLine == 0 ? 1 : std::min(stepsPerLine, 120u);
    p.colorComponentScale = std::clamp(p.colorComponentScale, 0.1, 10.0);
    p.upOffsetBecauseOfDogHack = std::clamp(p.upOffsetBecauseOfDogHack, -10.0, 10.0);
    p.floatingHeight = std::clamp(p.floatingHeight, -100.0, 100.0);
    p.fullSize = std::clamp(p.fullSize, 0.05, 50.0);
    // fullSize has to be clamped first, as it is the upper bound here. Its minimum of 0.05 lies
    // above 0.04, so the inset size cannot end up larger than the full size.
    p.insetSize = p.insetSize < 0.04 ? 0.04 : std::min(p.insetSize, p.fullSize);
    p.strokeColor = std::min(strokeColor, 255u);
    p.midColor = std::min(midColor, 255u);
    p.exaggerateColor = std::clamp(p.exaggerateColor, -5.0, 5.0);
    p.fontSize = std::clamp(fontSize, 7u, 30u);
    // The sign of the setting is dropped and the term is made negative, so 0.002 and -0.002 both
    // give -0.002 and step() can add it times the velocity as a force against the motion.
    p.airDragTerm = -std::clamp(airDrag < 0 ? -airDrag : airDrag, 0.00001, 0.99999);
    return p;
}

CenterpieceSimulator::~CenterpieceSimulator()
{
    // Freed here only when setOwnsFormats(true) was called; where the helper frees its formats,
    // doing it here too would free them twice.
    if (ownsFormats_)
        for (PixMarshaller* m : formats_)
            m->deleteMe();
}

// Records the marshaller for the destructor and passes the pointer through, so the caller can test
// and register it in one statement. Null is not recorded, which is why the destructor needs no
// check.
PixMarshaller* CenterpieceSimulator::keptFormat(PixMarshaller* m)
{
    if (m != nullptr)
        formats_.push_back(m);
    return m;
}

void CenterpieceSimulator::preinitialize()
{
    // Physics type 0, contact type 1, grab mode 1 (carriable).
    helper_->setPhysicsMode(0);
    helper_->setSecondaryMode(1);
    helper_->setSteppingMode(1);
    if (PixMarshaller* m = keptFormat(NewMarshallerUint32(StringId(u"MessageInteract"), CenterpieceLock, CenterpieceUnlock)))
        helper_->registerRootItem(CenterpieceInteractMessage, m);
    if (PixMarshaller* m = keptFormat(NewFormatStringMarshaller(CenterpieceLockFormat)))
        helper_->registerRootItem(CenterpieceLockMessage, m);
    // The object starts unlocked. State and lock message share one format, so a payload can be
    // copied over the state, but each registration gets a marshaller of its own.
    const CenterpieceLockState zero;
    if (PixMarshaller* m = keptFormat(NewFormatStringMarshaller(CenterpieceLockFormat)))
        helper_->declarePrivateState(m, &zero);
    helper_->enableRootOption(1);
}

void CenterpieceSimulator::initialize()
{
    params_ = ReadCenterpieceParams(helper_);
    // ParametersOf() accepts the block only when its length is exactly this size.
    helper_->setProductConfig(&params_, sizeof params_);
    rootBall_ = helper_->ballByName(u"root");
}

void CenterpieceSimulator::step()
{
    auto* state = static_cast<CenterpieceLockState*>(helper_->privateState());
    if (!state)
        return;
    bool applied = false;
    const u32 count = messages_ ? messages_->messageCount() : 0;
    for (u32 i = 0; i < count; ++i) {
        if (messages_->messageKind(i) != CenterpieceLockMessage || !messages_->messagePayload(i))
            continue;
        // Messages are applied in index order, so the last of several lock messages in a step
        // wins. The payload must hold a whole CenterpieceLockState.
        std::memcpy(static_cast<void*>(state), messages_->messagePayload(i), sizeof *state);
        applied = true;
    }
    // Messages are taken in before this test, so a lock or unlock that arrives without an active
    // ball still reaches the state and keeps the position it was sent with.
    if (!helper_->trackedBallActive())
        return;
    const RovivBallContactState* live = helper_->ballContactState(rootBall_);
    if (!live)
        return;
    auto* ball = const_cast<RovivBallContactState*>(live);
    // The lock position is where this copy's ball is as the message arrives.
    if (applied)
        state->position = ball->positionBefore;
    if (state->locked) {
        // Positions and velocities are set both before and after, and the force is cleared, so no
        // earlier motion or push moves the ball. Contacts are not resolved while locked.
        ball->positionBefore = state->position;
        ball->positionAfter = state->position;
        ball->velocityBefore = Triple(0, 0, 0);
        ball->velocityAfter = Triple(0, 0, 0);
        ball->force = Triple(0, 0, 0);
    } else {
        RovivResolveContacts(ball);
        // With a term of -0.002, a velocity component of 5 adds -0.01 to the force.
        ball->force.addScaled(ball->velocityBefore, params_.airDragTerm);
    }
    helper_->applyMassPhysics();
}

bool CenterpieceMayLock(u64 requester, u64 objectDoid, u64 ownerDoid)
{
    // The object's own id counts so that messages it sends itself pass validateMessage(), which
    // applies this rule to senders.
    return requester == objectDoid || requester == ownerDoid || DoidIsAdministrator(requester);
}

void CenterpieceBrain::permission(const void* request, u8* answer)
{
    if (!request || !answer)
        return;
    const u64 doid = static_cast<const CenterpiecePermissionRequest*>(request)->doid;
    // Only a yes is written. On a refusal the answer keeps its earlier value, so the caller has to
    // preset it.
    if (CenterpieceMayLock(doid, link_->objectDoid(), link_->ownerDoid()))
        *answer = 1;
}

void CenterpieceBrain::step()
{
    const u32 n = link_->messageCount();
    for (u32 i = n; i-- > 0;) {
        const u32 kind = link_->messageKind(i);
        if (kind != CenterpieceInteractMessage) {
            ZLOG(sLog, 3, u"Unknown message code in CenterpieceSimulator::step(): %d\n", static_cast<int>(kind));
            continue;
        }
        // A message without a payload leaves the code at 0, which interact() logs and drops.
        s32 code = 0;
        if (const void* payload = link_->messagePayload(i))
            std::memcpy(&code, payload, sizeof code);
        interact(code);
    }
}

void CenterpieceBrain::interact(s32 code)
{
    if (code != CenterpieceLock && code != CenterpieceUnlock) {
        ZLOG(sLog, 3, u"Unknown interaction code in CenterpieceBrain::interact(): %d\n", static_cast<int>(code));
        return;
    }
    // The menu offers no entry without physical mass either, so a choice that arrives late is
    // dropped here without a log line.
    if (!link_->physicalMassAtStep())
        return;
    CenterpieceLockState lock;
    // Provisional: the simulator replaces it with its own ball's position when that ball is active
    // and has contact state.
    lock.position = link_->position();
    lock.locked = code == CenterpieceLock ? 1 : 0;
    link_->sendMessage(CenterpieceLockMessage, &lock);
}

void CenterpieceInteractable::initialize()
{
    if (const CenterpieceParams* p = link_->parameters())
        params_ = *p;
}

void CenterpieceInteractable::step()
{
    // The choice is taken, not just looked at, so a code that is not handled here must be handed
    // back below.
    const s32 code = link_->pendingInteraction();
    if (code == -1)
        return;
    if (code == CenterpieceLock || code == CenterpieceUnlock) {
        const u32 payload = static_cast<u32>(code);
        link_->sendMessage(CenterpieceInteractMessage, &payload);
        return;
    }
    link_->handBackInteraction(code);
}

void CenterpieceInteractable::updateInteractions()
{
    const u64 requester = link_->requesterDoid();
    // Others get a title without entries. This only shapes the menu; messages are checked
    // separately in validateMessage().
    if (!DoidIsAdministrator(requester) && requester != link_->ownerDoid()) {
        link_->setMenuTitle(params_.disabledText.chars());
        return;
    }
    link_->setMenuTitle(params_.enabledText.chars());
    if (!link_->physicalMassAtStep())
        return;
    const CenterpieceLockState* state = link_->lockState();
    // Missing state counts as unlocked, so the menu then offers the lock entry.
    if (state && state->locked)
        link_->addMenuEntry(CenterpieceUnlock, params_.unlockText.chars(), 3, 0);
    else
        link_->addMenuEntry(CenterpieceLock, params_.lockText.chars(), 3, 0);
}
