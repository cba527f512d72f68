// The editor service ("editor"): administrators look at and change the edprops of the objects
// this host holds. Commands: "view" (one edprop), "getedprops" (an object's edprops as XML) and
// "setedprops" (apply an edprops document, after telling the object's scene component when the
// request names one). Each command with an empty query answers its HTML form.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoxAvManClientFactory;

// Most edprop paths one getedprops request exports.
constexpr u32 EditorMaxEdpropPaths = 100;

class PoxEditorAvManSessionFactory : public PixAvManSessionFactory
{
public:
    // Reads the host manager ("hostMan") and "rovivCompass".
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The factory of the scene requests.
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Sets run mode 1 first.
    virtual void deleteMe() = 0;
    // Operating turns state 1 into 3; any other mode clears the references and returns to 1.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PoxEditorAvManSessionFactory() = default;
};

ZAMTA_NETCLIENT_API PoxEditorAvManSessionFactory* NewEditorAvManSessionFactory();
