// A request for the interface of a doid's object, filed on the host's record of that doid. Once
// started it is answered whenever the object is operating or comes up, and with null when the
// object ends; the caller frees it with cancelRequest. It lives in the system domain and calls its
// requester inside the requester's domain: once that domain has ended the requester is told
// nothing more, and once the caller's domain has ended (no one is left to cancel) it is freed.
#pragma once

#include "Fid/Fid.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class HostManDira;
class PiDira;
class PixDoidDiraMapRequester;

class ZAMTA_NETCLIENT_API HostDiraMapRequest final : public PixRequest, private PixFidTerminationNotify
{
public:
    // Filed on dira at once; made in the system domain for a caller running in callerFid.
    HostDiraMapRequest(HostManDira* dira, const StringId& name, int index, PixDoidDiraMapRequester* requester,
                       unsigned callerFid);
    HostDiraMapRequest(const HostDiraMapRequest&) = delete;
    HostDiraMapRequest& operator=(const HostDiraMapRequest&) = delete;

    // Answers at once when the record's object is operating.
    void startRequest() override;
    // Takes the request off its record and frees it (after the answer it is giving, if any).
    void cancelRequest() override;

    // Gives the requester the named interface of object (null object: null). Nothing while the
    // request is not started or is answering already.
    void answer(PiDira* object);
    // The record goes: the request stays with its owner, unanswered.
    void detach() { dira_ = nullptr; }
    u32 delivered() const { return delivered_; }
    bool inProgress() const { return inProgress_; }

private:
    ~HostDiraMapRequest();

    void fidTerminated(unsigned fidId, void* handle) override;
    // Off its record and freed (after the answer it is giving, if any).
    void drop();

    HostManDira* dira_;
    StringId name_;
    int index_;
    PixDoidDiraMapRequester* requester_;
    // Watches of the requester's domain and of the caller's, when that is another one.
    void* requesterWatch_ = nullptr;
    void* callerWatch_ = nullptr;
    bool heldByRequesterDomain_ = false;
    u32 delivered_ = 0;
    bool started_ = false;
    bool inProgress_ = false;
    bool cancelled_ = false;
};
