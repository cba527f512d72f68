// The root of an animated object: its identity, the call context and the replicated random numbers
// its parts draw, the once-per-step drive of its parts, the product data blocks and message types,
// and its configuration file's life (name, load, validation, restart, settings).
//
//     AnimalRoot root(&world, &parts, &domain);
//     root.setTypeName(StringId(u"NightOrb"));
//     root.setDefaultAconfName(u"NightOrb/NightOrb.aconf");
//     root.setAconfFileName(u"orb/blue.aconf");
//     root.setScriptEngine(engine, &files);
//     root.step();  // loads, then applies the settings
#pragma once

#include "Animob/AnimalRootDaspStore.h"
#include "Animob/AnimobAconf.h"
#include "Animob/AnimobCallContext.h"
#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobRootDasp.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class PixEnvironment;
class PixMarshaller;
class PixRovivStateMan;
class PoxScriptLuaEngine1;
class RovivDanimLog;


constexpr u32 AnimobMaxMessagesPerStep = 10;

// The messages that take effect at one step, in their order of arrival.
struct AnimobMessageLogEntry
{
    u32 count = 0;
    AnimobObjectMessage messages[AnimobMaxMessagesPerStep];
};

// Where the root sends the records of its object messages, and what it asks of the world to date
// them.
class PixAnimalRootMessageSenders
{
public:
    // A change request for the source of truth; a broadcast for every copy. False when refused.
    virtual bool sendChangeRequest(const AnimalRootDeve& record) = 0;
    virtual bool sendBroadcast(const AnimalRootDanim& record) = 0;
    // The world clock's step that the object's content provides.
    virtual s64 contentClockStep() = 0;
    // Someone uses the object (a seat is occupied).
    virtual bool objectInUse() = 0;

protected:
    ~PixAnimalRootMessageSenders() = default;
};

// What the root reads of the world around it.
class PixAnimalRootWorld
{
public:
    // The world clock's current step.
    virtual u64 worldStep() = 0;
    // The physics root's current step (0 without one) and its random seed.
    virtual s64 physicsStep() = 0;
    virtual u32 physicsSeed() = 0;
    // The physics state manager's random integer for (step, counter).
    virtual u32 stateRandomInteger(s64 step, u32 counter) = 0;

protected:
    ~PixAnimalRootWorld() = default;
};

// The root's framework parts as one: stepped together, ready together.
class PixAnimalRootParts
{
public:
    virtual void stepParts() = 0;
    virtual bool partsReady() = 0;

protected:
    ~PixAnimalRootParts() = default;
};

// The object's fault-isolation domain: exit (the host makes the object again) or abort.
class PixAnimalRootDomain
{
public:
    virtual void exitDomain() = 0;
    virtual void restartDomain() = 0;

protected:
    ~PixAnimalRootDomain() = default;
};

enum class AnimobAconfRead
{
    Done,
    Pending,
    Failed,
};

// Reads a configuration file through the kernel's file layer.
class PixAnimalAconfFiles
{
public:
    // Done with the text; Pending while the read runs (asked again at the next step); Failed with
    // a reason.
    virtual AnimobAconfRead readAconf(const std::u16string& name, std::string* text, std::string* error) = 0;
    // Cancels and releases a read still pending; the next readAconf starts anew.
    virtual void cancelAconf() {}

protected:
    ~PixAnimalAconfFiles() = default;
};

// Where the root routes the records of its parts and helpers.
class PixAnimalRootRecordTargets
{
public:
    // Change requests of codes 6 (pilot input), 129-131, 133, 135-143, with their sender.
    virtual void partChangeRequest(u64 sender, const AnimalRootDeve& record) = 0;
    // Broadcasts of codes 6, 129-133, 135-143.
    virtual void partBroadcast(const AnimalRootDanim& record) = 0;
    // State records of codes 1 and 2 (the physics root) and 134 (the brain-only state).
    virtual void partState(const AnimalRootDasp& record) = 0;
    // The grab helper: whether it exists, and a state record for it.
    virtual bool hasGrabHelper() = 0;
    virtual void grabHelperState(const AnimalRootDasp& record) = 0;
    // True for a holder of the admin permission.
    virtual bool senderIsAdmin(u64 sender) = 0;
    // The grab helper's carry record state at the step.
    virtual u32 grabCarryState(s64 step) = 0;
    // The source of truth found the rider doid without the privilege to ride.
    virtual void privilegeViolation(u64 doid) { (void)doid; }
    // The brain part's check of a message sent to the source of truth; without a brain part that
    // validates messages, none.
    virtual AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message)
    {
        (void)message;
        return AnimobMessageVerdict::NoValidator;
    }

protected:
    ~PixAnimalRootRecordTargets() = default;
};

class AnimalRoot final : private AnimalRootDaspStoreOwner
{
public:
    AnimalRoot(PixAnimalRootWorld* world, PixAnimalRootParts* parts, PixAnimalRootDomain* domain);
    ~AnimalRoot();
    AnimalRoot(const AnimalRoot&) = delete;
    AnimalRoot& operator=(const AnimalRoot&) = delete;

    // Identity.
    void setTypeName(const StringId& name) { typeName_ = name; }
    const StringId& typeName() const { return typeName_; }
    // The product's default file name; the text is kept, not copied.
    void setDefaultAconfName(const char16_t* name) { defaultAconf_ = name; }
    const char16_t* defaultAconfName() const { return defaultAconf_; }
    void setDoid(u64 doid) { doid_ = doid; }
    u64 doid() const { return doid_; }
    // While operating, becoming the source of truth again validates the configuration again.
    void setDiraType(u32 type);
    u32 diraType() const { return diraType_; }
    bool sourceOfTruth() const { return diraType_ == 1; }
    void setProductId(u64 id) { productId_ = id; }
    u64 productId() const { return productId_; }
    void setOperating(bool operating) { operating_ = operating; }

    // The replicated state's display name and aconf name (present once set).
    void setDisplayName(const std::u16string& name);
    const std::u16string& displayName() const { return displayName_; }
    bool hasDisplayName() const { return hasDisplayName_; }
    // Refused (false, logged) for a name that is too long, absolute or climbs out with "..".
    bool setAconfFileName(const std::u16string& name);
    const std::u16string& aconfFileName() const { return aconfName_; }
    const std::u16string& aconfDirectory() const { return aconfDirectory_; }

    // True when the type name is set, the state holds a display name and an aconf name, and the
    // parts are ready.
    bool readyToGoOperating();
    // Once per world step: a second call for the same step returns 1 at once.
    int step();
    u32 stepsRun() const { return stepsRun_; }

    // The call context: made current around a call, the previous one restored after it.
    AnimobCallContext* pushCallContext(AnimobCallContext* context);
    void popCallContext(AnimobCallContext* previous) { context_ = previous; }
    AnimobCallContext* callContext() const { return context_; }
    // The step of the current call: the physics step for kinds 0 and 1 or without a context, the
    // step value + 1 for kind 2, the step value for kinds 3 and 4.
    s64 stepOfCall();

    // Replicated randoms: (step, counter) of the current call; the counter then advances.
    u32 randomInteger();
    double randomDouble();

    // The step window: true when start <= the step of the current call < end.
    void setStepWindow(s64 start, s64 end)
    {
        windowStart_ = start;
        windowEnd_ = end;
    }
    bool inStepWindow();
    // The carry state shown: 1 without a grab helper (dropped in the world), else the grab
    // helper's carry record state at the step of the call mapped by AnimobCarryDisplayState.
    u32 carryState();

    // Product data blocks; a replaced block is freed.
    const u8* keepBlockA(const void* bytes, u32 length);
    const u8* blockA() const { return blockA_.get(); }
    const u8* keepBlockB(const void* bytes, u32 length);
    const u8* blockB(u32* length) const;

    // Message types in registration order; an index that was not registered answers null.
    u32 registerMessageType(PixMarshaller* recordType);
    PixMarshaller* messageType(u32 index) const;
    // The conversions of object messages; each refuses (false, logged) a type that was not
    // registered, a body larger than a message holds, or a record its type does not read.
    bool makeMessage(u32 recipient, u32 type, const void* body, AnimobObjectMessage* out);
    bool packMessage(const AnimobObjectMessage& message, AnimalRootMessage* out);
    bool unpackMessage(const AnimalRootMessage& packed, AnimobObjectMessage* out);

    // Object messages: sent from this copy (the source of truth broadcasts them, a clone logs its
    // own and asks the source of truth), received in change requests (code 17) and broadcasts
    // (code 32), and kept in the message log by the step they take effect at. A step's first
    // message is read back under the call context of that step.
    void setMessageSenders(PixAnimalRootMessageSenders* senders) { senders_ = senders; }
    // The physics state log that a new message makes compute its step again, and the environment
    // whose clock bounds the log's steps.
    void attachMessageLog(PixRovivStateMan* physics, PixEnvironment* environment);
    bool sendMessage(u32 type, const void* body);
    bool sendMessageToSource(u32 type, const void* body);
    const AnimobMessageLogEntry* messagesAt(s64 step) const;
    // The rider the source of truth put off for lack of privilege at the step (its broadcast 33),
    // or 0.
    u64 privilegeViolationAt(s64 step) const;
    // The first usable message at the step of the current call (its recipient 0, or 1 under a
    // context whose mode word is 2), else the first one, not usable; null when there is none.
    const AnimobObjectMessage* messageAtCallStep(bool* usable);

    // The source of truth's writes into the replicated state, sent at its next step through the
    // state sink: the display name (elsewhere nothing) and the configuration file name.
    void setStateSink(PiTbufSink* sink) { stateSink_ = sink; }
    bool hasStateSink() const { return stateSink_ != nullptr; }
    void publishDisplayName(const std::u16string& name);
    void publishAconfFileName(const std::u16string& name);
    // Edits of the replicated state (its editable properties), on any copy: written and marked
    // changed; the source of truth sends them. A refused configuration name changes nothing.
    void editLock(u32 isLocked, u32 doesUnlock);
    void editDisplayName(const std::u16string& name);
    bool editAconfFileName(const std::u16string& name);

    // Records. State records (every copy), change requests (the source of truth, with the host's
    // sender) and broadcasts (every copy), routed by code.
    void setRecordTargets(PixAnimalRootRecordTargets* targets) { targets_ = targets; }
    void receiveState(const AnimalRootDasp& record);
    void receiveChangeRequest(u64 sender, const AnimalRootDeve& record);
    void receiveBroadcast(const AnimalRootDanim& record);
    // Start of operation: the grab-helper records kept until now go to the helper, in order.
    void startOperating();
    const AnimalRootDaspStore& state() const { return store_; }
    u32 queuedGrabRecords() const { return static_cast<u32>(grabQueue_.size()); }
    u32 queuedChangeRequests() const { return static_cast<u32>(deveQueue_.size()); }

    // Configuration.
    void setScriptEngine(PoxScriptLuaEngine1* engine, PixAnimalAconfFiles* files, u32 budget = kAnimobDefaultAconfBudget);
    // Runs the named file; false after logging and exiting the domain.
    bool loadAconf();
    bool aconfLoaded() const { return loaded_; }
    bool hasConfigurationSource() const { return engine_ != nullptr && files_ != nullptr; }
    u32 statementBudget() const { return budget_; }
    // True when the configuration may be used; false after aborting the domain.
    bool validateAconf();
    // Applies the settings once the file is loaded (each step until applied).
    void applySettings();
    bool settingsApplied() const { return settingsApplied_; }
    const AnimobAconf& aconf() const { return aconf_; }
    // The physical mass's part of the loaded file; false (nothing read) before it is loaded.
    bool massConfig(AnimobMassConfig* out) const;
    // The entry of the table's "appKeys" under the name; nil when either is missing.
    ScriptValue appKey(const char* name) const;
    // The table's "object" entry; nil before the file is loaded or without one.
    ScriptValue objectTable() const;
    const AnimobAconfSeat* seatByName(const std::u16string& name) const { return aconf_.seatByName(name); }
    const AnimobAconfAction* actionByName(const std::u16string& name) const { return aconf_.actionByName(name); }

private:
    void restart();
    void routeChangeRequest(u64 sender, const AnimalRootDeve& record);
    void receiveMessage(u64 sender, const AnimalRootDeve& record);
    void receiveMessages(const AnimalRootDanim& record);
    // Appends the messages to the log entry of the step (skipHeld: not those it holds already);
    // false when the entry is full or the log refuses the step.
    bool logMessages(s64 step, const AnimobObjectMessage* messages, u32 count, bool skipHeld);
    // Packs one message into a list dated by the low 12 bits of the step (8191: no step).
    bool packMessageList(const AnimobObjectMessage& message, u32 step, AnimalRootMessageList* out);
    // AnimalRootDaspStoreOwner
    void dStaticChanged() override {}
    bool mayPublishDStatic() override { return sourceOfTruth(); }
    void globalChanged() override {}
    bool mayPublishGlobal() override { return sourceOfTruth(); }
    void localChanged() override {}
    bool mayPublishLocal() override { return sourceOfTruth(); }
    void retrieveChanged() override {}
    bool mayPublishRetrieve() override { return sourceOfTruth(); }
    void aconfChanged() override {}
    bool mayPublishAconf() override { return sourceOfTruth(); }
    void lockChanged() override {}
    bool mayPublishLock() override { return sourceOfTruth(); }
    RunMode runMode() override { return operating_ ? RunModeOperating : RunModeFrozen; }
    void wakeHostRecord() override {}

    PixAnimalRootWorld* world_;
    PixAnimalRootParts* parts_;
    PixAnimalRootDomain* domain_;
    StringId typeName_;
    const char16_t* defaultAconf_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u64 productId_ = 0;
    bool operating_ = false;
    std::u16string displayName_;
    bool hasDisplayName_ = false;
    std::u16string aconfName_;
    std::u16string aconfDirectory_;
    bool hasAconfName_ = false;
    u64 lastStep_ = 0;
    bool stepped_ = false;
    u32 stepsRun_ = 0;
    AnimobCallContext* context_ = nullptr;
    // The counter of draws outside a kind 1 or 2 context.
    u32 ownCounter_ = 0;
    s64 windowStart_ = 0;
    s64 windowEnd_ = 0;
    std::unique_ptr<u8[]> blockA_;
    std::unique_ptr<u8[]> blockB_;
    u32 blockBLength_ = 0;
    std::vector<PixMarshaller*> messageTypes_;
    std::unique_ptr<RovivDanimLog> messageLog_;
    // The riders the source of truth found without the privilege to ride: one doid per step.
    std::unique_ptr<RovivDanimLog> violations_;
    u32 messageTag_ = 0;
    PixAnimalRootMessageSenders* senders_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
    PixAnimalAconfFiles* files_ = nullptr;
    u32 budget_ = kAnimobDefaultAconfBudget;
    bool loaded_ = false;
    ScriptValue table_;
    AnimobAconf aconf_;
    bool settingsApplied_ = false;
    PixAnimalRootRecordTargets* targets_ = nullptr;
    PiTbufSink* stateSink_ = nullptr;
    AnimalRootDaspStore store_{};
    std::deque<AnimalRootDasp> grabQueue_;
    std::vector<std::pair<u64, AnimalRootDeve>> deveQueue_;
};
