// A client's object-property database and OVP client over a memory channel to the loopback
// property server, on the local services' virtual queue, with the server's update service.
//
//     OidpropOverMemoryChannel props({42, 43}, 42);   // homes here, the far end's avatar
//     props.server.fill(42, u"/p_notes", u"a", u"1");
//     user->setOidpropManager(props.manager());
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "LoopbackOidpropServer.h"
#include "MemoryChannelEnd.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "ZamtaCore/RunMode.h"

#include <initializer_list>

// Wires a property database and an OVP client to each other as source and sink, then joins the
// client's channel end to a far end that the loopback server is attached to. The database, the OVP
// client and both ends share the one virtual queue in local, which the constructor settles before
// it returns. The destructor takes the parts down by hand, since they are raw pointers.
struct OidpropOverMemoryChannel
{
    OidpropOverMemoryChannel(std::initializer_list<u64> homes, u64 connectionDoid)
    {
        FidEnableFidsInThread();
        local.homeHere(homes);
        local.avMan.setAvManSessionFactory(u"oidpropUpdate", server.updateService());
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        db = NewOidpropDb();
        db->setName(u"db");
        db->setEventQueue(local.vq.queue());
        db->setAvManClientFactory(local.factory);
        db->setFiberTaskFactory(local.fibers);
        db->setHomeDoidInQuery(true);
        ovp = NewOVPClient();
        ovp->setName(u"ovp");
        ovp->setEtpServiceManager(&channels);
        ovp->setSingleChannel(true);
        ovp->setEventQueue(local.vq.queue());
        ovp->setOidpropSink(db->asOidpropSink());
        // Both directions are linked before either object is set operating, so neither starts with
        // its partner unset.
        db->setOidpropSource(ovp->asOidpropSource());
        db->setRunMode(RunModeOperating);
        ovp->setRunMode(RunModeOperating);
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        far = NewMemoryChannelEnd(local, pair->end(1));
        far->setConnectionPointDoid(connectionDoid);
        // The server is attached before the client end is offered, so it is in place when the
        // channel is first used. open() reaches only services registered by then, hence ovp was
        // set operating earlier.
        server.attach(far->castToPixEtpConnection());
        channels.open(client->castToPixEtpConnection());
        local.settle();
    }
    ~OidpropOverMemoryChannel()
    {
        // Must come while far still exists; ReleaseMemoryChannel() deletes it below.
        server.detach(far->castToPixEtpConnection());
        // Both are frozen before either is deleted, because each was given a pointer to the other.
        ovp->setRunMode(RunModeFrozen);
        db->setRunMode(RunModeFrozen);
        ovp->deleteMe();
        db->deleteMe();
        ReleaseMemoryChannel(nullptr, client, far, pair);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
    }
    OidpropOverMemoryChannel(const OidpropOverMemoryChannel&) = delete;
    OidpropOverMemoryChannel& operator=(const OidpropOverMemoryChannel&) = delete;

    PixOidpropManager* manager() { return db->asOidpropManager(); }

    // Members are destroyed after the destructor body, so the queue and factories here outlive the
    // objects deleted there.
    LocalServices local;
    MemoryChannelServices channels;
    LoopbackOidpropServer server;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxOidpropDb* db = nullptr;
    PoxOVPClient* ovp = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* far = nullptr;
};
