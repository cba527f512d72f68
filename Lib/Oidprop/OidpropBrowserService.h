// An operator's pages over the oid property database, served as "oidpropBrowser": watch oids,
// load their subtrees, see them as trees and change values, flags and subtrees.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

class PixOidpropManager;

class OidpropBrowserService
{
public:
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    virtual PixAvManSessionFactory* asAvManSessionFactory() = 0;
    virtual void deleteMe() = 0;

protected:
    ~OidpropBrowserService() = default;
};

OidpropBrowserService* NewOidpropBrowserService();

class PoxAvMan;
// A new browser over manager registered with the local service host as "oidpropBrowser" with the
// service host's default access (the root identity only). The caller deletes it after the service
// host is gone.
OidpropBrowserService* RegisterOidpropBrowserService(PoxAvMan* serviceHost, PixOidpropManager* manager);
