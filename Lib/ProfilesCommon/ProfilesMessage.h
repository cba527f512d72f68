// Profile match records of the channel (control id ZamtaMatch) and the profile picture check.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
class PoTbufChain;

enum ProfilesMessageDiscriminant : int
{
    ProfilesMessageNoType = 0,
    ProfilesMessageZamtaMatchRequest = 1,
    ProfilesMessageZamtaMatchReply = 2,
};

struct ZAMTA_NETCLIENT_API ProfilesMessage
{
    // A new message decoded from the chain (which stays the caller's).
    static ProfilesMessage* newProfilesMessage(const PoTbufChain* chain);

    void makeZamtaMatchRequest(u64 pilotDoid, u64 matchDoid);
    void makeZamtaMatchReply(u64 pilotDoid, u64 matchDoid, u8 resultA, u8 resultB);
    // Decodes into this message. A payload shorter than its discriminant's fields fills only what
    // it holds (the rest reads 0).
    void unpackTbufChain(const PoTbufChain* chain);
    // One block with exactly the wire form.
    PoTbuf* buildTbuf() const;

    u64 pilotDoid_ = 0;
    int discriminant_ = ProfilesMessageNoType;
    u64 matchDoid_ = 0;
    u8 matchResultA_ = 0;
    u8 matchResultB_ = 0;
};

ZAMTA_NETCLIENT_API ProfilesMessage* NewProfilesMessage();
ZAMTA_NETCLIENT_API ProfilesMessage* NewProfilesMessageFromTbufChain(const PoTbufChain* chain);
// Whether a profile picture address is acceptable: "http://", no "?", and one of the image
// extensions after the last dot. Each refusal is logged.
ZAMTA_NETCLIENT_API bool IsLegalImageUrl(const WChar* url);
