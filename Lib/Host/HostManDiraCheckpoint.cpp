// Sob checkpoints: the object's editable properties (as XML) and its position, sent to the object
// repository, which keeps them for the object's next start.
#include "Host/HostManDira.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Sec/PiSectorMap.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "Zamta/InterfaceStringId.h"

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// Formats three numbers into one value and sets it under the key. The text is held to 128
// characters, and the callers' format gives five decimals: 1.5, 0 and -20.25 become
// (1.50000,0.00000,-20.25000).
void SetText(PoxHttpQuery* query, const WChar* key, const WChar* format, double x, double y, double z)
{
    WChar text[128];
    SnprintfU(text, 128, format, x, y, z);
    query->setValue(key, text, true);
}

}  // namespace

// The plain checkpoint, neither abandon nor aggressive. It drops out quietly for a record that is
// not a sob or not operating, where sendSobCheckpoint would log an error for the latter.
void HostManDira::checkpointSob()
{
    FidSystemScope system;
    if (kind_ != DiraTypeSob || !isOperating())
        return;
    if (visClass() == 0) {
        ZLOG(sLog, 5, u"checkpointSob (%llu), ignored since visClass=0 RED SPIDER\n", ULL(doid_));
        return;
    }
    sendSobCheckpoint(false, false);
}

// Returns true only once the request has been started; each false means nothing was sent. The
// aggressive flag does not change the request itself: it goes to the log and to the watch kept on
// an abandon checkpoint.
bool HostManDira::sendSobCheckpoint(bool abandon, bool aggressive)
{
    if (!isOperating()) {
        ZLOG(sLog, 3, u"%s-%llu sendSobCheckpoint: error, state_ is %s, not Operating, skipping. BTW, this should never "
                      u"happen\n",
             host_->hostName(), ULL(doid_), DiraStateName(state_));
        return false;
    }
    // Three silent refusals: an object marked as not persistent, a host without a request factory,
    // and a second abandon checkpoint while one for this doid is still in flight.
    PoxAvManClientFactory* factory = host_->requestFactory();
    if (noPersistence_ || factory == nullptr || (abandon && host_->abandonCheckpointInFlight(doid_)))
        return false;
    if (visClass() == 0) {
        for (const WChar* tag : {u"", u"tag=44445555 "})
            ZLOG(sLog, 4,
                 u"%ssendSobCheckpoint( abandon:%d, agressive: %d, doid: %llu) ignored since visClass=0  RED SPIDER\n",
                 tag, abandon ? 1 : 0, aggressive ? 1 : 0, ULL(doid_));
        return false;
    }
    if (abandon) {
        ZLOG(sLog, 4, u"%s-%lld: starting sob checkpoint (abandon=%d)\n", host_->hostName(), LL(doid_), 1);
        if (PixSysStatValues* stats = GetSysStatValues())
            stats->addToLastValue("SobAbandon", 1);
    }
    // The edprops, read inside the object's domain.
    PoTbufChain* xml = nullptr;
    // The object may be gone after this call, so everything needed from it is left in xml, which
    // stays null when the object has no editable interface or yields no document.
    const bool alive = callObject([&](PiDira* o) {
        auto* editable = static_cast<PixEditableObject*>(
            o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (editable == nullptr)
            return;
        if (PoXmlDocument* document = ExtractAttributesFromEditableObjectAsXmlDocument(editable, false, false)) {
            xml = document->tbufChain(true, false);
            document->release();
        }
    });
    // Only a warning. Whether to go on is decided by xml alone, so properties taken before the
    // object died are still sent.
    if (!alive || object_ == nullptr)
        ZLOG(sLog, 3, u"%s-%llu: extractEdprops: dira died while extracting edprops\n", host_->hostName(), ULL(doid_));
    if (xml == nullptr) {
        ZLOG(sLog, 3, u"%s-%lld: sendSobCheckpoint (abandon=%d): skipping, since unable to extract edprops from object\n",
             host_->hostName(), LL(doid_), abandon ? 1 : 0);
        return false;
    }
    DiraPosition where;
    const bool placed = determinePosition(&where) == 0;
    // The host of the sector at the position, for the object's layer.
    u32 sectorHost = 0;
    PiSectorMap* map = host_->sectorMap();
    PiSector* mine = map != nullptr ? map->sectorForHost(host_->sectorHost()) : nullptr;
    PiSector* there = placed && mine != nullptr ? mine->sectorForPos(where.position) : nullptr;
    // An object placed by its own position needs the host that serves its layer in that sector.
    // One that rides on a delegate, or has no known position, is sent with this host's own sector
    // host instead.
    if (placed && where.delegate == 0) {
        sectorHost = there != nullptr ? there->hostAt(static_cast<int>(where.layer)) : 0;
        // Zero stands for no host found, whether the sector or the layer's host is missing. The
        // xml chain has not been passed on yet, so it must be deleted here.
        if (sectorHost == 0) {
            ZLOG(sLog, 3,
                 u"HostManDira::sendSobCheckpoint unable to get doid %llu 's host for layer %d of sector %d - not "
                 u"sending checkpoint\n",
                 ULL(doid_), static_cast<int>(where.layer), there != nullptr ? static_cast<int>(there->sectorId()) : 0);
            xml->deleteMe(TBUF_HERE);
            return false;
        }
    } else {
        sectorHost = host_->sectorHost();
    }

    PixAvManClient* client = factory->newAvManClient(TBUF_HERE);
    client->setAvManDoid(doid_);
    client->setService(u"dobRepository");
    client->setCommand(u"sobCheckpoint");
    PoTbufChain* body = ConvertUcs2ToUtf8(xml);
    std::vector<u8> bodyBytes;
    // The body is copied before setTbufChain passes it to the client, because the abandon watch
    // below needs the bytes as well.
    if (abandon && body != nullptr)
        HostChainBytes(body, &bodyBytes, body->chainLength());
    client->setTbufChain(body);
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"doid", doid_, true);
    q->setValue(u"hostaddr", HostAddrString(host_->ownHostAddress(), true), true);
    q->setValue(u"clide", HostClideText(clide_), true);
    q->setDoubleNumericValue(u"sobtime", switchTime_, true);
    WChar data[32];
    // Upload version and pending flag as one value: version 3 with an upload pending gives 3,1,
    // and an unknown static record gives 0,0.
    SnprintfU(data, 32, u"%d,%d", static_cast<int>(staticKnown_ ? static_.dStatic.uuVersion : 0),
              static_cast<int>(staticKnown_ ? static_.dStatic.uuPending : 0));
    q->setValue(u"hostmandata", data, true);
    if (placed) {
        q->setValue(u"zoneName", u"zamta", true);
        SetText(q, u"zonePos", u"(%.5lf,%.5lf,%.5lf)", where.position.x(), where.position.y(), where.position.z());
    }
    q->setNumericValue(u"host", sectorHost, true);
    // Either the delegate or the object's own position is sent, not both. The zonePos above goes
    // out in both cases as long as the position is known.
    if (where.delegate != 0)
        q->setNumericValue(u"posdelegate", where.delegate, true);
    else if (placed)
        SetText(q, u"pos", u"(%.5lf,%.5lf,%.5lf)", where.position.x(), where.position.y(), where.position.z());
    q->setNumericValue(u"nosobadd", 1, true);
    q->setNumericValue(u"abandon", abandon ? 1 : 0, true);
    // Set when the checkpoint is sent, without waiting for the reply. The binary dob state carries
    // this flag to the next host.
    checkpointCurrent_ = true;
    // The watch is set up before the request starts, so that no reply can come in ahead of it.
    if (abandon)
        host_->watchAbandonCheckpoint(client, doid_, aggressive, std::move(bodyBytes));
    client->avManClientRequest()->startRequest();
    return true;
}
