// The cache-revision service of service hosts ("cacherevisionservice"): the table `cacherevision`
// of changed paths with rising serials. "getcacheupdates?serial=N" answers the paths changed after
// N and the highest serial; "getcachemaxserial" the highest serial; "incrementcacheserial?path=P"
// (the system doid only) adds a row. Every statement takes its values as parameters.
//
//     PoxCacheRevisionService* service = NewCacheRevisionService();
//     service->setStmtSource(source);
//     host->setAvManSessionFactory(u"cacherevisionservice", service);
#pragma once

#include "AvManClient/PoxAvMan.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

class PixTsqlStmtSource;

class PoxCacheRevisionService : public PixAvManRequestHandler
{
public:
    virtual void setStmtSource(PixTsqlStmtSource* source) = 0;
    // The platform clock in whole seconds, the serial of a new row (the system clock by default).
    virtual void setClock(std::function<s64()> clock) = 0;
    // Requests still running.
    virtual int numSessions() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxCacheRevisionService() = default;
};

PoxCacheRevisionService* NewCacheRevisionService();
