// Reading the texts of service answers.
#pragma once

#include "TxmlSources/PoXmlElement.h"

#include <string>

// The whole text of an element: its value, or its character data pieces joined (entities split
// a text into several pieces). Empty for a null element.
inline std::u16string EditorElementText(const PoXmlElement* element)
{
    if (element == nullptr)
        return {};
    if (const WChar* text = element->stringValue())
        return text;
    std::u16string text;
    for (const PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling())
        if (child->isCdata() && child->stringValue() != nullptr)
            text += child->stringValue();
    return text;
}
