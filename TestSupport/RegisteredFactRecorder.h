// A fact sender that keeps the registered facts it is given: code, doid and query text.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <string>
#include <vector>

struct RegisteredFactRecorder final : PixDataWarehouseFactSender
{
    struct Fact
    {
        u32 code;
        u64 doid;
        std::u16string query;
    };
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        facts.push_back({type->factCode, doid, query != nullptr ? query->queryString() : u""});
    }
    std::vector<Fact> facts;
};
