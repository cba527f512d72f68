// The root's object messages: sending them from a copy, receiving them in change requests and
// broadcasts, and the log that keeps them by the step they take effect at.
#include "Animob/AnimobRoot.h"

#include "Dob/DobFunctions.h"
#include "LogApi/Log.h"
#include "Roviv/RovivDanimLog.h"

#include <cstring>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Animal");

// The packed step that names no step.
constexpr u32 kNoStep = 8191;

// Steps the source of truth gives a validated message when the object is in use.
constexpr s64 kInUseDelay = 41;

bool SameMessage(const AnimobObjectMessage& a, const AnimobObjectMessage& b)
{
    return a.type == b.type && a.recipient == b.recipient && std::memcmp(a.body, b.body, sizeof a.body) == 0;
}

}  // namespace

void AnimalRoot::attachMessageLog(PixRovivStateMan* physics, PixEnvironment* environment)
{
    messageLog_->setSink(physics);
    messageLog_->setEnvironment(environment);
    violations_->setSink(physics);
    violations_->setEnvironment(environment);
}

u64 AnimalRoot::privilegeViolationAt(s64 step) const
{
    const void* entry = violations_->danimAtStep(step);
    u64 doid = 0;
    if (entry != nullptr) std::memcpy(&doid, entry, sizeof doid);
    return doid;
}

bool AnimalRoot::logMessages(s64 step, const AnimobObjectMessage* messages, u32 count, bool skipHeld)
{
    auto owned = std::make_unique<AnimobMessageLogEntry>();
    AnimobMessageLogEntry& entry = *owned;
    if (const auto* held = static_cast<const AnimobMessageLogEntry*>(messageLog_->danimAtStep(step)))
        entry = *held;
    // A broadcast brings back the message a clone logged when it sent it.
    auto fresh = std::make_unique<AnimobObjectMessage[]>(AnimobMaxMessagesPerStep);
    u32 n = 0;
    for (u32 i = 0; i < count && n < AnimobMaxMessagesPerStep; ++i) {
        bool held = false;
        for (u32 j = 0; skipHeld && j < entry.count && !held; ++j) held = SameMessage(entry.messages[j], messages[i]);
        if (!held) fresh[n++] = messages[i];
    }
    if (n == 0) return true;
    messages = fresh.get();
    count = n;
    if (entry.count + count > AnimobMaxMessagesPerStep) {
        ZLOG(sLog, 4, u"AnimalRoot: doid %llu, step %lld holds %u messages, %u more dropped\n",
             static_cast<unsigned long long>(doid_), static_cast<long long>(step), entry.count, count);
        return false;
    }
    for (u32 i = 0; i < count; ++i) entry.messages[entry.count++] = messages[i];
    // Each write replaces the step's entry: its tag grows with every write.
    return messageLog_->addDanim(step, ++messageTag_, &entry, static_cast<u32>(sizeof entry));
}

const AnimobMessageLogEntry* AnimalRoot::messagesAt(s64 step) const
{
    return static_cast<const AnimobMessageLogEntry*>(messageLog_->danimAtStep(step));
}

const AnimobObjectMessage* AnimalRoot::messageAtCallStep(bool* usable)
{
    const AnimobMessageLogEntry* entry = messagesAt(stepOfCall());
    if (entry == nullptr || entry->count == 0) {
        if (usable != nullptr) *usable = false;
        return nullptr;
    }
    // A message for the source of truth alone, logged for its validation, does not hide a message
    // for every copy at the same step.
    const bool validating = context_ != nullptr && context_->mode == 2;
    for (u32 i = 0; i < entry->count; ++i) {
        const AnimobObjectMessage& m = entry->messages[i];
        if (m.recipient == 0 || (m.recipient == 1 && validating)) {
            if (usable != nullptr) *usable = true;
            return &m;
        }
    }
    if (usable != nullptr) *usable = false;
    return &entry->messages[0];
}

bool AnimalRoot::packMessageList(const AnimobObjectMessage& message, u32 step, AnimalRootMessageList* out)
{
    *out = AnimalRootMessageList{};
    out->step = step;
    out->numMessages = 1;
    return packMessage(message, &out->messages[0]);
}

bool AnimalRoot::sendMessage(u32 type, const void* body)
{
    AnimobObjectMessage message;
    // No sender: the broadcast does not carry one, and the copy's own log entry must read as every
    // other copy's will.
    if (!makeMessage(0, type, body, &message)) return false;
    const s64 now = world_->physicsStep();
    s64 step = now + 1;
    if (context_ != nullptr && context_->mode == 2)
        step = now + (senders_ != nullptr && senders_->objectInUse() ? kInUseDelay : 1);
    else if (context_ != nullptr && context_->mode == 3 && senders_ != nullptr)
        step = senders_->contentClockStep() + 1;
    // The records hold ten messages of 960 bytes: they live on the heap, not on the caller's stack.
    if (sourceOfTruth()) {
        auto record = std::make_unique<AnimalRootDanim>();
        record->code = 32;
        if (!packMessageList(message, static_cast<u32>(step) & 0xFFF, &record->message)) return false;
        return senders_ != nullptr && senders_->sendBroadcast(*record);
    }
    auto record = std::make_unique<AnimalRootDeve>();
    record->code = 17;
    if (!packMessageList(message, static_cast<u32>(step) & 0xFFF, &record->message)) return false;
    logMessages(step, &message, 1, false);
    return senders_ != nullptr && senders_->sendChangeRequest(*record);
}

bool AnimalRoot::sendMessageToSource(u32 type, const void* body)
{
    AnimobObjectMessage message;
    if (!makeMessage(1, type, body, &message)) return false;
    auto record = std::make_unique<AnimalRootDeve>();
    record->code = 17;
    if (!packMessageList(message, kNoStep, &record->message)) return false;
    return senders_ != nullptr && senders_->sendChangeRequest(*record);
}

void AnimalRoot::receiveMessage(u64 sender, const AnimalRootDeve& record)
{
    AnimobObjectMessage message;
    if (record.message.numMessages == 0 || !unpackMessage(record.message.messages[0], &message)) return;
    message.sender = sender;
    AnimobMessageVerdict verdict = AnimobMessageVerdict::NoValidator;
    if (targets_ != nullptr) {
        AnimobCallContext validating;
        validating.kind = 1;
        validating.method = "validateMessage";
        validating.mode = 2;
        AnimobCallContext* previous = pushCallContext(&validating);
        verdict = targets_->validateMessage(message);
        popCallContext(previous);
    }
    if (verdict != AnimobMessageVerdict::Allowed) return;
    if (message.recipient == 0) {
        auto broadcast = std::make_unique<AnimalRootDanim>();
        broadcast->code = 32;
        broadcast->message = record.message;
        if (senders_ != nullptr) senders_->sendBroadcast(*broadcast);
    }
    else if (message.recipient == 1)
        logMessages(world_->physicsStep() + 1, &message, 1, false);
}

void AnimalRoot::receiveMessages(const AnimalRootDanim& record)
{
    const u32 count = record.message.numMessages;
    if (count == 0 || count > AnimobMaxMessagesPerStep || record.message.step == kNoStep) return;
    auto messages = std::make_unique<AnimobObjectMessage[]>(AnimobMaxMessagesPerStep);
    for (u32 i = 0; i < count; ++i)
        if (!unpackMessage(record.message.messages[i], &messages[i])) return;
    const s64 now = world_->physicsStep();
    const s64 step = static_cast<s64>(DobExpandStepNumber(record.message.step, static_cast<u64>(now < 0 ? 0 : now)));
    logMessages(step, messages.get(), count, true);
}
