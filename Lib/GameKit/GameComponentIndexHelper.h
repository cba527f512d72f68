// The pieces that play a role in a logic's game: for each property name the logic declares, the
// component ids of the ready pieces whose class has a value under that name, in the order the
// pieces became ready.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixGameKitFramework;

class GameComponentIndexHelper
{
public:
    void setGameKitFramework(PixGameKitFramework* kit) { kit_ = kit; }
    void registerComponentNames(const StringId* names, u32 count);
    void onComponentReady(u8 componentId);
    // Removes the first occurrence of the id from every role its class (still) has.
    void onComponentDestroyed(u8 componentId);
    // The n-th (from 0) component of the role; 255 for an unknown name or n past the end.
    u8 componentWithName(const StringId& name, u32 n) const;

private:
    struct Entry
    {
        StringId name;
        std::vector<u8> components;
    };
    PixGameKitFramework* kit_ = nullptr;
    std::vector<Entry> entries_;
};

GameComponentIndexHelper* NewGameComponentIndexHelper();
