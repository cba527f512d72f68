// A fact sender that writes each fact it is sent as one line: "code doid (x,y,z) key=value ...".
#pragma once

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include "NarrowText.h"

#include <string>
#include <vector>

// Keeps the facts sent to it as text in lines, in the order they were sent; events and registered
// facts leave no line.
class ObstacleFactLines final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float* p, double, PoxHttpQuery* query) override
    {
        // std::to_string prints floats with six decimals, so code 7 and doid 77 at (1, 2.5, 0)
        // give "7 77 (1.000000,2.500000,0.000000)"; with a null position the bracketed part is
        // left out.
        std::string line = std::to_string(code) + " " + std::to_string(doid);
        if (p != nullptr)
            line += " (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
        for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
            line += " " + NarrowText(query->nthKey(i)) + "=" + NarrowText(query->value(query->nthKey(i)));
        lines.push_back(line);
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    std::vector<std::string> lines;
};
