// A fact sender that keeps the plain facts it is given: code, doid, position, time and the
// "objectDoid" of the query.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <string>
#include <vector>

class PresenceFactRecorder final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double time, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, {position[0], position[1], position[2]}, time,
                         query && query->value(u"objectDoid") ? std::u16string(query->value(u"objectDoid")) : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}

    struct Fact
    {
        u32 code;
        u64 doid;
        std::vector<float> position;
        double time;
        std::u16string objectDoid;
    };
    std::vector<Fact> facts;
};
