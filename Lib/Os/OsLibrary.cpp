#include "Os/OsLibrary.h"

#include <dlfcn.h>

void* OsLoadLibrary(const char* name, std::string* error)
{
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown loader error";
    }
    return library;
}

void* OsLibrarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}
