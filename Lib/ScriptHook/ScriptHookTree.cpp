#include "ScriptHook/ScriptHookTree.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "ZamtaCore/StringId.h"

static LogFacilityHandle sLog(u"ScriptHook");

namespace {

constexpr WChar Separator = u'/';
constexpr WChar Escape = u'\\';

const StringId& RootVariableName()
{
    static const StringId* name = new StringId(u"ScriptHookRootNode");
    return *name;
}

bool IsSeparatorAt(const WChar* start, const WChar* p)
{
    return *p == Separator && (p == start || p[-1] != Escape);
}

// Copies path (at most ScriptHookPathMax units) into out; false when it is longer.
bool CopyPath(const WChar* path, WChar (&out)[ScriptHookPathMax + 1])
{
    size_t n = 0;
    while (path[n] != 0) {
        if (n == ScriptHookPathMax) {
            ZLOG(sLog, 2, u"ScriptHook: path longer than %d characters refused: %.64s...\n",
                 static_cast<int>(ScriptHookPathMax), path);
            return false;
        }
        out[n] = path[n];
        ++n;
    }
    out[n] = 0;
    return true;
}

template <class Operation>
Result AtPath(PixScriptHookNode* node, const WChar* path, Operation&& operation)
{
    if (node == nullptr || path == nullptr)
        return Error;
    WChar copy[ScriptHookPathMax + 1];
    if (!CopyPath(path, copy))
        return Error;
    // The container's path runs to the last separator; the name follows it, unescaped. Without
    // a separator the whole path is the name and the container is node itself.
    WChar* last = nullptr;
    for (WChar* p = copy; *p != 0; ++p)
        if (IsSeparatorAt(copy, p))
            last = p;
    WChar* name = copy;
    if (last != nullptr) {
        *last = 0;
        name = last + 1;
    }
    RemoveEscapingFromString(name, Escape);
    if (name[0] == 0)
        return Error;
    PixScriptHookNode* parent = ScriptHookNodeAtPath(node, last == nullptr ? u"" : copy);
    if (parent == nullptr)
        return Error;
    Result result = Error;
    PixScriptHookContainer* container = parent->myScriptHookContainer();
    if (container != nullptr) {
        if (PixScriptHookContainer* modifiable = container->myScriptHookModifiableContainer())
            result = operation(modifiable, name);
    }
    parent->releaseScriptHookNodeRef();
    return result;
}

} // namespace

PixScriptHookNode* GetScriptHookRootNode(PixEnvironment* env)
{
    if (env == nullptr)
        return nullptr;
    return static_cast<PixScriptHookNode*>(env->variable(RootVariableName(), nullptr));
}

void SetScriptHookRootNode(PixEnvironment* env, PixScriptHookNode* node)
{
    if (env != nullptr)
        env->setVariable(RootVariableName(), node);
}

PixScriptHookNode* ScriptHookNodeAtPath(PixScriptHookNode* node, const WChar* path)
{
    if (node == nullptr)
        return nullptr;
    const WChar* p = path != nullptr ? path : u"";
    PixScriptHookNode* current = node;
    current->acquireScriptHookNodeRef();
    for (;;) {
        if (*p == Separator)
            ++p;
        if (*p == 0)
            return current;
        const WChar* end = p;
        while (*end != 0 && !IsSeparatorAt(p, end))
            ++end;
        // The element without its escape characters, cut to the longest child name.
        WChar element[ScriptHookNameMax + 1];
        size_t n = 0;
        for (const WChar* q = p; q < end && n < ScriptHookNameMax; ++q)
            if (*q != Escape)
                element[n++] = *q;
        element[n] = 0;
        PixScriptHookContainer* container = current->myScriptHookContainer();
        PixScriptHookContainedNode* child = container != nullptr ? container->child(element) : nullptr;
        current->releaseScriptHookNodeRef();
        if (child == nullptr)
            return nullptr;
        current = child;
        if (*end == 0)
            return current;
        p = end + 1;
    }
}

Result AddScriptHookNodeAtPath(PixScriptHookNode* node, PixScriptHookContainedNode* child, const WChar* path)
{
    if (child == nullptr)
        return Error;
    return AtPath(node, path, [child](PixScriptHookContainer* container, const WChar* name) {
        return container->addChild(name, child);
    });
}

Result RemoveScriptHookNodeAtPath(PixScriptHookNode* node, const WChar* path)
{
    return AtPath(node, path,
                  [](PixScriptHookContainer* container, const WChar* name) { return container->removeChild(name); });
}

namespace {

// The path from the root: at most ScriptHookPathMax units, one leading separator skipped.
bool RootPath(const WChar* path, WChar (&out)[ScriptHookPathMax + 1], const WChar** rest)
{
    if (path == nullptr || !CopyPath(path, out))
        return false;
    *rest = out[0] == Separator ? out + 1 : out;
    return true;
}

} // namespace

Result AddScriptHookNodeToRoot(PixEnvironment* env, PixScriptHookContainedNode* child, const WChar* path)
{
    PixScriptHookNode* root = GetScriptHookRootNode(env);
    WChar copy[ScriptHookPathMax + 1];
    const WChar* rest = nullptr;
    if (root == nullptr || !RootPath(path, copy, &rest))
        return Error;
    return AddScriptHookNodeAtPath(root, child, rest);
}

Result RemoveScriptHookNodeFromRoot(PixEnvironment* env, const WChar* path)
{
    PixScriptHookNode* root = GetScriptHookRootNode(env);
    WChar copy[ScriptHookPathMax + 1];
    const WChar* rest = nullptr;
    if (root == nullptr || !RootPath(path, copy, &rest))
        return Error;
    return RemoveScriptHookNodeAtPath(root, rest);
}

int AddEscapingToString(WChar* text, size_t capacity, WChar escape, WChar special)
{
    if (text == nullptr)
        return 0;
    size_t length = 0;
    size_t escapes = 0;
    for (; text[length] != 0; ++length)
        if (text[length] == escape || text[length] == special)
            ++escapes;
    if (escapes == 0)
        return static_cast<int>(length);
    const size_t escaped = length + escapes;
    if (escaped + 1 > capacity)
        return -1;
    // From the end backwards, so that the text is rewritten in place.
    size_t to = escaped;
    text[to] = 0;
    for (size_t from = length; from-- > 0;) {
        const WChar c = text[from];
        text[--to] = c;
        if (c == escape || c == special)
            text[--to] = escape;
    }
    return static_cast<int>(escaped);
}

int RemoveEscapingFromString(WChar* text, WChar escape)
{
    if (text == nullptr)
        return 0;
    size_t to = 0;
    for (size_t from = 0; text[from] != 0; ++from)
        if (text[from] != escape)
            text[to++] = text[from];
    text[to] = 0;
    return static_cast<int>(to);
}
