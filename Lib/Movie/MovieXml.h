// Reading the elements of control, playlist, ratings and channel files.
#pragma once

#include "Movie/MovieText.h"
#include "TxmlSources/PoXmlElement.h"

#include <string>
#include <string_view>

inline bool MovieXmlIs(const PoXmlElement* element, const WChar* tag)
{
    const WChar* t = element->tag();
    return t != nullptr && std::u16string_view(t) == tag;
}

// The element's text, cut to the text limit; empty without one.
inline std::u16string MovieXmlText(const PoXmlElement* element)
{
    const PiXmlValue* value = element->value();
    return MovieBoundedText(value != nullptr ? value->stringValue() : nullptr);
}

inline u64 MovieXmlNumber(const PoXmlElement* element)
{
    const PiXmlValue* value = element->value();
    return value != nullptr ? value->uint64Value() : 0;
}
