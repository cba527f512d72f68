// A doid map that answers the speaking avatars' chat-author faces from a table of doubles.
#pragma once

#include "Acc/PixAccManager.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"

#include <map>
#include <typeinfo>

template <typename Author>
struct AccAuthorMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        if (name != InterfaceStringIdFromTypeInfo(typeid(PixAccInterestedChatAuthor)) || index != -1)
            return nullptr;
        auto it = authors.find(doid);
        return it != authors.end() ? static_cast<PixAccInterestedChatAuthor*>(&it->second) : nullptr;
    }
    std::map<u64, Author> authors;
};
