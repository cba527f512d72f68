// The document service's entry: one definition per definition script, all run in one shared
// script engine; document records wired to the shared services; helper requests that run whole
// document operations.
#pragma once

#include "Zamta/RunMode.h"
#include "Zamta/ZamtaBase.h"

class PixDocData;
class PixDocDef;

class ZAMTA_NETCLIENT_API PixZamtaDocManager
{
public:
    // The definition of the script, made on first use (not started).
    virtual PixDocDef* docDef(const WChar* scriptName) = 0;

protected:
    ~PixZamtaDocManager() = default;
};
