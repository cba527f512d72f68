#include "ClientScreen/ClientScriptHookArguments.h"

#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"

#include <cstdint>
#include <string>
#include <string_view>

u32 ClientScriptHookFlags(const WChar* text)
{
    if (!text)
        return 0;
    std::u16string lower;
    for (const WChar* p = text; *p && lower.size() < 79; ++p)
        lower.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<WChar>(*p + (u'a' - u'A')) : *p);
    u32 flags = 0;
    if (lower.find(u"shift") != std::u16string::npos)
        flags |= UiModifierFlagsShift;
    if (lower.find(u"ctrl") != std::u16string::npos)
        flags |= UiModifierFlagsControl;
    if (lower.find(u"alt") != std::u16string::npos)
        flags |= UiModifierFlagsAlt;
    return flags;
}

s32 ClientScriptHookKeyCode(const WChar* name)
{
    if (!name)
        return UiKeyCodeNull;
    const std::u16string_view n(name);
    if (n == u"up")
        return UiKeyCodeUpArrow;
    if (n == u"down")
        return UiKeyCodeDownArrow;
    if (n == u"left")
        return UiKeyCodeLeftArrow;
    if (n == u"right")
        return UiKeyCodeRightArrow;
    return UiKeyCodeNull;
}

u32 ClientScriptHookResponseIndex(const WChar* text)
{
    u64 value = 0;
    for (const WChar* p = text; p && *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + static_cast<u64>(*p - u'0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<u32>(value);
}

bool ClientScriptHookResponseName(const WChar* name, u32* index)
{
    constexpr std::u16string_view prefix = u"response";
    if (!name)
        return false;
    const std::u16string_view n(name);
    if (n.size() <= prefix.size() || n.substr(0, prefix.size()) != prefix || n.size() > prefix.size() + 9)
        return false;
    u32 value = 0;
    for (WChar c : n.substr(prefix.size())) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<u32>(c - u'0');
    }
    *index = value;
    return true;
}
