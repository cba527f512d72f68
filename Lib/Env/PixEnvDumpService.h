// Diagnostic tables of an environment's contents, and its query statistics.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Receives one table: a header, then its rows. Cells are texts, valid during the call.
class PixEnvDumpWriter
{
public:
    virtual void header(const WChar* const* cells, int count) = 0;
    virtual void row(const WChar* const* cells, int count) = 0;

protected:
    ~PixEnvDumpWriter() = default;
};

class PixEnvDumpService
{
public:
    // Name and value of every Integer, Double or String variable.
    virtual void dumpIntegers(PixEnvDumpWriter* writer) = 0;
    virtual void dumpDoubles(PixEnvDumpWriter* writer) = 0;
    virtual void dumpStrings(PixEnvDumpWriter* writer) = 0;
    // Name and pointer of every other variable (unassigned ones show 0).
    virtual void dumpVariables(PixEnvDumpWriter* writer) = 0;
    // Name, kind and number of watchers of every watched variable.
    virtual void dumpWatchers(PixEnvDumpWriter* writer) = 0;
    // While query tracking is on: the integer, double and pointer queries of every name that was
    // never asked for as a pointer.
    virtual void dumpQueries(PixEnvDumpWriter* writer) = 0;
    virtual bool queryTracking() = 0;
    // On starts counting the integer, double and pointer queries per name; off drops the counts.
    virtual void setQueryTracking(bool on) = 0;

protected:
    ~PixEnvDumpService() = default;
};
