// Game code's access to the servers' game statistics table: each request is one call of the
// "gstats" service on the table "Gstats"; it reports its end once to its requester and then
// deletes itself.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoxAvManClientFactory;

enum GstatsKind : int
{
    GstatsInsert = 0,
    GstatsUpdate = 1,
    GstatsDelete = 2,
    GstatsQuery = 3,
};

// One returned row.
struct GstatsQueryResult
{
    u64 avatarDoid;
    WChar avatarName[128];
    u64 gameDoid;
    double time;
    WChar attributeName[128];
    double attributeValue;
};

class PixGstatsRequester
{
public:
    virtual u64 gstatsHomeDoid() = 0;
    virtual void onGstatsError(int kind, const WChar* text) = 0;
    virtual void onGstatsInsertComplete() = 0;
    virtual void onGstatsUpdateComplete() = 0;
    virtual void onGstatsDeleteComplete() = 0;
    // results are valid only during the call.
    virtual void onGstatsQueryComplete(u32 count, const GstatsQueryResult* results) = 0;

protected:
    ~PixGstatsRequester() = default;
};

class PixGstatsRequest
{
public:
    virtual void startRequest() = 0;
    // Deletes a request that was not started.
    virtual void deleteMe() = 0;

protected:
    ~PixGstatsRequest() = default;
};

// Criteria that select rows.
class PixGstatsCriteria
{
public:
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setGameDoid(u64 doid) = 0;
    virtual void setTime(double time) = 0;
    virtual void setTimeMin(double time) = 0;
    virtual void setTimeMax(double time) = 0;
    virtual void setAttributeName(const WChar* name) = 0;
    virtual void setAttributeValue(double value) = 0;
    virtual void setAttributeValueMin(double value) = 0;
    virtual void setAttributeValueMax(double value) = 0;

protected:
    ~PixGstatsCriteria() = default;
};

class PixGstatsInsertRequest
{
public:
    virtual PixGstatsRequest* request() = 0;
    virtual void setRequester(PixGstatsRequester* requester) = 0;
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setAvatarName(const WChar* name) = 0;
    virtual void setGameDoid(u64 doid) = 0;
    virtual void setTime(double time) = 0;
    // Pairs beyond ten are ignored.
    virtual void addAttributeValue(const WChar* name, double value) = 0;

protected:
    ~PixGstatsInsertRequest() = default;
};

class PixGstatsDeleteRequest : public PixGstatsCriteria
{
public:
    virtual PixGstatsRequest* request() = 0;
    virtual void setRequester(PixGstatsRequester* requester) = 0;

protected:
    ~PixGstatsDeleteRequest() = default;
};

class PixGstatsQueryRequest : public PixGstatsCriteria
{
public:
    virtual PixGstatsRequest* request() = 0;
    virtual void setRequester(PixGstatsRequester* requester) = 0;
    // column: 0 avatar doid, 1 avatar name, 2 game doid, 3 time, 4 attribute name, 5 value.
    virtual void setOrder(u32 maximumRows, u32 column, bool ascending) = 0;

protected:
    ~PixGstatsQueryRequest() = default;
};

class PixGstatsUpdateRequest : public PixGstatsCriteria
{
public:
    virtual PixGstatsRequest* request() = 0;
    virtual void setRequester(PixGstatsRequester* requester) = 0;
    virtual void setAttributeValueModification(double value) = 0;

protected:
    ~PixGstatsUpdateRequest() = default;
};

class PoxGstatsManager
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Set: requests go as the cluster (doid 1) to the requester's home; else as the pilot.
    virtual void setHostAuthFlag(u8 flag) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void deleteMe() = 0;
    // 3 makes a ready manager operating; any other mode makes it ready (1) and forgets the
    // factory and the environment.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual PixGstatsInsertRequest* newInsertRequest() = 0;
    virtual PixGstatsDeleteRequest* newDeleteRequest() = 0;
    virtual PixGstatsUpdateRequest* newUpdateRequest() = 0;
    virtual PixGstatsQueryRequest* newQueryRequest() = 0;

protected:
    ~PoxGstatsManager() = default;
};

PoxGstatsManager* NewGstatsManager();
