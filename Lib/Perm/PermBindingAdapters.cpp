// Names of script-made permission binding records.
#include "Perm/PermBindingAdapters.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// The name copies made for scripts, shared by every script state.
struct OwnedNames
{
    std::mutex mutex;
    // Looked up by address, not by text, so a literal that reads the same as a copy is never
    // freed.
    std::unordered_set<const char*> names;
};

OwnedNames& Owned()
{
    // Never deleted, so records released during program exit still find it.
    static OwnedNames* owned = new OwnedNames;
    return *owned;
}

// The caller holds the mutex.
void ReleaseName(OwnedNames& owned, const char* name)
{
    if (name != nullptr && owned.names.erase(name) != 0) delete[] name;
}

}  // namespace

void PermScriptSetBindingName(PermissionBinding* binding, const char* name)
{
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
    }
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    // The new copy already exists here, so a record may be given its own current name.
    ReleaseName(owned, binding->name);
    if (copy != nullptr) owned.names.insert(copy);
    binding->name = copy;
}

void PermScriptDeleteBinding(PermissionBinding* binding)
{
    if (binding == nullptr) return;
    {
        OwnedNames& owned = Owned();
        std::lock_guard<std::mutex> lock(owned.mutex);
        ReleaseName(owned, binding->name);
    }
    // The lock is released first; only the name set needs it.
    delete binding;
}
