// Loads rows of data-driven system messages from XML text through the static-data service.
#pragma once

#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include "FakeXmlSource.h"

#include <string>

inline void LoadSysMesgRows(const std::u16string& rows)
{
    FakeXmlSource source;
    source.document = u"<Rows>" + rows + u"</Rows>";
    PixStaticDataServiceFactory* service = NewSysMesgMessageServiceFactory();
    service->setXmlSource(&source);
    service->loadStaticData();
    service->deleteMe();
}
