/*
 * Connects the dice's logic to the animated-object framework. A picked menu entry goes out as an
 * Interact message, which the brain accepts or refuses by its sender; the brain posts messages of
 * its own through postMessage, and the simulator applies a step's message to the private state.
 * Only the simulator writes that state here; the brain and the menu read it, along with the
 * configuration that the simulator stores in initialize. Either may still be missing when a part
 * first runs, so the readers check for null and try again later.
 */
#include "Dice/DiceRoot.h"

#include "Dice/DiceInteractable.h"

#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobSimulator.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Group/Group.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Naming/PixAvatarDirectory.h"
#include "ZamtaRequestApi/Request.h"
#include "Script/ScriptValue.h"
#include "World/PixWobPresenceDirectory.h"

#include <cstring>
#include <deque>

namespace {

LogFacilityHandle sLog(u"Dice");

// The configuration as the dice read it, from the object's script values; the texts it hands out
// live as long as the source.
class HelperConfigSource final : public PixDiceConfigSource
{
public:
    explicit HelperConfigSource(SimulatorHelper* helper) : helper_(helper) {}

    bool number(const WChar* key, double* out) override { return numberOf(value(key), out); }
    bool text(const WChar* key, const WChar** out) override
    {
        const ScriptValue v = value(key);
        if (!v.isString()) return false;
        // A string value without characters is handed out as an empty text, while a value of
        // another type reports failure.
        const WChar* chars = static_cast<const WChar*>(v);
        texts_.emplace_back(chars != nullptr ? chars : u"");
        *out = texts_.back().c_str();
        return true;
    }
    // Separate from diceIsTable() so that the reader can tell a missing dice value from one of the
    // wrong type.
    bool hasDiceValue() override { return !value(u"dice").isNil(); }
    bool diceIsTable() override { return value(u"dice").isTable(); }
    bool dieNumber(u32 die, const WChar* key, double* out) override
    {
        const ScriptValue dice = value(u"dice");
        if (!dice.isTable()) return false;
        // The script table counts from 1, so die 0 is read from dice[1].
        const ScriptValue entry = dice[die + 1];
        return entry.isTable() && numberOf(entry[ScriptValue(key)], out);
    }
    // This source gives no face names; DiceBrainT::dieFaceName reads them from the script values
    // on request.
    const WChar* dieFaceName(u32, u32) override { return nullptr; }

private:
    ScriptValue value(const WChar* key)
    {
        // The result is returned as a copy because the pointer may lead to this local nil, which
        // ends with the call.
        const ScriptValue nil;
        const ScriptValue* v = helper_->configScriptValue(key, &nil);
        return v != nullptr ? *v : ScriptValue();
    }
    static bool numberOf(const ScriptValue& v, double* out)
    {
        if (!v.isNumber()) return false;
        *out = static_cast<double>(v);
        return true;
    }

    SimulatorHelper* helper_;
    // A deque, because adding at its end leaves the earlier strings in place. In a growing vector
    // a short string's characters could move and break the pointers that text() gave out.
    std::deque<std::u16string> texts_;
};

// The configuration stored by DiceSimulatorT::initialize, or null until then. It comes back as raw
// bytes, so its length has to match DiceConfig before the cast.
const DiceConfig* KeptConfig(PixAnimobPartLinks* links)
{
    if (links == nullptr) return nullptr;
    u32 length = 0;
    const void* kept = links->services()->productConfig(&length);
    return kept != nullptr && length == sizeof(DiceConfig) ? static_cast<const DiceConfig*>(kept) : nullptr;
}

}  // namespace

// The type decides which record in.body is read as, and the body has to hold that whole record.
// Fields that the code does not use keep their defaults, so DiceClearHistory sets nothing but the
// code.
bool DiceMessageFromObject(const AnimobObjectMessage& in, DiceMessage* out)
{
    if (in.type >= DiceMessageCodeCount) return false;
    *out = DiceMessage{};
    out->code = in.type;
    switch (in.type) {
    case DiceInteract: {
        DiceInteractRecord r;
        // Copied instead of cast, so the body needs no particular alignment.
        std::memcpy(&r, in.body, sizeof r);
        out->interaction = r.interaction;
        out->doid = r.user;
        break;
    }
    case DiceNewResult: {
        DiceResultRecord r;
        std::memcpy(&r, in.body, sizeof r);
        out->doid = r.roller;
        out->packed = r.packed;
        break;
    }
    case DiceSetActive:
    case DiceShowHistory: {
        DiceFlagRecord r;
        std::memcpy(&r, in.body, sizeof r);
        out->flag = r.flag;
        break;
    }
    default:
        break;
    }
    return true;
}

DiceSimulatorT::~DiceSimulatorT()
{
    // The slots hold the message formats by code and, last, the state's format; a slot stays null
    // where no marshaller was made.
    for (PixMarshaller* m : formats_)
        if (m != nullptr) m->deleteMe();
}

void DiceSimulatorT::preinitialize()
{
    helper_->setPhysicsMode(2);
    helper_->setSecondaryMode(1);
    helper_->setSteppingMode(1);
    // Each format is registered under its message code, and DiceMessageFromObject relies on a
    // message's type being that same code.
    for (u32 code = 0; code < DiceMessageCodeCount; ++code)
        if (PixMarshaller* m = GetMarshallerFormatStringCreator()(DiceMessageFormats[code])) {
            formats_[code] = m;
            helper_->registerRootItem(code, m);
        }
    if (PixMarshaller* m = GetMarshallerFormatStringCreator()(DiceStateFormat)) {
        formats_[DiceMessageCodeCount] = m;
        // The dice start from DiceState's defaults: inactive, with empty rolls.
        const DiceState initial;
        helper_->declarePrivateState(m, &initial);
    }
    helper_->enableRootOption(1);
}

void DiceSimulatorT::initialize()
{
    HelperConfigSource source(helper_);
    // The texts that the source hands out end with this method, so the configuration has to hold
    // its own copies.
    const DiceConfig config = DiceConfigRead(source, helper_->contentId());
    helper_->setProductConfig(&config, sizeof config);
    rootBall_ = helper_->ballByName(u"root");
}

// Applies at most one message, the step's first, and then brings the active flag in line with the
// body. The order matters: a switch-on that arrives while the tracked ball is inactive clears the
// rolls in DiceApply and is then undone below, so the dice stay off.
void DiceSimulatorT::step()
{
    auto* state = static_cast<DiceState*>(helper_->privateState());
    if (state == nullptr) return;
    bool switchedOn = false;
    DiceMessage m;
    if (links_ != nullptr && links_->messageCount() > 0 && DiceMessageFromObject(*links_->message(0), &m))
        switchedOn = DiceApply(*state, m);
    if (helper_->trackedBallActive()) {
        // The position is taken only on a step with a switch-on message; it does not follow the
        // body afterwards.
        if (switchedOn) {
            Triple at(0, 0, 0);
            helper_->ballPositionVelocity(rootBall_, &at, nullptr);
            state->x = at.x();
            state->y = at.y();
            state->z = at.z();
        }
        helper_->applyMassPhysics();
    }
    else if (state->active) {
        state->active = false;
        ZLOG(sLog, 4, u"DiceSimulator(%llu)::step(): detect inactive\n",
             static_cast<unsigned long long>(helper_->contentId()));
    }
}

// The simulator keeps the configuration once the object's settings are applied, which may come
// after the brain's initialize: the brain takes it at its first step that finds it.
void DiceBrainT::initialize() { configure(); }

void DiceBrainT::configure()
{
    // step() calls this every time, so the flag keeps brain_.initialize from running twice.
    if (configured_) return;
    if (const DiceConfig* config = KeptConfig(links_)) {
        brain_.initialize(*config);
        configured_ = true;
    }
}

// The roller's name and then the owner's, each asked of the avatar directory; an owner of doid 0
// has no name.
class DiceBrainT::NameLookup final : public PixAvatarDirectoryUser
{
public:
    NameLookup(PixAvatarDirectory* directory, u64 roller, u64 owner, std::function<void(const WChar*, const WChar*)> done)
        : directory_(directory), owner_(owner), done_(std::move(done))
    {
        ask(roller);
    }
    ~NameLookup()
    {
        // Without this, a pending request could answer into a destroyed object.
        if (request_ != nullptr) request_->cancelRequest();
    }
    bool finished() const { return finished_; }

private:
    void ask(u64 doid)
    {
        // A doid of 0 never reaches the directory; it goes straight to the response below without
        // a name.
        request_ = doid != 0 ? directory_->asynchronousGetName(doid, this) : nullptr;
        if (request_ != nullptr)
            request_->startRequest();
        else  // no lookup possible now: the cached name, if any
            nameAndDoidResponse(nullptr, doid != 0 ? directory_->nameOfDoid(doid) : nullptr, doid);
    }
    void nameAndDoidResponse(PixRequest*, const WChar* name, u64) override
    {
        // Cleared first: the answered request must not be cancelled by the destructor, and ask()
        // below may store the owner's request here.
        request_ = nullptr;
        // Both answers arrive here, and waitingForOwner_ tells whose it is. With a known roller
        // and owner 0, the first pass stores the roller's name, ask(0) calls back at once, and the
        // second pass ends with done_(name, nullptr). An empty name counts as unknown.
        std::u16string& slot = waitingForOwner_ ? owner_name_ : roller_name_;
        (waitingForOwner_ ? ownerKnown_ : rollerKnown_) = name != nullptr && name[0] != 0;
        slot = name != nullptr ? name : u"";
        if (!waitingForOwner_) {
            waitingForOwner_ = true;
            ask(owner_);
            return;
        }
        finished_ = true;
        done_(rollerKnown_ ? roller_name_.c_str() : nullptr, ownerKnown_ ? owner_name_.c_str() : nullptr);
    }

    PixAvatarDirectory* directory_;
    u64 owner_;
    std::function<void(const WChar*, const WChar*)> done_;
    PixRequest* request_ = nullptr;
    bool waitingForOwner_ = false;
    bool rollerKnown_ = false, ownerKnown_ = false;
    bool finished_ = false;
    std::u16string roller_name_, owner_name_;
};

DiceBrainT::DiceBrainT() : brain_(this) {}

// Defined here because destroying lookups_ needs the complete NameLookup, which the header only
// declares.
DiceBrainT::~DiceBrainT() = default;

// done gets null for a name that is not known. It may run before this method returns: at once
// without a directory, or from NameLookup's constructor when no request can be made.
void DiceBrainT::lookUpNames(u64 roller, u64 owner, std::function<void(const WChar*, const WChar*)> done)
{
    PixAvatarDirectory* directory = links_ != nullptr ? GetAvatarDirectory(links_->environment()) : nullptr;
    if (directory == nullptr) {
        done(nullptr, nullptr);
        return;
    }
    // Held by pointer because the directory is given the lookup's address, which must not change
    // when the vector grows.
    lookups_.push_back(std::make_unique<NameLookup>(directory, roller, owner, std::move(done)));
}

void DiceBrainT::step()
{
    // Finished lookups are removed here and not in their answer, since that still runs inside the
    // NameLookup.
    std::erase_if(lookups_, [](const std::unique_ptr<NameLookup>& l) { return l->finished(); });
    configure();
    DiceMessage m;
    const bool has = links_ != nullptr && links_->messageCount() > 0 && DiceMessageFromObject(*links_->message(0), &m);
    // The brain is stepped even when no message came, and then gets null.
    brain_.step(has ? &m : nullptr);
}

// A request that names another user than its sender is refused unless the sender may act for
// anyone (the object, its owner or an administrator).
AnimobMessageVerdict DiceBrainT::validateMessage(const AnimobObjectMessage& message)
{
    DiceMessage m;
    // Refusing sender 0 here also keeps it from matching doid() or ownerDoid(), which return 0
    // without links.
    if (!DiceMessageFromObject(message, &m) || message.sender == 0) return AnimobMessageVerdict::Refused;
    const u64 sender = message.sender;
    const bool privileged = sender == doid() || sender == ownerDoid() || isAdministrator(sender);
    // Sender 7 with an Interact for user 9 is refused unless 7 is the object, its owner or an
    // administrator. An Interact for 7 itself passes on to mayInteract, as do the other codes.
    if (m.code == DiceInteract && m.doid != sender && !privileged) {
        ZLOG(sLog, 3, u"Dice(%llu): %llu sent an interaction for %llu; refused\n",
             static_cast<unsigned long long>(doid()), static_cast<unsigned long long>(sender),
             static_cast<unsigned long long>(m.doid));
        return AnimobMessageVerdict::Refused;
    }
    return brain_.mayInteract(m, sender) ? AnimobMessageVerdict::Allowed : AnimobMessageVerdict::Refused;
}

u64 DiceBrainT::doid() { return links_ != nullptr ? links_->objectDoid() : 0; }

u64 DiceBrainT::ownerDoid() { return links_ != nullptr ? links_->ownerDoid() : 0; }

bool DiceBrainT::isAdministrator(u64 doid) { return doid != 0 && DoidIsAdministrator(doid); }

// A read-only view: what the brain wants changed has to go through postMessage and the simulator's
// step.
const DiceState* DiceBrainT::state()
{
    return links_ != nullptr ? static_cast<const DiceState*>(links_->privateState()) : nullptr;
}

void DiceBrainT::postMessage(const DiceMessage& m)
{
    if (links_ == nullptr) return;
    // All three layouts are filled and the code picks the one to send; any code but Interact and
    // NewResult passes the flag record.
    DiceInteractRecord interact{m.interaction, m.doid};
    DiceFlagRecord flag{m.flag};
    DiceResultRecord result{m.doid, m.packed};
    const void* body = m.code == DiceInteract    ? static_cast<const void*>(&interact)
                       : m.code == DiceNewResult ? static_cast<const void*>(&result)
                                                 : static_cast<const void*>(&flag);
    if (!links_->sendMessage(m.code, body))
        ZLOG(sLog, 3, u"Dice(%llu): message %d not sent\n", static_cast<unsigned long long>(doid()),
             static_cast<int>(m.code));
}

bool DiceBrainT::bodyActive()
{
    return links_ != nullptr && links_->services()->trackedBallActive(links_->linkStep());
}

bool DiceBrainT::hasAvatar(u64 doid) { return links_ != nullptr && links_->isKnownAvatar(doid); }

const WChar* DiceBrainT::avatarName(u64 doid)
{
    PixAvatarDirectory* directory = links_ != nullptr ? GetAvatarDirectory(links_->environment()) : nullptr;
    return directory != nullptr ? directory->nameOfDoid(doid) : nullptr;
}

const WChar* DiceBrainT::objectName()
{
    // Kept in a member so that the returned pointer outlives the call; the next call replaces the
    // text.
    name_ = links_ != nullptr ? links_->objectName() : std::u16string();
    return name_.c_str();
}

Triple DiceBrainT::bodyPosition()
{
    return helper_ != nullptr ? helper_->position() : Triple(0, 0, 0);
}

PixSysMesgSender* DiceBrainT::sysMesgSender()
{
    return links_ != nullptr ? GetSysMesgSender(links_->environment()) : nullptr;
}

// Appends to out without clearing it. False means that there is no directory to ask, while true
// with nothing added means that no avatar was found.
bool DiceBrainT::nearbyAvatars(const Triple& center, double radius, std::vector<DiceNearby>* out)
{
    PixWobPresenceDirectory* directory = links_ != nullptr ? links_->presenceDirectory() : nullptr;
    if (directory == nullptr) return false;
    PixWobPresenceIterator* it = directory->presencesInSphere(center, radius);
    if (it == nullptr) return true;
    const StringId& avatar = InterfaceStringId<PiWobAvatar>();
    Triple at(0, 0, 0);
    double size = 0;
    while (PiWobPresence* p = it->nextPresenceWithPosition(&at, &size))
        if (p->presenceQueryInterface(avatar, 0) != nullptr) out->push_back(DiceNearby{p->presenceDoid(), at});
    it->releaseIterator();
    return true;
}

// Null when the die's names or a string for the face are missing. Otherwise the text stays valid
// until the next call, which overwrites faceName_.
const WChar* DiceBrainT::dieFaceName(u32 die, u32 face)
{
    if (links_ == nullptr) return nullptr;
    const ScriptValue* dice = links_->services()->configScriptValue(u"dice", nullptr);
    if (dice == nullptr || !dice->isTable()) return nullptr;
    const ScriptValue names = (*dice)[die + 1][ScriptValue(u"dieNames")];
    if (!names.isTable()) return nullptr;
    const ScriptValue name = names[face];
    if (!name.isString()) return nullptr;
    const WChar* chars = static_cast<const WChar*>(name);
    faceName_ = chars != nullptr ? chars : u"";
    return faceName_.c_str();
}

namespace {

PiDiraFactory* NewDiceFactory() { return NewAnimobFactory<DiceAnimobF>(kDiceTypeName, kDiceAconf, kDiceDomainSize); }

// Constructing this static hands over the function during static initialisation, with no explicit
// call from elsewhere in this code.
DiraFactoryRegistrant sDiceRegistrant(NewDiceFactory);

}  // namespace

// Without a configuration or state, nothing is added and the title stays as it was.
void DiceInteractableT::updateInteractions()
{
    const DiceConfig* config = KeptConfig(links_);
    const auto* state = links_ != nullptr ? static_cast<const DiceState*>(links_->privateState()) : nullptr;
    if (config == nullptr || state == nullptr) return;
    const u64 user = links_->menuUserDoid();
    // User 0 is ruled out first, or it would match an object whose owner is also 0.
    const bool ownerOrAdmin = user != 0 && (user == links_->ownerDoid() || DoidIsAdministrator(user));
    const bool bodyActive = links_->services()->trackedBallActive(links_->linkStep());
    const DiceMenu menu = DiceBuildMenu(*config, *state, ownerOrAdmin, bodyActive);
    links_->setMenuTitle(menu.objectName);
    for (const DiceMenuEntry& e : menu.entries) links_->addInteraction(static_cast<s32>(e.code), e.group, e.label, e.flagged);
}

void DiceInteractableT::step()
{
    if (links_ == nullptr) return;
    u64 user = 0;
    const s32 code = links_->takeChosenInteraction(&user);
    // A negative code means that nothing was picked.
    if (code < 0) return;
    DiceMessage m;
    if (!DiceInteraction(static_cast<u32>(code), user, &m)) {
        links_->handBackInteraction(code);
        return;
    }
    // The record names the picking user, which validateMessage compares with the sender.
    DiceInteractRecord record{m.interaction, m.doid};
    if (!links_->sendMessage(DiceInteract, &record))
        ZLOG(sLog, 3, u"Dice(%llu): interaction %d not sent\n", static_cast<unsigned long long>(links_->objectDoid()),
             static_cast<int>(code));
}
