// The leak check passes over what the libraries allocate while they are loaded, before main.
//
// GLib's load-time constructor allocates the quark table's first block; once the process makes
// more than 2,048 quarks (GStreamer's registry does, with the Windows Media and MPEG-1 packages
// installed) GLib moves the table to a larger block and leaves the first in place on purpose, so
// that lookups need no lock. GLib has no frame pointers, so the report cannot be told apart from a
// GStreamer object this program fails to free by its stack; it can by when it was allocated.
//
// The executable's pre-initialisers run after the sanitizer's own and before any library's
// constructors; its constructors run after every library's.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

void PassOverLoadTimeAllocations()
{
    __lsan_disable();
}

__attribute__((constructor)) void CheckAllocationsFromHere()
{
    __lsan_enable();
}

__attribute__((section(".preinit_array"), used)) void (*const passOverLoadTimeAllocations)() =
    PassOverLoadTimeAllocations;

}  // namespace
#endif
