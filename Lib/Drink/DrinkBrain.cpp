#include "Drink/DrinkBrain.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Drink");

[[maybe_unused]] const StringIdLeaky sSip = DrinkName(u"sip");
[[maybe_unused]] const StringIdLeaky sReaction = DrinkName(u"reaction");

constexpr const WChar* kEmptyText =
    u"System Message: Your $drinkName is empty and will be recycled when you put it back into My Things.";
constexpr u32 kSipFactCode = 311;

unsigned long long Id(u64 doid) { return doid; }

struct BrainTexts
{
    _dataDrivenSprintfHandle* empty;
    RegisteredFactData* sipFact;
};

const BrainTexts& Texts()
{
    static const BrainTexts texts = [] {
        BrainTexts t{};
        t.empty = RegisterDataDrivenSprintfHandle(kEmptyText, u"drinkName=%s");
        PoxHttpQuery sample;
        sample.setNumericValue(u"user", 999, true);
        sample.setNumericValue(u"owner", 999, true);
        sample.setNumericValue(u"drinkdoid", 999, true);
        sample.setNumericValue(u"sipsleft", 3, true);
        sample.setNumericValue(u"totalsips", 30, true);
        t.sipFact = RegisterFactType(kSipFactCode, u"Drink: Drink Sipped", sample.queryString(), DataWarehouseFactOriginClient);
        return t;
    }();
    return texts;
}

// Registered when the program starts.
const BrainTexts& sTextsAtStart = Texts();

}  // namespace

const WChar* DrinkEmptyMessageText() { return kEmptyText; }
u32 DrinkSipFactCode() { return kSipFactCode; }

void DrinkBrain::initialize()
{
    parameters_ = link_->parameters();
    PixEnvironment* env = link_->environment();
    queue_ = env ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr;
    pendingEvent_ = EventIdNull;
    reactionDue_ = false;
}

AnimobMessageVerdict DrinkBrain::validateMessage(const AnimobObjectMessage& message)
{
    if (!link_->mayAct(message.sender))
        return AnimobMessageVerdict::Refused;
    const u32 state = link_->displayState();
    const u32 sips = link_->numSips();
    switch (message.type) {
    case DrinkSipMessage:
    case DrinkEmptySipMessage: {
        // Only the avatar holding the drink sips from it.
        const u64 holder = link_->userDoid();
        if (holder == 0 || message.sender != holder) {
            ZLOG(sLog, 3, u"DrinkBrain::validateMessage drink %llu: sip from %llu refused, the drink is held by %llu\n",
                 Id(link_->objectDoid()), Id(message.sender), Id(holder));
            return AnimobMessageVerdict::Refused;
        }
        if (state != DrinkInHand)
            return AnimobMessageVerdict::Refused;
        const bool empty = sips == 0;
        return (message.type == DrinkSipMessage) != empty ? AnimobMessageVerdict::Allowed : AnimobMessageVerdict::Refused;
    }
    default:
        return AnimobMessageVerdict::Refused;
    }
}

void DrinkBrain::step()
{
    if (!parameters_)
        return;
    const u64 doid = link_->objectDoid();
    if (!parameters_->specialName.isNull()) {
        const WChar* current = link_->objectName();
        if (current == nullptr || std::u16string(current) != parameters_->specialName.chars()) {
            ZLOG(sLog, 4, u"DrinkBrain::step Setting name of drink %llu from %ls to %ls\n", Id(doid),
                 current ? current : u"<NULL>", parameters_->specialName.chars());
            link_->setObjectName(parameters_->specialName.chars());
        }
    }
    if (reactionDue_) {
        reactionDue_ = false;
        link_->sendMessage(DrinkReactionMessage);
    }
    const u32 count = link_->messageCount();
    for (u32 i = 0; i < count; ++i) {
        switch (link_->messageKind(i)) {
        case DrinkSipMessage:
            if (queue_) {
                if (pendingEvent_ != EventIdNull)
                    queue_->removeEvent(pendingEvent_);
                pendingEvent_ = queue_->addEventWithDelay(this, parameters_->sipEmotionDuration);
            }
            sendSipFact();
            break;
        case DrinkReactionMessage:
            if (link_->numSips() == 0)
                tellHolderEmpty();
            break;
        default: break;
        }
    }
    if (link_->numSips() == 0 && link_->displayState() == DrinkInGear)
        link_->requestDeletion();
}

void DrinkBrain::sendSipFact()
{
    PixEnvironment* env = link_->environment();
    PixDataWarehouseFactSender* sender = env ? GetDataWarehouseFactSender(env) : nullptr;
    if (!sender)
        return;
    const u64 user = link_->userDoid();
    PoxHttpQuery query;
    query.setNumericValue(u"user", user, true);
    query.setNumericValue(u"owner", link_->ownerDoid(), true);
    query.setNumericValue(u"drinkdoid", link_->objectDoid(), true);
    query.setNumericValue(u"sipsleft", link_->numSips(), true);
    query.setNumericValue(u"totalsips", static_cast<u64>(static_cast<s64>(parameters_->maxNumSips)), true);
    const Triple at = link_->position();
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    sender->sendRegisteredFact(Texts().sipFact, user, position, link_->currentTime(), &query);
}

void DrinkBrain::tellHolderEmpty()
{
    PixEnvironment* env = link_->environment();
    PixSysMesgSender* sender = env ? GetSysMesgSender(env) : nullptr;
    if (!sender)
        return;
    // The name is an argument of the registered text, never a format.
    PoxHttpQuery args;
    const WChar* name = link_->objectName();
    args.setValue(u"drinkName", name ? name : u"", true);
    WChar text[256];
    DataDrivenSnprintfU(text, 256, Texts().empty, args);
    sender->sendSysMesg(link_->userDoid(), 0, text);
}

void DrinkBrain::onEvent(unsigned)
{
    pendingEvent_ = EventIdNull;
    reactionDue_ = true;
}

Name DrinkBrain::name() { return Name(u"DrinkBrain"); }
