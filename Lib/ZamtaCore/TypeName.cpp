#include "ZamtaCore/TypeName.h"

#include "ZamtaCore/Heap.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The cache outlives every domain that asks for a name, so it takes plain blocks, never a
// domain's store (whose memory goes with the domain).
template <class T>
struct PlainBlocks
{
    using value_type = T;
    PlainBlocks() = default;
    template <class U>
    PlainBlocks(const PlainBlocks<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(HeapAllocatePlainBlock(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { HeapReleasePlainBlock(p); }
    template <class U>
    bool operator==(const PlainBlocks<U>&) const noexcept
    {
        return true;
    }
};

using PlainString = std::basic_string<char, std::char_traits<char>, PlainBlocks<char>>;

struct PlainStringHash
{
    size_t operator()(const PlainString& text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct TypeNameCache
{
    std::mutex lock;
    std::unordered_map<const std::type_info*, const char*, std::hash<const std::type_info*>,
                       std::equal_to<const std::type_info*>,
                       PlainBlocks<std::pair<const std::type_info* const, const char*>>>
        names;
    std::unordered_set<PlainString, PlainStringHash, std::equal_to<PlainString>, PlainBlocks<PlainString>> structs;
};

// Made on first use and never destroyed.
TypeNameCache& Cache()
{
    static TypeNameCache* cache = new (HeapAllocatePlainBlock(sizeof(TypeNameCache))) TypeNameCache;
    return *cache;
}

}  // namespace

void RegisterStructTypeName(const std::type_info& info)
{
    TypeNameCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.structs.insert(PlainString(info.name()));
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
    std::string text = cache.structs.count(PlainString(info.name())) ? "struct " : "class ";
    text += (status == 0 && demangled) ? demangled : info.name();
    std::free(demangled);
    char* kept = static_cast<char*>(HeapAllocatePlainBlock(text.size() + 1));
    std::memcpy(kept, text.c_str(), text.size() + 1);
    cache.names.emplace(&info, kept);
    return kept;
}
