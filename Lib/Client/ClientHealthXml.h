// Small helpers over the elements of client-health replies.
#pragma once

#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <string>

inline bool ClientHealthIs(const PoXmlElement* e, const StringId& tag)
{
    return e->tag() != nullptr && tag.chars() != nullptr && std::u16string(e->tag()) == tag.chars();
}

// The first child with the tag, or null.
inline PoXmlElement* ClientHealthChild(const PoXmlElement* parent, const StringId& tag)
{
    for (PoXmlElement* c = parent->firstChild(); c != nullptr; c = c->nextSibling())
        if (ClientHealthIs(c, tag))
            return c;
    return nullptr;
}

inline PoXmlElement* ClientHealthAddChild(PoXmlElement* parent, const StringId& tag)
{
    PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
    c->setTag(tag);
    parent->appendChild(c);
    return c;
}

template <PrintfArgument... A>
void ClientHealthSetText(PoXmlElement* e, const WChar* format, const A&... args)
{
    WChar text[320];
    SnprintfU(text, sizeof text / sizeof text[0], format, args...);
    e->createValue()->setStringValue(text);
}

// Sets the child's text when the child is there.
template <PrintfArgument... A>
void ClientHealthFill(const PoXmlElement* parent, const StringId& tag, const WChar* format, const A&... args)
{
    if (PoXmlElement* c = ClientHealthChild(parent, tag))
        ClientHealthSetText(c, format, args...);
}
