// A dog simulator on the recording framework double, with helpers that post messages for its
// next step.
#pragma once

#include "Dog/DogSimulator.h"
#include "RecordingDogSimHelper.h"

#include <deque>

// Post messages or change h first, then call step. The helper is declared before the simulator,
// which is constructed with its address.
struct DogTestDog
{
    RecordingDogSimHelper h;
    DogSimulator sim{&h};
    // A message holds only a pointer to its payload, so the payload must stay in place until the
    // step reads it. A deque keeps references to its elements valid when more are pushed at the
    // back; a vector could move them.
    std::deque<u64> doids;
    std::deque<DogChatCommandRecord> chats;
    std::deque<DogAttendRecord> attends;
    std::deque<DogMoveAwayRecord> moves;

    explicit DogTestDog(const char16_t* personality = u"friendly", const char16_t* breed = u"lab")
    {
        h.texts[u"personality"] = personality;
        h.texts[u"breed"] = breed;
    }
    // Configuration meant for the dog has to be in h before this call, since the tuning is read
    // here.
    void start()
    {
        sim.preinitialize();
        sim.initialize();
    }
    void step() { h.runStep(sim); }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    DogSimState& s() { return h.state; }

    void post(u32 kind, const void* payload) { h.messages.push_back(DogMessage{kind, 99, payload}); }
    void petAccepted(u64 inviter)
    {
        doids.push_back(inviter);
        post(DogMessagePetAccepted, &doids.back());
    }
    void petDeclined(u64 inviter)
    {
        doids.push_back(inviter);
        post(DogMessagePetDeclined, &doids.back());
    }
    void chat(u32 command, u64 chatter = 7, double intensity = 1.0)
    {
        chats.push_back(DogChatCommandRecord{command, chatter, false, intensity});
        post(DogMessageChatCommand, &chats.back());
    }
    void attend(u32 mode, u64 target)
    {
        attends.push_back(DogAttendRecord{mode, target});
        post(DogMessageAttend, &attends.back());
    }
    void catchTreat(u32 mode, u64 giver)
    {
        attends.push_back(DogAttendRecord{mode, giver});
        post(DogMessageCatchTreat, &attends.back());
    }
    void moveAway(const Triple& direction)
    {
        moves.push_back(DogMoveAwayRecord{true, direction});
        post(DogMessageMoveAway, &moves.back());
    }
    // Puts the state straight into a mode at a tick count, as a replica would receive it.
    void put(u32 mode, u32 ticks, u32 mood = 4, u32 moodTicks = 0)
    {
        s().mode = mode;
        s().resumeMode = 0;
        s().modeTicks = ticks;
        s().mood = mood;
        s().moodTicks = moodTicks;
    }
};
