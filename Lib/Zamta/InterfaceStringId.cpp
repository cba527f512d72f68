#include "Zamta/InterfaceStringId.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/TypeName.h"

#include <cstring>
#include <vector>

StringId InterfaceStringIdFromTypeInfo(const std::type_info& info)
{
    const char* name = TypeNameOf(info);
    std::vector<WChar> text(std::strlen(name) + 1);
    SnprintfU(text.data(), text.size(), u"%a", name);
    return StringId(text.data());
}
