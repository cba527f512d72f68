// A host's records for tests: the admins a test registers by doid, the readiness load it sets and
// the view-override states it was told.
#pragma once

#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"

#include <map>
#include <utility>
#include <vector>

class StubDiraMan final : public PixDiraMan
{
public:
    PixDiraAdmin* diraAdmin(u64 doid) override
    {
        ++asked;
        const auto it = admins.find(doid);
        return it == admins.end() ? nullptr : it->second;
    }
    bool isLayerHostHere(u32, int) override { return false; }
    double timeSinceLastPilotDup() override { return 0; }
    void setNoStartSpacing(bool) override {}
    void registerIterator(StackDiraIterator*) override {}
    void unregisterIterator(StackDiraIterator*) override {}
    void moveToFirstDira(StackDiraIterator*) override {}
    void moveToNextDira(StackDiraIterator*) override {}
    void fillCurrentDira(StackDiraIterator*) override {}
    double readinessLoad() override { return load; }
    void setViewOverride(bool on) override { overrides.push_back(on); }
    bool posInPrimarySector(const Triple& position, int layer) override
    {
        sectorAsked.emplace_back(position, layer);
        return inPrimarySector;
    }

    std::map<u64, PixDiraAdmin*> admins;
    int asked = 0;
    double load = 0.0;
    std::vector<bool> overrides;
    // The answer to every sector question, and the positions and layers asked about.
    bool inPrimarySector = true;
    std::vector<std::pair<Triple, int>> sectorAsked;
};
