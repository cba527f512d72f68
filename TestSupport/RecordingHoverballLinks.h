// Doubles of the hover ball's links: the step's message, the brain's view of its object (carrier,
// focus, nearby humanoids and their nearest points) and the interactable's view of the local user,
// recording what the parts send and command.
#pragma once

#include "Hoverball/HoverballLinks.h"
#include "Hoverball/HoverballRecords.h"

#include <cstring>
#include <map>
#include <vector>

// The doubles carry hover ball messages as raw bytes in both directions: a test queues incoming
// ones with add(), the part reads them by index, and what it sends is copied into a list of Sent
// that as() turns back into a struct. The other answers come from public fields that may be
// changed between calls. Reading does not consume the queue, so a test clears messages itself
// before the next step.
struct RecordingHoverballMessages : PixHoverballMessages
{
    std::vector<AnimobObjectMessage> messages;

    template <class Payload>
    void add(u32 code, u64 sender, const Payload& payload)
    {
        // The payload is copied bytewise into the fixed body, so it must be plain data and no
        // larger than m.body.
        AnimobObjectMessage m;
        m.type = code;
        m.sender = sender;
        std::memcpy(m.body, &payload, sizeof payload);
        messages.push_back(m);
    }
    u32 messageCount() override { return static_cast<u32>(messages.size()); }
    const AnimobObjectMessage* message(u32 index) override
    {
        return index < messages.size() ? &messages[index] : nullptr;
    }
};

// The code tells which struct the bytes are. The type given to as() must match it, since sizeof
// that type is copied without comparing it to the stored length.
struct Sent
{
    u32 code;
    std::vector<u8> payload;
    template <class Payload>
    Payload as() const
    {
        Payload p;
        std::memcpy(static_cast<void*>(&p), payload.data(), sizeof p);
        return p;
    }
};

struct RecordingHoverballBrainLink final : PixHoverballBrainLink, RecordingHoverballMessages
{
    u64 doid = 77;
    u32 currentRole = 1;
    u64 possessor = 0;
    bool authorized = true;
    u64 focus = 0;
    u32 focusCount = 0;
    bool located = true;
    Triple focusAt{0, 0, 0};
    Triple own{0, 0, 0};
    double nearbyRadius = 5.0;
    std::vector<u64> humanoids;
    std::map<u64, Triple> nearestPoints;  // a humanoid without an entry has no collision shape

    std::vector<std::pair<u64, bool>> possessions;
    std::vector<Sent> sent;

    // Named with its base so that the queue's version runs; an unqualified call would come
    // straight back here.
    u32 messageCount() override { return RecordingHoverballMessages::messageCount(); }
    const AnimobObjectMessage* message(u32 index) override { return RecordingHoverballMessages::message(index); }
    u64 objectDoid() override { return doid; }
    u32 role() override { return currentRole; }
    u64 possessorDoid() override { return possessor; }
    void setPossessor(u64 d, bool grab) override { possessions.emplace_back(d, grab); }
    void sendMessage(u32 code, const void* payload) override
    {
        // The payload arrives without a length, so the code decides how much is read. Any code
        // other than throw or launch is taken as a HoverballCatcher, and a new message type needs
        // its own case here.
        const size_t size = code == HoverballThrowMessage    ? sizeof(HoverballThrow)
                            : code == HoverballLaunchMessage ? sizeof(HoverballLaunch)
                                                             : sizeof(HoverballCatcher);
        sent.push_back({code, std::vector<u8>(static_cast<const u8*>(payload), static_cast<const u8*>(payload) + size)});
    }
    bool isAuthorizedSender(const AnimobObjectMessage&) override { return authorized; }
    u64 focusTarget(u32* count) override
    {
        *count = focusCount;
        return focus;
    }
    bool focusTargetLocated() override { return located; }
    int focusTargetPosition(Triple* out) override
    {
        // Zero means success and 1 failure, the reverse of a bool; on failure the output is not
        // written.
        if (!located)
            return 1;
        *out = focusAt;
        return 0;
    }
    Triple position() override { return own; }
    void setNearbyRadius(double radius) override { nearbyRadius = radius; }
    u32 nearbyHumanoids(u64* out) override
    {
        // At most three are written, so five humanoids give the first three and a result of 3.
        // They are not filtered by nearbyRadius.
        u32 n = 0;
        for (u64 h : humanoids)
            if (n < 3)
                out[n++] = h;
        return n;
    }
    int closestPointOf(u64 d, Triple* point, double* distance) override
    {
        const auto it = nearestPoints.find(d);
        // The missing entry reports failure with 1 and leaves both outputs alone. Otherwise the
        // distance is worked out from own, so moving the ball changes it.
        if (it == nearestPoints.end())
            return 1;
        *point = it->second;
        *distance = Triple::distance(it->second, own);
        return 0;
    }
};

struct RecordingHoverballInteractableLink final : PixHoverballInteractableLink
{
    u64 doid = 77;
    HoverballTuning tuningRecord;
    u32 currentRole = 3;
    bool buttonDown = false;
    u64 user = 5;
    bool hasGoal = true;
    FastOri goal{0, 0, 0, 1};
    FastOri frame{0, 0, 0, 1};
    std::vector<Sent> sent;

    u64 objectDoid() override { return doid; }
    const HoverballTuning* tuning() override { return &tuningRecord; }
    u32 role() override { return currentRole; }
    // Only a mask of exactly 64 matches: 65 gives false even while the button is down.
    bool isInputDown(u32 mask) override { return mask == 64 && buttonDown; }
    u64 userDoid() override { return user; }
    bool goalOrientation(u64, FastOri* out) override
    {
        if (!hasGoal)
            return false;
        *out = goal;
        return true;
    }
    void ballPositionVelocity(u32, Triple* position, Triple* velocity) override
    {
        if (position)
            *position = Triple(0, 0, 0);
        if (velocity)
            *velocity = Triple(0, 0, 0);
    }
    FastOri localFrameAt(const Triple&) override { return frame; }
    void sendMessage(u32 code, const void* payload) override
    {
        // Every message is copied at the size of a HoverballThrow whatever its code, so the
        // payload must be at least that long.
        sent.push_back({code, std::vector<u8>(static_cast<const u8*>(payload),
                                              static_cast<const u8*>(payload) + sizeof(HoverballThrow))});
    }
};
