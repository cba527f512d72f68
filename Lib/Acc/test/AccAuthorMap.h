// A doid map that answers the speaking avatars' chat-author faces from a table of doubles, and the
// gazes of the avatars that hear their names.
#pragma once

#include "Acc/PixAccGaze.h"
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
        if (index != -1)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixAccGaze))) {
            auto gaze = gazes.find(doid);
            return gaze != gazes.end() ? static_cast<PixAccGaze*>(gaze->second) : nullptr;
        }
        if (name != InterfaceStringIdFromTypeInfo(typeid(PixAccInterestedChatAuthor)))
            return nullptr;
        auto it = authors.find(doid);
        return it != authors.end() ? static_cast<PixAccInterestedChatAuthor*>(&it->second) : nullptr;
    }
    std::map<u64, Author> authors;
    std::map<u64, PixAccGaze*> gazes;
};
