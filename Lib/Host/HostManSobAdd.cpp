// Sob add: a new source of truth made on this host from its clide, its position (or carrier) and
// its editable properties as an XML document.
#include "Host/HostMan.h"

#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "Editor/PixEditableObject.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "Sec/PiSectorMap.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Zamta/InterfaceStringId.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// One unsigned number in decimal, octal (leading 0) or hexadecimal (leading 0x); false when text
// is not that whole.
bool ReadUnsigned(const std::string& text, unsigned long long* out)
{
    // strtoull would skip a leading space and accept a sign, turning "-1" into a huge value, so
    // these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    // strtoull reports overflow through errno but does not reset it, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    char* end = nullptr;
    *out = std::strtoull(text.c_str(), &end, 0);
    // The end test refuses trailing text such as "12x". With base 0, "010" reads as 8 and "0x10"
    // as 16.
    return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

// The outputs get their defaults before any test, so a caller may ignore the result, as sobAdd
// does. "3,1" gives 3 and 1, while "3" alone fails and leaves 1 and 0.
bool HostParseUuVersionText(const WChar* text, u32* version, u32* pending)
{
    *version = 1;
    *pending = 0;
    if (text == nullptr)
        return false;
    std::string narrow;
    for (const WChar* p = text; *p != 0; ++p) {
        if (*p > 127 || narrow.size() > 64)
            return false;
        narrow += static_cast<char>(*p);
    }
    const size_t comma = narrow.find(',');
    unsigned long long first = 0, second = 0;
    // A pending value above 32 bits fails the whole text. A version outside 1 to 255 is replaced
    // by 1 instead, so "300,1" succeeds with 1 and 1.
    if (comma == std::string::npos || !ReadUnsigned(narrow.substr(0, comma), &first) ||
        !ReadUnsigned(narrow.substr(comma + 1), &second) || second > 0xFFFFFFFFull)
        return false;
    *version = first == 0 || first > 255 ? 1 : static_cast<u32>(first);
    *pending = static_cast<u32>(second);
    return true;
}

// Returns 0 when the Sob operates or has been set up, with its switch time in startTime if that is
// given, and 1 on failure. Adding one that already operates counts as success, so a repeated
// request does no harm to the running object.
int HostMan::sobAdd(u64 doid, const StringId& clide, u64 carrier, double x, double y, double z, PoTbufChain* edprops,
                    const WChar* versionText, bool transient, double* startTime)
{
    const Triple position(x, y, z);
    if (carrier != 0)
        ZLOG(sLog, 4, u"%s: sobAdd( %llu, \"%s\", posDelegate %llu, edprops 0x%x )\n", hostName(), ULL(doid),
             HostClideText(clide), ULL(carrier), static_cast<u32>(reinterpret_cast<uintptr_t>(edprops)));
    else
        ZLOG(sLog, 4, u"%s: sobAdd( %llu, \"%s\", pos( %.5lf, %.5lf, %.5lf), edprops 0x%x )\n", hostName(), ULL(doid),
             HostClideText(clide), x, y, z, static_cast<u32>(reinterpret_cast<uintptr_t>(edprops)));
    // 2. A placed object must be in this host's sector.
    if (carrier == 0 && sectorMap_ != nullptr) {
        // A host that does not know its own sector cannot place anything, so mine stays null and
        // the add is refused. Carried objects are not tested, as their position comes from the
        // carrier.
        PiSector* mine = sectorHostKnown_ ? sectorMap_->sectorForHost(sectorHost_) : nullptr;
        PiSector* there = mine != nullptr ? mine->sectorForPos(position) : nullptr;
        if (mine == nullptr || there != mine) {
            ZLOG(sLog, 3, u"%s::sobAdd( %llu ), not adding sob since it doesn't appear that it is in my sector\n",
                 hostName(), ULL(doid));
            // The document has not taken the chain in yet, so this exit has to dispose of it.
            if (edprops != nullptr)
                edprops->deleteMe(TBUF_HERE);
            return 1;
        }
    }
    // 3. The edprops document.
    PoXmlDocument* document = NewXmlDocument(TBUF_HERE);
    if (edprops == nullptr || !document->readFromTbufChain(edprops) || document->rootElement() == nullptr) {
        ZLOG(sLog, 2, u"tag=c37529e5 %s::sobAdd( %llu ), error, unparsable edprops were passed in\n", hostName(),
             ULL(doid));
        document->release();
        return 1;
    }
    // 4, 5.
    if (PixSysStatValues* stats = GetSysStatValues())
        stats->addToLastValue("SobAdd", 1);
    // Created only after the sector and document tests, so an add refused by them leaves no new
    // dira behind.
    HostManDira* dira = findOrCreateDira(doid);
    dira->transient_ = transient;
    if (dira->kind() == DiraTypeSob && dira->isOperating()) {
        ZLOG(sLog, 4, u"%s::sobAdd( %llu ), ignoring, since already an operatingOrMigratingOut Sob\n", hostName(),
             ULL(doid));
        document->release();
        if (startTime != nullptr)
            *startTime = dira->switchTime_;
        return 0;
    }
    // 6, 7.
    const bool existed = dira->object() != nullptr;
    // A clone of the same doid may exist here; it gives up its present state before it is set up
    // as a Sob.
    if (dira->state() != DiraStateLimbo)
        dira->goLimbo();
    leaveAbandonRetry(doid);
    u32 version = 1, pending = 0;
    HostParseUuVersionText(versionText, &version, &pending);
    // 8.
    dira->persistent_ = !transient;
    // Pending is reduced to a flag, so 7 is stored as 1. The object may fail to come up, which is
    // why object() is tested next.
    dira->setupDira(DiraTypeSob, MarshalDasp(ownStaticDasp(clide, version, pending != 0 ? 1 : 0)));
    const WChar* error = nullptr;
    if (dira->object() != nullptr) {
        // 9. The position, then the edprops, inside the object's domain.
        u32 applied = 0;
        // Starts true so that no layer error is logged when the object could not be called or no
        // property was applied.
        bool positionSet = true;
        const bool alive = dira->callObject([&](PiDira* o) {
            auto* editable = static_cast<PixEditableObject*>(
                o->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
            // Returning here leaves applied at 0, so an object that cannot be edited ends as a
            // failed add.
            if (editable == nullptr)
                return;
            EdpropPosOrDel where{};
            if (carrier != 0) {
                where.posMode = 3;
                where.posDelegate = carrier;
            } else {
                where.posMode = 0;
                where.position = position;
            }
            // The document may override the position or carrier passed in. The layer is set after
            // it, so this host's layer wins; a negative, unknown layer becomes 0.
            ExtractPosOrDelFromEdprops(document->rootElement(), &where);
            where.layer = static_cast<u8>(layer_ < 0 ? 0 : layer_);
            EditorSetEditablePosition(editable, where);
            u32 seen = 0;
            ApplyAttributesFromXmlDocumenToEditableObject(document->rootElement(), editable, false, &seen, &applied,
                                                          false);
            if (applied != 0) {
                // The properties are moved from the buffer to the members first and the position
                // is set again afterwards, so that where has the last word over anything they
                // changed.
                RecursiveUpdateCustomTransferEdprops(editable, EdpropUpdateDirectionBufferToMember);
                positionSet = EditorSetEditablePosition(editable, where);
            }
        });
        // The callback reads the document, so it is released only now. The null tells the failure
        // path below that nothing is left to release.
        document->release();
        document = nullptr;
        if (!positionSet)
            ZLOG(sLog, 2, u"HostMan::sobAdd(): ApplyEdpropToObject( doid %llu ) to set layer failed.\n", ULL(doid));
        // Death is tested before the property count because a dead object can also leave applied
        // at 0, and the log should give the real cause.
        if (!alive || dira->object() == nullptr)
            error = u"dira died somewhere inside the edprop handling";
        else if (applied == 0)
            error = u"error, no WAVPs found in edprops, aborting";
        // 10.
        if (error == nullptr) {
            dira->added_ = true;
            if (dira->staticKnown() && dira->staticRecord().uuPending != 0)
                dira->startUploadVersionTimer(0);
            else
                dira->cancelUploadVersionTimer();
            // The object may still be waiting at this point. The database write below happens only
            // if it is operating by then, while the dasps are distributed either way.
            if (dira->state() == DiraStateWaitingToBeReadyToGo && dira->readyToGo())
                dira->goOperating();
            if (dira->isOperating())
                dira->maybeWriteToDobStateDatabase(false);
            dira->distributeAll();
            sendLoginKeepaliveAccelerateFact(dira);
            // The steps above run object code that can end the object, so success is reported only
            // if it is still there.
            if (dira->object() != nullptr) {
                if (startTime != nullptr)
                    *startTime = dira->switchTime_;
                return 0;
            }
            error = u"dira died during finalization phase";
        }
    } else {
        // 11.
        if (!existed && carrier != 0)
            ZLOG(sLog, 3,
                 u"Just told avatar %lld not all their possessions could be deployed, because possession %lld died in "
                 u"sobAdd\n",
                 static_cast<long long>(carrier), static_cast<long long>(doid));
        error = u"dira died during setupDira";
    }
    // 12.
    ZLOG(sLog, 3, u"%s::sobAdd( %llu ), diraDiedWhileStarting, %s\n", hostName(), ULL(doid), error);
    if (document != nullptr)
        document->release();
    // Undoes a half-made object. When both flags are already clear it has been abandoned on the
    // way, and this is skipped.
    if (dira->persistent_ || dira->transient_)
        sobAbandon(doid, false);
    return 1;
}
