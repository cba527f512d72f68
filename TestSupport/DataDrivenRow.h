// Loads one data-driven text row (its hash and format) as the static-data service would, so that a
// registered text reads the given format; and finds a text registered by its description.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "FakeXmlSource.h"

#include <string>

// keyOrder names the arguments in the format's order ("key=a&key=b"), or is null.
inline void LoadDataDrivenRow(u32 hash, const char16_t* format, const char16_t* keyOrder = nullptr)
{
    std::u16string id;
    for (char c : std::to_string(hash))
        id.push_back(static_cast<char16_t>(c));
    FakeXmlSource source;
    source.document = u"<Rows><Row><DDSHASH>" + id + u"</DDSHASH><FORMAT_STRING>" + format + u"</FORMAT_STRING>";
    if (keyOrder != nullptr)
        source.document += std::u16string(u"<KEY_ORDER_QUERY>") + keyOrder + u"</KEY_ORDER_QUERY>";
    source.document += u"</Row></Rows>";
    PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
    service->setXmlSource(&source);
    service->loadStaticData();
    service->deleteMe();
}

// The text registered under description, or null when nothing registered it.
inline _dataDrivenSprintfHandle* RegisteredDataDrivenText(const char16_t* description)
{
    _dataDrivenSprintfHandle* found = nullptr;
    DataDrivenSprintfTable().forEach([&](_dataDrivenSprintfHandle& e) {
        if (found == nullptr && e.shortDescription == StringId(description))
            found = &e;
    });
    return found;
}
