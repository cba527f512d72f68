// Run-time type names in the system's form: "class X" or "struct X".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <typeinfo>

// Returns "class X" or "struct X" for the dynamic type described by info. The text is made once
// per type and kept for the life of the process.
ZAMTA_KERNEL_API const char* TypeNameOf(const std::type_info& info);

template <class T>
const char* TypeNameOf()
{
    return TypeNameOf(typeid(T));
}

// Marks a type as declared with the struct keyword, so that TypeNameOf gives "struct X".
// Types not marked are named "class X".
ZAMTA_KERNEL_API void RegisterStructTypeName(const std::type_info& info);
