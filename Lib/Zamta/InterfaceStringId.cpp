#include "Zamta/InterfaceStringId.h"

#include "Fid/Fid.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/TypeName.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Interned names by the type-name text they were made from. TypeNameOf keeps each text for the
// life of the process and makes a new one when a type's name changes (RegisterStructTypeName),
// so a text's address names one name for good.
struct InterfaceNameCache
{
    std::mutex lock;
    std::unordered_map<const char*, StringId> names;
};

// Made on first use and never destroyed.
InterfaceNameCache& Cache()
{
    static InterfaceNameCache* cache = [] {
        FidSystemScope system;
        return new InterfaceNameCache;
    }();
    return *cache;
}

StringId MakeName(const char* name)
{
    std::vector<WChar> text(std::strlen(name) + 1);
    SnprintfU(text.data(), text.size(), u"%a", name);
    return StringId(text.data());
}

}  // namespace

StringId InterfaceStringIdFromTypeInfo(const std::type_info& info)
{
    const char* name = TypeNameOf(info);
    InterfaceNameCache& cache = Cache();
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        auto it = cache.names.find(name);
        if (it != cache.names.end())
            return it->second;
    }
    // The cache outlives the domains that ask: its nodes and names are the system domain's.
    FidSystemScope system;
    StringId made = MakeName(name);
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.names.emplace(name, made).first->second;
}
