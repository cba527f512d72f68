#include "Animob/AnimobRoot.h"

#include "Animob/AnimalPhysMass1.h"

#include "LogApi/Log.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivDanimLog.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Animal");

std::unique_ptr<u8[]> CopyOf(const void* bytes, u32 length)
{
    std::unique_ptr<u8[]> copy(new u8[length == 0 ? 1 : length]);
    if (length != 0 && bytes != nullptr) std::memcpy(copy.get(), bytes, length);
    return copy;
}

}  // namespace

AnimalRoot::AnimalRoot(PixAnimalRootWorld* world, PixAnimalRootParts* parts, PixAnimalRootDomain* domain)
    : world_(world), parts_(parts), domain_(domain),
      messageLog_(std::make_unique<RovivDanimLog>(static_cast<u32>(sizeof(AnimobMessageLogEntry)))),
      violations_(std::make_unique<RovivDanimLog>(static_cast<u32>(sizeof(u64))))
{
}

AnimalRoot::~AnimalRoot() = default;

void AnimalRoot::setDiraType(u32 type)
{
    const bool wasSource = sourceOfTruth();
    diraType_ = type;
    if (operating_ && wasSource && type == 1) validateAconf();
}

void AnimalRoot::setDisplayName(const std::u16string& name)
{
    displayName_ = name;
    hasDisplayName_ = true;
}

bool AnimalRoot::setAconfFileName(const std::u16string& name)
{
    if (!AnimobAconfNameAcceptable(name)) {
        ZLOG(sLog, 4, u"AnimalRoot::setAconfFileName: doid %llu, the name \"%s\" is refused\n",
             static_cast<unsigned long long>(doid_), name.c_str());
        return false;
    }
    aconfName_ = name;
    aconfDirectory_ = AnimobAconfDirectory(name);
    hasAconfName_ = true;
    return true;
}

bool AnimalRoot::readyToGoOperating()
{
    if (typeName_.isNull() || typeName_.chars()[0] == 0) return false;
    return hasDisplayName_ && hasAconfName_ && (parts_ == nullptr || parts_->partsReady());
}

int AnimalRoot::step()
{
    const u64 now = world_->worldStep();
    if (stepped_ && now == lastStep_) return 1;
    stepped_ = true;
    lastStep_ = now;
    AnimobCallContext context;
    context.kind = 1;
    context.method = "nomethod";
    AnimobCallContext* previous = pushCallContext(&context);
    ++stepsRun_;
    if (parts_ != nullptr) parts_->stepParts();
    applySettings();
    // The source of truth sends what it wrote into the replicated state.
    if (sourceOfTruth() && stateSink_ != nullptr) AnimalRootDaspStorePublish(&store_, stateSink_, this, 0);
    popCallContext(previous);
    return 1;
}

AnimobCallContext* AnimalRoot::pushCallContext(AnimobCallContext* context)
{
    AnimobCallContext* previous = context_;
    context_ = context;
    return previous;
}

s64 AnimalRoot::stepOfCall()
{
    if (context_ == nullptr) return world_->physicsStep();
    switch (context_->kind) {
    case 2: return context_->stepValue + 1;
    case 3:
    case 4: return context_->stepValue;
    default: return world_->physicsStep();
    }
}

bool AnimalRoot::inStepWindow()
{
    const s64 step = stepOfCall();
    return windowStart_ <= step && step < windowEnd_;
}

u32 AnimalRoot::carryState()
{
    if (targets_ == nullptr || !targets_->hasGrabHelper()) return 1;
    return AnimobCarryDisplayState(targets_->grabCarryState(stepOfCall()));
}

u32 AnimalRoot::randomInteger()
{
    if (context_ != nullptr && (context_->kind == 1 || context_->kind == 2)) {
        const s64 step = context_->kind == 1 ? world_->physicsStep() : context_->stepValue;
        return world_->stateRandomInteger(step, context_->counter++);
    }
    return world_->stateRandomInteger(world_->physicsStep(), ownCounter_++);
}

double AnimalRoot::randomDouble()
{
    s64 step;
    u32 counter;
    if (context_ != nullptr && (context_->kind == 1 || context_->kind == 2)) {
        step = context_->kind == 1 ? world_->physicsStep() : context_->stepValue;
        counter = context_->counter++;
    }
    else {
        step = world_->physicsStep();
        counter = ownCounter_++;
    }
    return AnimobRootRandomUnit(world_->physicsSeed(), static_cast<u64>(step), counter);
}

const u8* AnimalRoot::keepBlockA(const void* bytes, u32 length)
{
    blockA_ = CopyOf(bytes, length);
    return blockA_.get();
}

const u8* AnimalRoot::keepBlockB(const void* bytes, u32 length)
{
    blockB_ = CopyOf(bytes, length);
    blockBLength_ = length;
    return blockB_.get();
}

const u8* AnimalRoot::blockB(u32* length) const
{
    if (length != nullptr) *length = blockBLength_;
    return blockB_.get();
}

u32 AnimalRoot::registerMessageType(PixMarshaller* recordType)
{
    messageTypes_.push_back(recordType);
    return static_cast<u32>(messageTypes_.size() - 1);
}

PixMarshaller* AnimalRoot::messageType(u32 index) const
{
    return index < messageTypes_.size() ? messageTypes_[index] : nullptr;
}

namespace {

// The registered type of index, or null (logged).
PixMarshaller* RegisteredType(const AnimalRoot& root, u32 index, const char16_t* operation)
{
    PixMarshaller* type = root.messageType(index);
    if (type == nullptr)
        ZLOG(sLog, 4, u"AnimalRoot::%s: doid %llu, message type %u is not registered\n", operation,
             static_cast<unsigned long long>(root.doid()), index);
    return type;
}

}  // namespace

bool AnimalRoot::makeMessage(u32 recipient, u32 type, const void* body, AnimobObjectMessage* out)
{
    PixMarshaller* format = RegisteredType(*this, type, u"makeMessage");
    if (format == nullptr) return false;
    const u32 size = MarshallerStructSize(format);
    if (size > sizeof out->body) {
        ZLOG(sLog, 4, u"AnimalRoot::makeMessage: message type %u of %u bytes is too large\n", type, size);
        return false;
    }
    *out = AnimobObjectMessage();
    out->type = type;
    out->recipient = recipient;
    if (body != nullptr) std::memcpy(out->body, body, size);
    return true;
}

bool AnimalRoot::packMessage(const AnimobObjectMessage& message, AnimalRootMessage* out)
{
    PixMarshaller* format = RegisteredType(*this, message.type, u"packMessage");
    if (format == nullptr || MarshallerStructSize(format) > sizeof message.body) return false;
    AnimobObjectMessage copy = message;
    u32 written = 0;
    if (MarshallerMarshal(format, out->buffer, sizeof out->buffer, copy.body, Triple(0.0, 0.0, 0.0), &written) != 0)
        return false;
    out->code = message.type;
    out->length = (written + 3) / 4;
    out->recipient = message.recipient;
    return true;
}

bool AnimalRoot::unpackMessage(const AnimalRootMessage& packed, AnimobObjectMessage* out)
{
    PixMarshaller* format = RegisteredType(*this, packed.code, u"unpackMessage");
    if (format == nullptr || MarshallerStructSize(format) > sizeof out->body) return false;
    if (packed.length > sizeof packed.buffer / 4) return false;
    *out = AnimobObjectMessage();
    u32 used = 0;
    if (MarshallerDemarshal(format, packed.buffer, packed.length * 4, out->body, Triple(0.0, 0.0, 0.0), &used) != 0)
        return false;
    out->type = packed.code;
    out->recipient = packed.recipient;
    return true;
}

void AnimalRoot::setScriptEngine(PoxScriptLuaEngine1* engine, PixAnimalAconfFiles* files, u32 budget)
{
    engine_ = engine;
    files_ = files;
    budget_ = budget;
}

void AnimalRoot::restart()
{
    if (files_ != nullptr) files_->cancelAconf();
    if (domain_ != nullptr) domain_->exitDomain();
}

bool AnimalRoot::loadAconf()
{
    if (loaded_) return true;
    if (engine_ == nullptr || files_ == nullptr || !hasAconfName_) return false;
    std::string text;
    std::string error;
    const AnimobAconfRead read = files_->readAconf(aconfName_, &text, &error);
    if (read == AnimobAconfRead::Pending) return false;
    if (read == AnimobAconfRead::Done) {
        AnimobAconfRun run = RunAnimobAconf(engine_, text, budget_);
        if (run.ok) {
            loaded_ = true;
            table_ = run.table;
            return true;
        }
        error = run.error;
    }
    ZLOG(sLog, 4, u"Error while executing aconf: %s\n", error.c_str());
    restart();
    return false;
}

bool AnimalRoot::validateAconf()
{
    if (!sourceOfTruth() || !hasAconfName_ || productId_ == 0) return true;
    if (defaultAconf_ == nullptr || aconfName_ != defaultAconf_) return true;
    ZLOG(sLog, 3,
         u"AnimalRoot::validateAconf: doid %llu, error, we have a non-null productId and the aconf filename is the "
         u"default, restarting\n",
         static_cast<unsigned long long>(doid_));
    if (files_ != nullptr) files_->cancelAconf();
    if (domain_ != nullptr) domain_->restartDomain();
    return false;
}

void AnimalRoot::applySettings()
{
    if (settingsApplied_) return;
    if (!loaded_) {
        loadAconf();
        return;
    }
    aconf_ = AnimobAconf();
    ReadAnimobAconf(engine_->myScriptEngine(), table_, aconfDirectory_, sourceOfTruth(), &aconf_);
    if (sourceOfTruth() && !aconf_.productName.empty() && displayName_.empty()) setDisplayName(aconf_.productName);
    settingsApplied_ = true;
    // The change requests that came before the settings, in their order.
    std::vector<std::pair<u64, AnimalRootDeve>> queued;
    queued.swap(deveQueue_);
    if (sourceOfTruth())
        for (const auto& [sender, record] : queued)
            routeChangeRequest(sender, record);
}

bool AnimalRoot::massConfig(AnimobMassConfig* out) const
{
    if (!loaded_ || engine_ == nullptr) return false;
    ReadAnimobMassConfig(engine_->myScriptEngine(), table_, out);
    return true;
}

ScriptValue AnimalRoot::appKey(const char* name) const
{
    if (!loaded_ || engine_ == nullptr) return ScriptValue();
    PixScriptEngine* e = engine_->myScriptEngine();
    const ScriptValue keys = e->getTableValue(table_, ScriptValue("appKeys"));
    if (!keys.isTable()) return ScriptValue();
    return e->getTableValue(keys, ScriptValue(name));
}

ScriptValue AnimalRoot::objectTable() const
{
    if (!loaded_ || engine_ == nullptr) return ScriptValue();
    const ScriptValue object = engine_->myScriptEngine()->getTableValue(table_, ScriptValue("object"));
    return object.isTable() ? object : ScriptValue();
}
