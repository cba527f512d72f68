// Script-hook paths and method argument lists from outside text: any text resolves, adds and
// removes without reading outside it or losing a node; a node added at a path is found there;
// escaping never writes past its capacity and unescapes back to the text it was given when the
// text holds no escape character.
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/ScriptHookValueHelper.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FuzzMethod final : public ScriptHookMethodMixIn
{
protected:
    void invokeMethod(ScriptHookMethodResult*, PixStringMap*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size > 1024)
        return 0;
    // A few bytes map to the characters that matter, the rest pass as they are.
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        text.push_back(b == 1 ? u'/' : b == 2 ? u'\\' : b == 3 ? u'~' : static_cast<char16_t>(b));
    }
    if (text.find(u'\0') != std::u16string::npos)
        return 0;

    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    ScriptHookContainerMixInBase* a = NewScriptHookContainerNode();
    root->addChild(u"a", a);
    a->addChild(u"b", NewScriptHookValueNode(u"b", false));

    if (PixScriptHookNode* node = ScriptHookNodeAtPath(root, text.c_str()))
        node->releaseScriptHookNodeRef();

    ScriptHookValueHelper* value = NewScriptHookValueNode(u"v", false);
    value->acquireScriptHookNodeRef();
    if (AddScriptHookNodeAtPath(root, value, text.c_str()) == Ok) {
        // Without empty elements the path finds what it added.
        PixScriptHookNode* found = ScriptHookNodeAtPath(root, text.c_str());
        if (text.find(u"//") == std::u16string::npos && found != value)
            std::abort();
        if (found != nullptr)
            found->releaseScriptHookNodeRef();
        if (RemoveScriptHookNodeAtPath(root, text.c_str()) != Ok || value->parent() != nullptr)
            std::abort();
    } else {
        value->releaseScriptHookNodeRef();
    }
    value->releaseScriptHookNodeRef();

    for (size_t capacity : {text.size() + 1, text.size() * 2 + 1}) {
        std::vector<WChar> buffer(capacity + 8, u'#');
        std::copy(text.begin(), text.end(), buffer.begin());
        buffer[text.size()] = 0;
        const int length = AddEscapingToString(buffer.data(), capacity, u'\\', u'/');
        for (size_t i = capacity; i < buffer.size(); ++i)
            if (buffer[i] != u'#')
                std::abort();
        if (length >= 0 && text.find(u'\\') == std::u16string::npos) {
            RemoveEscapingFromString(buffer.data(), u'\\');
            if (std::u16string(buffer.data()) != text)
                std::abort();
        }
    }

    FuzzMethod* method = new FuzzMethod;
    method->configure(u"fuzz", text.c_str());
    for (unsigned i = 0; i < method->numArgs(); ++i)
        if (method->nthArg(i) == nullptr)
            std::abort();
    method->releaseScriptHookNodeRef();

    root->releaseScriptHookNodeRef();
    return 0;
}
