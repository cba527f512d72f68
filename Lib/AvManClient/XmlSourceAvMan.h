// An XML source backed by a named service: the key "description@hostaddr" names an element
// written compactly (a(b(1)c(2)), with ' escaping ', ( and )); the element travels in the query
// value "Xml" of a request to a fixed service and command, and the answer's first child becomes
// the caller's element.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "TxmlSources/PixXmlSource.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PoXmlSourceAvMan : public RunModeMixIn, public PixXmlSource
{
public:
    // Copies both texts and keeps the factory.
    virtual void setUp(const WChar* commandName, const WChar* serviceName, PoxAvManClientFactory* factory) = 0;
};

ZAMTA_NETCLIENT_API PoXmlSourceAvMan* NewXmlSourceAvMan();

// Adds the elements of a description under parent; false when it does not parse.
ZAMTA_NETCLIENT_API bool XmlSourceAvManParseDescription(const WChar* text, size_t length, PoXmlElement* parent);
