// Interface names as interned strings.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <typeinfo>

// The run-time name of the type ("class X" or "struct X") as a StringId.
ZAMTA_KERNEL_API StringId InterfaceStringIdFromTypeInfo(const std::type_info& info);
