// Live-pob factories: one per pob type, registered at program start by static nodes that form a
// list, each new node at the head. A node makes its factory on first need and keeps it.
//
//     static PobFactoryRegistration sDeed(&NewDeedLivePobFactory);
//     PixLivePobFactory* f = GetOrMakePobFactory(PobTypeDeed);   // null when none serves it
#pragma once

#include "PobMessage/Pob.h"
#include "ZamtaBase/ZamtaBase.h"

class PixLivePob;

class PixLivePobFactory
{
public:
    virtual u64 pobType() = 0;
    virtual PixLivePob* newLivePob() = 0;
    virtual LivePobLifeCycleType lifeCycleType() = 0;

protected:
    ~PixLivePobFactory() = default;
};

class ZAMTA_NETCLIENT_API PobFactoryRegistration
{
public:
    using Maker = PixLivePobFactory* (*)();

    // Links the node at the head of the list.
    explicit PobFactoryRegistration(Maker maker);
    // Unlinks the node (registrations of tests end with their scope).
    ~PobFactoryRegistration();
    PobFactoryRegistration(const PobFactoryRegistration&) = delete;
    PobFactoryRegistration& operator=(const PobFactoryRegistration&) = delete;

    // The factory, made by the maker on first call.
    PixLivePobFactory* factory();
    // The factory's type, read once when it is made.
    u64 pobType();
    PobFactoryRegistration* next() const { return next_; }

    static PobFactoryRegistration* head();

private:
    Maker maker_;
    PixLivePobFactory* factory_ = nullptr;
    u64 type_ = PobTypeNull;
    PobFactoryRegistration* next_ = nullptr;
};

// The first factory from the head of the list that serves the type, or null.
ZAMTA_NETCLIENT_API PixLivePobFactory* GetOrMakePobFactory(u64 type);
