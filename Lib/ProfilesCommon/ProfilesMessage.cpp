#include "ProfilesCommon/ProfilesMessage.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"ProfilesCommon");

ProfilesMessage* NewProfilesMessage()
{
    return ZAMTA_NEW(ProfilesMessage)();
}

ProfilesMessage* NewProfilesMessageFromTbufChain(const PoTbufChain* chain)
{
    ProfilesMessage* m = NewProfilesMessage();
    m->unpackTbufChain(chain);
    return m;
}

ProfilesMessage* ProfilesMessage::newProfilesMessage(const PoTbufChain* chain)
{
    return NewProfilesMessageFromTbufChain(chain);
}

void ProfilesMessage::makeZamtaMatchRequest(u64 pilotDoid, u64 matchDoid)
{
    pilotDoid_ = pilotDoid;
    matchDoid_ = matchDoid;
    discriminant_ = ProfilesMessageZamtaMatchRequest;
}

void ProfilesMessage::makeZamtaMatchReply(u64 pilotDoid, u64 matchDoid, u8 resultA, u8 resultB)
{
    pilotDoid_ = pilotDoid;
    matchDoid_ = matchDoid;
    matchResultA_ = resultA;
    matchResultB_ = resultB;
    discriminant_ = ProfilesMessageZamtaMatchReply;
}

void ProfilesMessage::unpackTbufChain(const PoTbufChain* chain)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    WireReader in(bytes.data(), bytes.size());
    const int discriminant = in.readUint8();
    if (discriminant != ProfilesMessageZamtaMatchRequest && discriminant != ProfilesMessageZamtaMatchReply) {
        ZLOG(sLog, 2, u"tag=81372891 ProfilesMessage - decoded unknown discriminant %d\n", discriminant);
        discriminant_ = ProfilesMessageNoType;
        return;
    }
    discriminant_ = discriminant;
    pilotDoid_ = in.readUint64();
    matchDoid_ = in.readUint64();
    if (discriminant == ProfilesMessageZamtaMatchReply) {
        matchResultA_ = in.readUint8();
        matchResultB_ = in.readUint8();
    }
}

PoTbuf* ProfilesMessage::buildTbuf() const
{
    const size_t length = discriminant_ == ProfilesMessageZamtaMatchRequest ? 17
                          : discriminant_ == ProfilesMessageZamtaMatchReply ? 19
                                                                            : 1;
    u8* out;
    PoTbuf* tbuf = NewWireTbuf(length, &out, __FILE__, __LINE__);
    *out++ = static_cast<u8>(discriminant_);
    if (length > 1) {
        WriteBigEndianUint64(out, pilotDoid_);
        WriteBigEndianUint64(out, matchDoid_);
    }
    if (length > 17) {
        *out++ = matchResultA_;
        *out++ = matchResultB_;
    }
    return tbuf;
}

static WChar Lower(WChar c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c - u'A' + u'a') : c;
}

static bool EqualsIgnoringCase(const WChar* a, const WChar* b)
{
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    return *a == *b;
}

bool IsLegalImageUrl(const WChar* url)
{
    if (!url)
        return false;
    const WChar* scheme = u"http://";
    for (int i = 0; scheme[i]; ++i)
        if (url[i] != scheme[i]) {
            ZLOG(sLog, 3, u"IsLegalImageUrl( '%s' ) does not start with http://", url);
            return false;
        }
    const WChar* lastDot = nullptr;
    for (const WChar* p = url; *p; ++p) {
        if (*p == u'?') {
            ZLOG(sLog, 3, u"IsLegalImageUrl( '%s' ) has ? symbol, might be script", url);
            return false;
        }
        if (*p == u'.')
            lastDot = p;
    }
    if (!lastDot) {
        ZLOG(sLog, 3, u"IsLegalImageUrl( '%s' ) has no extension", url);
        return false;
    }
    for (const WChar* extension : {u".jpg", u".jpeg", u".gif", u".png"})
        if (EqualsIgnoringCase(lastDot, extension))
            return true;
    ZLOG(sLog, 3, u"IsLegalImageUrl( '%s' ) has unsupported file extension for image", url);
    return false;
}
