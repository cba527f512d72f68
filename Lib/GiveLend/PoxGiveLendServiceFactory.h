// The service "GiveLend" of service hosts: moves one pob, world object (given, lent or given as
// a copy of a document) or amount of Zamtabucks from one avatar to another, pays tips and empties
// tip jars. Each step is a request to another named service; one session per request.
//
//     PoxGiveLendServiceFactory* f = NewGiveLendServiceFactory();
//     f->setAvManClientFactory(clients); ... f->setOidpropManager(oidprops);
//     f->sessionFactory()->registerWithHost(host);
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiHistory;
class PiTimeClock;
class PixAvManSessionFactory;
class PixDataWarehouseFactSender;
class PixOidpropManager;
class PixScheduler;
class PixTaskRequest;
class PoxAvManClientFactory;

// Told when the privileges of a doid asked of the assistant are loaded, or could not be.
class PixGiveLendPrivilegeUser
{
public:
    virtual void onPrivilegesLoaded(u64 doid) = 0;
    virtual void onPrivilegesFailed(u64 doid, const WChar* text) = 0;

protected:
    ~PixGiveLendPrivilegeUser() = default;
};

// The part of the avatar privilege assistant the service uses.
class PixGiveLendPrivilegeAssistant
{
public:
    virtual void loadPrivileges(u64 doid, PixGiveLendPrivilegeUser* user) = 0;
    // Stops telling the user (a session that ends).
    virtual void forgetUser(PixGiveLendPrivilegeUser* user) = 0;
    // The 64 privilege bits of a loaded doid (bit n = privilege n); false when not loaded.
    virtual bool privileges(u64 doid, u64* bits) = 0;

protected:
    ~PixGiveLendPrivilegeAssistant() = default;
};

// Hands out new commerce transaction ids.
class PixTransactionIdSource
{
public:
    // Fills *id before completing.
    virtual PixTaskRequest* newTransactionIdRequest(u64* id) = 0;

protected:
    ~PixTransactionIdSource() = default;
};

// Stores history records.
class PixHistorySender
{
public:
    // The request takes its own copy of what it needs from the record.
    virtual PixTaskRequest* newSendHistoryRequest(PiHistory* history) = 0;

protected:
    ~PixHistorySender() = default;
};

// Error codes of the failure answers.
constexpr u32 GiveLendErrorNoCommercePrivilege = 3100003;
constexpr u32 GiveLendErrorBasicRecipient = 3100004;
constexpr u32 GiveLendErrorDeclined = 3100005;
constexpr u32 GiveLendErrorUnreachable = 3100006;
constexpr u32 GiveLendErrorNotLoggedIn = 3100007;
constexpr u32 GiveLendErrorNotEnoughZamtabucks = 3100008;

class PoxGiveLendServiceFactory
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setDataWarehouseFactSender(PixDataWarehouseFactSender* sender) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setHistorySender(PixHistorySender* sender) = 0;
    // Only its presence matters: copies of documents are given only with one.
    virtual void setDocumentManager(const void* manager) = 0;
    virtual void setPrivilegeAssistant(PixGiveLendPrivilegeAssistant* assistant) = 0;
    // Runs the command handlers, the ask of the recipient and the history as fiber tasks; without
    // one the session waits for those requests itself.
    virtual void setScheduler(PixScheduler* scheduler) = 0;
    virtual void setTransactionIdSource(PixTransactionIdSource* source) = 0;
    virtual void setOidpropManager(PixOidpropManager* oidprops) = 0;
    virtual PixAvManSessionFactory* sessionFactory() = 0;
    virtual PixOidpropManager* oidpropManager() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxGiveLendServiceFactory() = default;
};

PoxGiveLendServiceFactory* NewGiveLendServiceFactory();
