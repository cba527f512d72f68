// The dog's brain, run on the host that owns the dog: it answers the owner's requests and pet
// invitations, decides which heard commands the dog obeys by what the owner has trained, greets and
// chases what it senses, acts on treats and reports the dog's facts.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Dog/DogSimState.h"
#include "Dog/DogTuning.h"
#include "Math/Triple.h"

class PixDataWarehouseFactSender;
class PixMarshaller;
class PoxHttpQuery;

// The objects near the dog at a step: up to three avatars, animals and sensed objects.
struct DogPerception
{
    struct Sensed
    {
        u64 doid = 0;
        Triple vector = Triple(0, 0, 0);
    };
    u32 avatarCount = 0;
    u64 avatars[3] = {};
    u32 animalCount = 0;
    u64 animals[3] = {};
    u32 sensedCount = 0;
    Sensed sensed[3];
};

// Number of trainable commands (values 25 to 32).
constexpr u32 DogTrainingCount = 8;
extern const WChar* const DogTrainingFormat;

// The framework's services as the brain reaches them.
class PixDogBrainHelper
{
public:
    virtual u64 doid() = 0;
    virtual u64 ownerDoid() = 0;
    virtual Triple position() = 0;
    virtual void setName(const StringId& name) = 0;
    // Takes the marshaller.
    virtual void setPersistentState(PixMarshaller* marshaller, const void* initial) = 0;
    virtual double* persistentState() = 0;
    virtual const DogSimState* sharedState() = 0;
    virtual const DogTuning* tuning() = 0;
    // 2: not standing in the world.
    virtual u32 placement() = 0;
    virtual u64 doghouseHolder() = 0;
    virtual void setDoghouse(u64 doid, bool in) = 0;
    virtual void storeWithAvatar(u64 doid, bool flag) = 0;
    virtual void sendMessage(u32 kind, const void* record) = 0;
    virtual u32 messageCount() = 0;
    virtual const DogMessage* message(u32 index) = 0;
    virtual u64 focusDoid() = 0;
    virtual const DogPerception* perception() = 0;
    // 0 with the path's end and length when a path of at most 127.75 m exists.
    virtual int pathTo(u64 doid, Triple* end, double* length) = 0;
    // 0 with the position and distance when the object is within sqrt(128) m.
    virtual int locate(u64 doid, Triple* position, double* distance) = 0;
    // Whether the object answers a presence (it is in the world).
    virtual bool hasPresence(u64 doid) = 0;
    // The radius of what the avatar holds at its first attachment; false when anything is missing.
    virtual bool heldObjectRadius(u64 avatar, double* radius) = 0;
    virtual u64 stepNumber() = 0;
    virtual double drawRandom() = 0;
    virtual double drawHashedRandom() = 0;
    // Null when the host holds none: no fact is sent.
    virtual PixDataWarehouseFactSender* factSender() = 0;
    virtual double clockTime() = 0;

protected:
    ~PixDogBrainHelper() = default;
};

class DogBrain final : public PixAvManClientXmlUser
{
public:
    explicit DogBrain(PixDogBrainHelper* helper) : helper_(helper) {}

    void preinitialize();
    void initialize();
    void step();
    // 0 taken, 1 refused; the next step acts on it.
    int giveTreat(int kind, u64 giver);

    // Answers to a request made with the brain as its receiver reach only the log.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    u32 busyLevel() const { return busyLevel_; }
    u32 busyTicks() const { return busyTicks_; }
    u32 chaseCooldownTicks() const { return chaseCooldownTicks_; }
    bool bored() const { return bored_; }

private:
    void ownerCheck();
    void actOnTreat();
    void handleMessage(const DogMessage& m);
    void petInvitation(u64 inviter);
    void decide();
    bool chatCommandDecision();
    bool avoidAndGreet();
    void chase();
    void attend(u32 mode, u64 target);
    void sendFact(u32 code, u64 subject, PoxHttpQuery* query);

    PixDogBrainHelper* helper_;
    const DogTuning* tuning_ = nullptr;
    DogPersonality personality_ = DogPersonalityFriendly;
    const DogPerception* perception_ = nullptr;
    u32 mode_ = 0;
    u64 lastChatterDoid_ = 0;
    Triple lastGreetPosition_ = Triple(0, 0, 0);
    u32 busyLevel_ = 0;
    u16 busyTicks_ = 0;
    u16 chaseCooldownTicks_ = 0;
    u16 petFocusTicks_ = 0;
    bool bored_ = false;
    u16 locationFactTicks_ = 27000;
    bool ownerMissing_ = false;
    int pendingTreatKind_ = 8;
    u64 pendingTreatGiver_ = 0;
    DogTuning ownTuning_;
};
