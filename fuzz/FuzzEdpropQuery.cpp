// The edprop pairs of a query string. Pair 0 names the edprop of the type the first byte picks,
// with the rest of the input split at "&" as the values of its keys ("EdpropValue0", then
// "EdpropValue0_0" to "_4"); the whole input (Latin-1) is also read as a query string for pairs
// 1 to 3. All are read against an object with an edprop of every type and a child.
#include "Editor/EdpropXmlLists.h"
#include "Fid/Fid.h"
#include "FuzzEditable.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    const std::u16string text(data + 1, data + size);
    PoxHttpQuery query;
    query.setQueryString(text.c_str());
    const std::u16string path = std::u16string(u"/") + (data[0] & 0x10 ? u"child/" : u"") +
                                EdpropTypeNames[data[0] % EdpropTypeCount];
    query.setValue(EditorModifyEdpropPathNthKey(0), path.c_str(), true);
    size_t start = 0;
    for (int key = -1; key < 5 && start <= text.size(); ++key) {
        const size_t end = std::min(text.find(u'&', start), text.size());
        const std::u16string value = text.substr(start, end - start);
        const WChar* name = key < 0 ? EditorModifyEdpropValueNthKey(0)
                                    : EditorModifyEdpropValueNthKeyComponent(0, static_cast<u32>(key));
        query.setValue(name, value.c_str(), true);
        start = end + 1;
    }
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
