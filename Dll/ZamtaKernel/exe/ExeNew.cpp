// The global allocation operators, carried by every executable of a sanitizer build.
//
// The sanitizer runtime is searched before every shared library, so its operators would win over
// the kernel library's. Definitions in the executable itself come first of all; they forward to
// the kernel's tracked heap.
#include "ZamtaCore/Heap.h"

#include <cstddef>
#include <new>

#define ZAMTA_EXE_OPERATOR __attribute__((visibility("default")))

ZAMTA_EXE_OPERATOR void* operator new(size_t size) { return opnew(size); }
ZAMTA_EXE_OPERATOR void* operator new[](size_t size) { return opnew(size); }
ZAMTA_EXE_OPERATOR void* operator new(size_t size, const std::nothrow_t&) noexcept { return opnew(size); }
ZAMTA_EXE_OPERATOR void* operator new[](size_t size, const std::nothrow_t&) noexcept { return opnew(size); }
ZAMTA_EXE_OPERATOR void* operator new(size_t size, std::align_val_t alignment)
{
    return opnewAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_EXE_OPERATOR void* operator new[](size_t size, std::align_val_t alignment)
{
    return opnewAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_EXE_OPERATOR void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return opnewAligned(size, static_cast<size_t>(alignment));
}
ZAMTA_EXE_OPERATOR void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return opnewAligned(size, static_cast<size_t>(alignment));
}

ZAMTA_EXE_OPERATOR void operator delete(void* data) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete[](void* data) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete(void* data, size_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete[](void* data, size_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete(void* data, const std::nothrow_t&) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete[](void* data, const std::nothrow_t&) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete(void* data, std::align_val_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete[](void* data, std::align_val_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete(void* data, size_t, std::align_val_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete[](void* data, size_t, std::align_val_t) noexcept { opdelete(data); }
ZAMTA_EXE_OPERATOR void operator delete(void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    opdelete(data);
}
ZAMTA_EXE_OPERATOR void operator delete[](void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    opdelete(data);
}
