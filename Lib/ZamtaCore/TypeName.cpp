#include "ZamtaCore/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

struct TypeNameCache
{
    std::mutex lock;
    std::unordered_map<const std::type_info*, const char*> names;
    std::unordered_set<std::string> structs;
};

// Made on first use and never destroyed.
TypeNameCache& Cache()
{
    static TypeNameCache* cache = new TypeNameCache;
    return *cache;
}

}  // namespace

void RegisterStructTypeName(const std::type_info& info)
{
    TypeNameCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.structs.insert(info.name());
    cache.names.erase(&info);
}

const char* TypeNameOf(const std::type_info& info)
{
    TypeNameCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.names.find(&info);
    if (it != cache.names.end())
        return it->second;
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    std::string text = cache.structs.count(info.name()) ? "struct " : "class ";
    text += (status == 0 && demangled) ? demangled : info.name();
    std::free(demangled);
    char* kept = new char[text.size() + 1];
    std::memcpy(kept, text.c_str(), text.size() + 1);
    cache.names.emplace(&info, kept);
    return kept;
}
