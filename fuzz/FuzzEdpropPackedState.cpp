// The packed state of editable objects: the input read into an object tree, which is then packed
// again into a buffer of a size taken from the input.
#include "Editor/EditableObjectFunctions.h"
#include "Fid/Fid.h"
#include "FuzzEditable.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    FuzzEditable object;
    FuzzEditable child;
    object.childObject = &child;
    const u32 consumed = DemarshalEditableObjectState(&object, data, static_cast<u32>(size));
    if (consumed > size)
        __builtin_trap();
    std::vector<u8> out(size > 0 ? data[0] : 0);
    if (MarshalEditableObjectState(&object, out.data(), static_cast<u32>(out.size())) > out.size())
        __builtin_trap();
    return 0;
}
