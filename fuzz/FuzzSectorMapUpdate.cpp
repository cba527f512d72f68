// The receive path of sector map updates on channel control id 10: any messages from a peer
// (any length, any type and version, any number in a row, with time passing between them) are
// read without reading outside them, and each is answered or ignored.
//
// Input: 4 bytes of this side's map version, 1 byte of interest (low bit), then messages, each a
// length byte, that many bytes (cut at the input's end) and, after a message, one byte of
// seconds to let pass.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PixEtpConnection.h"
#include "SecUpdate/PoxSectorMapUpdate.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "VirtualQueue.h"

#include <cstddef>
#include <cstdint>

namespace {

class Connection final : public PixEtpConnection
{
public:
    class Endpoint final : public PixEtpEndpoint
    {
    public:
        bool sendTbufChain(PoTbufChain* chain) override
        {
            sentBytes += TbufChainLength(chain);
            TbufChainDelete(chain, TBUF_HERE);
            return true;
        }
        void releaseEtpEndpoint() override {}
        size_t sentBytes = 0;
    };

    u64 connectionPointDoid() override { return 77; }
    u64 connectionPointHostAddr() override { return 0; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int, PixEtpSession* s) override
    {
        session = s;
        return &endpoint;
    }
    bool sendTbufChain(int, PoTbufChain* chain) override { return endpoint.sendTbufChain(chain); }
    void lockMe() override {}
    bool unlockMe() override { return false; }

    Endpoint endpoint;
    PixEtpSession* session = nullptr;
};

class Map final : public PixSectorMapUpdateFace
{
public:
    void processWholeMapUpdate(PoTbufChain* chain) override { TbufChainDelete(chain, TBUF_HERE); }
    PoTbufChain* extractMapAsBinaryTbufChain() override { return nullptr; }
    u32 version() override { return mapVersion; }
    PixSectorMapObserver* addObserver(PixSectorMapObserver* o) override { return o; }
    void removeObserver(PixSectorMapObserver*) override {}
    u32 mapVersion = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    VirtualQueue vq;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    Map map;
    map.mapVersion = static_cast<u32>(data[0]) | static_cast<u32>(data[1]) << 8 | static_cast<u32>(data[2]) << 16 |
                     static_cast<u32>(data[3]) << 24;
    Connection connection;
    PoxSectorMapUpdate* update = NewSectorMapUpdate();
    update->setEnvironment(env->environment());
    update->setEventQueue(vq.queue());
    update->setSectorMap(&map);
    update->setUseTnsLookup(false);
    update->setRunMode(RunModeOperating);
    if (data[4] & 1)
        update->asInterestControl()->addInterest();
    dynamic_cast<PixEtpService*>(update)->onEtpConnectionOpened(&connection);

    size_t at = 5;
    while (at < size && connection.session != nullptr) {
        size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        PoPrintableTbufChain message(TBUF_HERE);
        message.appendData(data + at, static_cast<u32>(length));
        at += length;
        connection.session->receiveTbufChain(message.getTbufChain());
        if (at < size)
            vq.advance(data[at++]);
    }
    if (connection.session != nullptr)
        connection.session->onEtpConnectionClosed();
    update->deleteMe();
    env->deleteMe();
    return 0;
}
