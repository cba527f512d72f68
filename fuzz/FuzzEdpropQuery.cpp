// The edprop pairs of a query string: the input (Latin-1 text) as a query, pairs 0 to 3 read
// against an object with an edprop of every type and a child.
#include "Editor/EdpropXmlLists.h"
#include "Fid/Fid.h"
#include "FuzzEditable.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 16384)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    std::u16string text(data, data + size);
    PoxHttpQuery query;
    query.setQueryString(text.c_str());
    FuzzEditable object;
    FuzzEditable child;
    object.childObject = &child;
    for (u32 pair = 0; pair < 4; ++pair) {
        EdpropValue value;
        u32 index = 0;
        PixEditableObject* owner = nullptr;
        if (ReadEdpropPairFromHttpQuery(pair, &query, &object, &value, &index, &owner) && owner->numEdprops() <= index)
            __builtin_trap();
    }
    return 0;
}
