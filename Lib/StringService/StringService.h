// The string table's debugging pages on the local service host ("strings"): look a text up
// without interning it, the pools' usage, every interned string, and how the strings spread over
// the table's buckets.
#pragma once

#include "AvMan/PixAvManSession.h"

class PixUnicodeStringTable;

class StringServiceFactory final : public PixAvManSessionFactory
{
public:
    // The program registers the factory itself.
    void registerWithHost(PixAvManServiceHost*) override {}
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"String table debugging service"; }
    void setStringTable(PixUnicodeStringTable* table) { table_ = table; }
    PixUnicodeStringTable* stringTable() const { return table_; }

private:
    PixUnicodeStringTable* table_ = nullptr;
};
