// Base of doid-map doubles that answer only the direct look-up (interfaceOfDoid): requests are
// not made (null) and listeners are not taken.
#pragma once

#include "ScriptService/PixDoidDiraMap.h"

class DirectDoidDiraMap : public PixDoidDiraMap
{
public:
    PixRequest* interfaceOf(u64, const StringId&, PixDoidDiraMapRequester*) override { return nullptr; }
    PixRequest* interfaceOf(u64, const StringId&, int, PixDoidDiraMapRequester*) override { return nullptr; }
    bool addListener(PixDoidDiraMapListener*) override { return false; }
    void removeListener(PixDoidDiraMapListener*) override {}

protected:
    ~DirectDoidDiraMap() = default;
};
