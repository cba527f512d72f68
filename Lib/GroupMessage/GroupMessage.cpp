#include "GroupMessage/GroupMessage.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/Heap.h"

#include <bit>
#include <cstring>

static LogFacilityHandle sLog(u"GroupMessage");

GroupMessage::GroupMessage() : type(GroupMessageTypeNull), groupId(0), groupName{}
{
    std::memset(&groupSettings, 0, sizeof groupSettings);
    std::memset(&getGroup, 0, sizeof getGroup);
}

static bool HasDoids(GroupMessageType type)
{
    return type == GroupMessageTypeAddMember || type == GroupMessageTypeRemoveMember;
}

GroupMessage::~GroupMessage()
{
    if (HasDoids(type))
        delete[] addOrRemoveMember.doids;
}

GroupMessage* GroupMessage::clone() const
{
    PrintGroupMessageContents(u"Cloning GroupMessageMessage: ", this);
    GroupMessage* copy = ZAMTA_NEW(GroupMessage)(*this);
    if (HasDoids(type)) {
        copy->addOrRemoveMember.doids = nullptr;
        if (addOrRemoveMember.numDoids > 0 && addOrRemoveMember.doids) {
            const size_t n = static_cast<size_t>(addOrRemoveMember.numDoids);
            copy->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, n);
            std::memcpy(copy->addOrRemoveMember.doids, addOrRemoveMember.doids, n * sizeof(u64));
        }
    }
    return copy;
}

// A doid list's wire form, eight big-endian bytes a doid, in one pass each way (a byte swap on
// this little-endian target).
static_assert(std::endian::native == std::endian::little);

static void WriteDoids(u8*& out, const u64* doids, int count)
{
    u8* at = out;  // a local cursor: the bytes written cannot alias it
    for (int i = 0; i < count; ++i) {
        const u64 v = __builtin_bswap64(doids[i]);
        std::memcpy(at, &v, 8);
        at += 8;
    }
    out = at;
}

static void ReadDoids(const u8* in, u64* doids, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        u64 v;
        std::memcpy(&v, in, 8);
        doids[i] = __builtin_bswap64(v);
        in += 8;
    }
}

static size_t NameLength(const GroupMessage* m)
{
    size_t n = 0;
    while (n < GroupNameUnits && m->groupName[n])
        ++n;
    return n;
}

PoTbuf* MakeTbufForGroupMessage(const GroupMessage* m)
{
    const size_t n = NameLength(m);
    const int doids = HasDoids(m->type) && m->addOrRemoveMember.numDoids > 0 ? m->addOrRemoveMember.numDoids : 0;
    size_t length = 10 + n;
    switch (m->type) {
    case GroupMessageTypeGetGroupFromGroupName: length += 16; break;
    case GroupMessageTypeGetGroupFromGroupId: length += 8; break;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember: length += 8 * static_cast<size_t>(doids); break;
    case GroupMessageTypeGroupSettings: length += 14; break;
    default: break;
    }
    u8* out;
    PoTbuf* tbuf = NewWireTbuf(length, &out, __FILE__, __LINE__);
    *out++ = static_cast<u8>(m->type);
    WriteBigEndianUint64(out, m->groupId);
    WriteWireByteText(out, m->groupName, n);
    switch (m->type) {
    case GroupMessageTypeGetGroupFromGroupName:
        WriteBigEndianUint64(out, m->getGroup.requesterDoid);
        WriteBigEndianUint64(out, m->getGroup.groupOwnerDoid);
        break;
    case GroupMessageTypeGetGroupFromGroupId: WriteBigEndianUint64(out, m->getGroup.requesterDoid); break;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember:
        WriteDoids(out, m->addOrRemoveMember.doids, doids);
        break;
    case GroupMessageTypeGroupSettings: {
        const GroupSettings& s = m->groupSettings;
        WriteBigEndianUint64(out, s.ownerDoid);
        for (bool b : {s.allowAnyInspectMembership, s.allowMemberInspectMembership, s.allowAnyAdd, s.allowMemberAdd,
                       s.allowMemberRemoveAny, s.allowMemberRemoveSelf})
            *out++ = b ? 1 : 0;
        break;
    }
    default: break;
    }
    return tbuf;
}

static GroupMessage* Incomplete(GroupMessage* m, size_t missing)
{
    ZLOG(sLog, 3, u"NewGroupMessageFromTbufChain:: incomplete data for GroupMessage (need %d more bytes).\n",
         static_cast<int>(missing));
    delete m;
    return nullptr;
}

GroupMessage* NewGroupMessageFromTbufChain(const PoTbufChain* chain)
{
    // Read in place when the chain's bytes lie in one piece, else from a gathered copy.
    std::vector<u8> gathered;
    const u8* data = nullptr;
    size_t size = TbufChainLength(chain);
    Iovec pieces[2];
    if (size != 0 && chain->getChainIovec(0, pieces, 2, false) == 1 && pieces[0].length == size) {
        data = static_cast<const u8*>(pieces[0].data);
    } else {
        gathered = WireChainBytes(chain);
        data = gathered.data();
        size = gathered.size();
    }
    WireReader in(data, size);
    GroupMessage* m = ZAMTA_NEW(GroupMessage)();
    m->type = static_cast<GroupMessageType>(in.readUint8());
    m->groupId = in.readUint64();
    // The name's length is checked against the bytes left before its bytes are read.
    if (in.failed() || !ReadWireByteText(in, m->groupName, GroupNameUnits - 1)) {
        const size_t have = size;
        const size_t need = have < 10 ? 10 : 10 + data[9];
        m->type = GroupMessageTypeNull;
        return Incomplete(m, need - have);
    }
    if (m->type == GroupMessageTypeNull) {
        ZLOG(sLog, 3, u"NewGroupMessageFromTbufChain:: cannot handle GroupMessageTypeNull\n");
        delete m;
        return nullptr;
    }
    const size_t r = in.remaining();
    size_t need = 0;
    switch (m->type) {
    case GroupMessageTypeGetGroupFromGroupName: need = 16; break;
    case GroupMessageTypeGetGroupFromGroupId: need = 8; break;
    case GroupMessageTypeGroupSettings: need = 14; break;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember: {
        const GroupMessageType type = m->type;
        m->type = GroupMessageTypeNull;  // no array yet
        if (r % 8 != 0 || r / 8 > 0x7FFFFFFF) {
            delete m;
            return nullptr;
        }
        m->type = type;
        m->addOrRemoveMember.numDoids = static_cast<int>(r / 8);
        m->addOrRemoveMember.doids = nullptr;
        if (r != 0) {
            m->addOrRemoveMember.doids = ZAMTA_NEW_ARRAY(u64, r / 8);
            ReadDoids(in.skip(r), m->addOrRemoveMember.doids, r / 8);
        }
        return m;
    }
    default: return m;
    }
    if (r < need)
        return Incomplete(m, need - r);
    switch (m->type) {
    case GroupMessageTypeGetGroupFromGroupName:
        m->getGroup.requesterDoid = in.readUint64();
        m->getGroup.groupOwnerDoid = in.readUint64();
        break;
    case GroupMessageTypeGetGroupFromGroupId: m->getGroup.requesterDoid = in.readUint64(); break;
    default: {
        GroupSettings& s = m->groupSettings;
        s.ownerDoid = in.readUint64();
        for (bool* b : {&s.allowAnyInspectMembership, &s.allowMemberInspectMembership, &s.allowAnyAdd,
                        &s.allowMemberAdd, &s.allowMemberRemoveAny, &s.allowMemberRemoveSelf})
            *b = in.readBool();
        break;
    }
    }
    return m;
}

void PrintGroupMessageContents(const WChar* prefix, const GroupMessage* m)
{
    constexpr int P = 5;
    if (!sLog.enabled(P) || !m)
        return;
    const auto group = PrintU64(m->groupId);
    switch (m->type) {
    case GroupMessageTypeGetGroupFromGroupName:
        ZLOG(sLog, P, u"%s - GetGroup: '%s' (GroupOwnerDoid: %llu), for %llu.\n", prefix, m->groupName,
             PrintU64(m->getGroup.groupOwnerDoid), PrintU64(m->getGroup.requesterDoid));
        break;
    case GroupMessageTypeGetGroupFromGroupId:
        ZLOG(sLog, P, u"%s - GetGroup: %llu, for %llu.\n", prefix, group, PrintU64(m->getGroup.requesterDoid));
        break;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember: {
        // An empty list prints 0 for its first doid.
        const u64 first =
            m->addOrRemoveMember.numDoids > 0 && m->addOrRemoveMember.doids ? m->addOrRemoveMember.doids[0] : 0;
        ZLOG(sLog, P,
             m->type == GroupMessageTypeAddMember ? u"%s - Add (%d doids) first is %llu to Group %llu.\n"
                                                  : u"%s - Remove (%d doids) first is %llu to Group %llu.\n",
             prefix, m->addOrRemoveMember.numDoids, PrintU64(first), group);
        break;
    }
    case GroupMessageTypeGroupRemoved: ZLOG(sLog, P, u"%s - Group %llu removed.\n", prefix, group); break;
    case GroupMessageTypeGroupSyncComplete:
        ZLOG(sLog, P, u"%s - Group %llu group synched up now.\n", prefix, group);
        break;
    case GroupMessageTypeGroupSettings:
        ZLOG(sLog, P, u"%s - Group %llu group settings, owner %llu.\n", prefix, group,
             PrintU64(m->groupSettings.ownerDoid));
        break;
    case GroupMessageTypeUninterestedInGroup:
        ZLOG(sLog, P, u"%s - Group %llu no longer interesting.\n", prefix, group);
        break;
    case GroupMessageTypeGroupPurged:
        ZLOG(sLog, P, u"%s - Group %llu has been purged (according to the GroupMessage).\n", prefix, group);
        break;
    default: break;
    }
}
