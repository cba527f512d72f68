// The framework's services for the dog's brain, recorded: owner, doghouse, messages delivered and
// sent, perception with scripted paths and locations, presences, scripted random draws, the
// persistent training values and a recording fact sender.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dog/DogBrain.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Marshal/PixMarshaller.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Gives the dog's brain a scripted world and logs what it does there. Perception, paths,
// locations, presences and random draws come from fields a test fills in; names, doghouse calls,
// messages and registered facts are appended to vectors. Calls such as setDoghouse or
// storeWithAvatar leave a record and nothing more, so doghouse and where keep their values until
// the test alters them. The training values differ: setPersistentState overwrites them, and the
// brain can write to them directly through persistentState.
class RecordingDogFacts final : public PixDataWarehouseFactSender
{
public:
    struct Fact
    {
        u32 code;
        u64 subject;
        float at[3];
        std::u16string query;
    };
    std::vector<Fact> facts;

    // Facts and events sent through these two calls leave no trace; a test sees registered facts
    // alone.
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* at, double,
                            PoxHttpQuery* query) override
    {
        // The position must point to at least three floats. A missing query is stored as empty
        // text, so it looks the same as an empty query string.
        Fact f{type->factCode, doid, {at[0], at[1], at[2]}, query ? query->queryString() : u""};
        facts.push_back(f);
    }
};

class RecordingDogBrainHelper : public PixDogBrainHelper
{
public:
    // Kind tells which payload field was filled in; the others stay at their initial values.
    struct Sent
    {
        u32 kind;
        DogAttendRecord attend;
        DogChatCommandRecord chat;
        DogMoveAwayRecord move;
        u64 doid;
    };

    ~RecordingDogBrainHelper()
    {
        // The marshaller belongs to this helper once setPersistentState has handed it over. One
        // pointer is kept, so the call is meant to come once per helper.
        if (marshaller)
            marshaller->deleteMe();
    }

    u64 self = 500, owner = 100, doghouse = 0;
    u32 where = 0;
    u64 step = 1;
    Triple at = Triple(1, 0, 2);
    DogSimState state;
    DogTuning tune;
    double training[DogTrainingCount] = {};
    PixMarshaller* marshaller = nullptr;
    std::vector<DogMessage> delivered;
    std::vector<Sent> sent;
    std::vector<std::pair<u64, bool>> doghouseCalls, storeCalls;
    std::vector<std::u16string> names;
    u64 focus = 0;
    DogPerception seen;
    std::map<u64, std::pair<Triple, double>> paths;      // doid -> end, length
    std::map<u64, std::pair<Triple, double>> locations;  // doid -> position, distance
    // Holds the default owner, 100. A test that changes owner has to add the new doid here for
    // that owner to be present.
    std::set<u64> present = {100};
    std::map<u64, double> heldRadius;
    std::vector<double> randoms, hashedRandoms;
    size_t randomAt = 0, hashedAt = 0;
    RecordingDogFacts recordingFacts;
    bool withFacts = true;

    u64 doid() override { return self; }
    u64 ownerDoid() override { return owner; }
    Triple position() override { return at; }
    void setName(const StringId& name) override { names.emplace_back(name.chars()); }
    void setPersistentState(PixMarshaller* m, const void* initial) override
    {
        marshaller = m;
        // Copies DogTrainingCount doubles over whatever training held, so a test sets its own
        // training values after this call, not before.
        std::copy_n(static_cast<const double*>(initial), DogTrainingCount, training);
    }
    double* persistentState() override { return training; }
    const DogSimState* sharedState() override { return &state; }
    const DogTuning* tuning() override { return &tune; }
    u32 placement() override { return where; }
    u64 doghouseHolder() override { return doghouse; }
    void setDoghouse(u64 doid, bool in) override { doghouseCalls.emplace_back(doid, in); }
    void storeWithAvatar(u64 doid, bool flag) override { storeCalls.emplace_back(doid, flag); }
    void sendMessage(u32 kind, const void* record) override
    {
        // The record arrives untyped and kind alone decides the cast. Any kind not named below is
        // read as a u64 doid, so a new kind with a different payload needs its own branch.
        Sent s{kind, {}, {}, {}, 0};
        if (kind == DogMessageAttend || kind == DogMessageCatchTreat)
            s.attend = *static_cast<const DogAttendRecord*>(record);
        else if (kind == DogMessageChatCommand)
            s.chat = *static_cast<const DogChatCommandRecord*>(record);
        else if (kind == DogMessageMoveAway)
            s.move = *static_cast<const DogMoveAwayRecord*>(record);
        else
            s.doid = *static_cast<const u64*>(record);
        sent.push_back(s);
    }
    u32 messageCount() override { return static_cast<u32>(delivered.size()); }
    // An index past the end gives null. The pointer leads into delivered and goes stale when that
    // vector grows.
    const DogMessage* message(u32 i) override { return i < delivered.size() ? &delivered[i] : nullptr; }
    u64 focusDoid() override { return focus; }
    const DogPerception* perception() override { return &seen; }
    // Returns 0 for success and 1 for an unknown doid, the reverse of the bool lookups here; on 1
    // neither output is written.
    int pathTo(u64 doid, Triple* end, double* length) override
    {
        auto it = paths.find(doid);
        if (it == paths.end())
            return 1;
        *end = it->second.first;
        *length = it->second.second;
        return 0;
    }
    int locate(u64 doid, Triple* position, double* distance) override
    {
        auto it = locations.find(doid);
        if (it == locations.end())
            return 1;
        *position = it->second.first;
        // The distance is optional, but the position is always written on success and must not be
        // null.
        if (distance)
            *distance = it->second.second;
        return 0;
    }
    bool hasPresence(u64 doid) override { return present.count(doid) != 0; }
    bool heldObjectRadius(u64 avatar, double* radius) override
    {
        auto it = heldRadius.find(avatar);
        if (it == heldRadius.end())
            return false;
        *radius = it->second;
        return true;
    }
    u64 stepNumber() override { return step; }
    // Once the script runs out the answer is 0.5: randoms of {0.1, 0.9} give 0.1, 0.9, 0.5, 0.5.
    // Hashed draws have their own list and index, so the two kinds don't use up each other's
    // values.
    double drawRandom() override { return randomAt < randoms.size() ? randoms[randomAt++] : 0.5; }
    double drawHashedRandom() override { return hashedAt < hashedRandoms.size() ? hashedRandoms[hashedAt++] : 0.5; }
    PixDataWarehouseFactSender* factSender() override { return withFacts ? &recordingFacts : nullptr; }
    double clockTime() override { return 1000.0; }
};
