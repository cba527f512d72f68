// Loads one data-driven text row (its hash and format) as the static-data service would, so that a
// registered text reads the given format.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "FakeXmlSource.h"

#include <string>

inline void LoadDataDrivenRow(u32 hash, const char16_t* format)
{
    std::u16string id;
    for (char c : std::to_string(hash))
        id.push_back(static_cast<char16_t>(c));
    FakeXmlSource source;
    source.document = u"<Rows><Row><DDSHASH>" + id + u"</DDSHASH><FORMAT_STRING>" + format + u"</FORMAT_STRING></Row></Rows>";
    PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
    service->setXmlSource(&source);
    service->loadStaticData();
    service->deleteMe();
}
