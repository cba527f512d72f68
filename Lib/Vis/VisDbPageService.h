// The page service "visDb" of the local service host: the vis database's admin pages (the index,
// "getAvPositions", "showThobs" and "details?doid=N"), answered as HTML text.
#pragma once

#include "AvMan/PixAvManSession.h"

class PoxVisDb;

class PoxVisDbPageService : public PixAvManSessionFactory
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoxVisDbPageService() = default;
};

// The service reads db, which outlives it.
PoxVisDbPageService* NewVisDbPageService(PoxVisDb* db);
