// A fact sender that keeps the registered facts it is given, and a number read from a fact's query.
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <string>
#include <vector>

struct BuggyTestFacts final : PixDataWarehouseFactSender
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

inline u64 BuggyFactNumber(const std::u16string& text, const char16_t* key)
{
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(text.c_str());
    u64 value = ~0ull;
    if (!q->numericValue(key, &value))
        value = ~0ull;
    q->deleteMe();
    return value;
}
