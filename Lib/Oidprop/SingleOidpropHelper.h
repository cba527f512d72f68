// Keeps one oid property, the value of the root node of one subtree of one oid: loads the subtree
// and writes the value and the subtree's flags through update requests. Writes made while the
// subtree loads or while another write runs wait and go out once that is done (a later value
// replaces a waiting one).
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"

class PixEnvironment;
class PixTaskRequestAdapter;

class SingleOidpropHelper
{
public:
    // The environment's oid property manager and auto-causality task request adapter.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    // Wraps each request the helper starts (null: none).
    virtual void setTaskRequestAdapter(PixTaskRequestAdapter* adapter) = 0;
    // Drops what it watched before, then loads the subtree name of oid (made when missing with
    // getOrMake).
    virtual void watch(u64 oid, const StringId& name, bool getOrMake) = 0;
    // 255 does nothing.
    virtual void setFlags(u32 flags) = 0;
    // The null string does nothing. deleteAfter: the helper deletes itself when the next write
    // completes or fails.
    virtual void setValue(const StringId& value, bool deleteAfter) = 0;
    // The root node's value; the null string while nothing is loaded.
    virtual StringId getValue() = 0;
    virtual void deleteMe() = 0;

protected:
    ~SingleOidpropHelper() = default;
};

SingleOidpropHelper* NewSingleOidpropHelper();
