// A server's OVP messages (each one length byte, then its bytes) read by the OVP client on one
// connection and fed to the property database, which holds subtrees of a few oids with a user on
// each. After every message each node's count of children with content matches its children.
#include "Oidprop/OVPClientInternal.h"
#include "Oidprop/OidpropDbInternal.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "VirtualQueue.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class Endpoint final : public PixEtpEndpoint
{
public:
    bool sendTbufChain(PoTbufChain* chain) override
    {
        TbufChainDelete(chain, TBUF_HERE);
        return true;
    }
    void releaseEtpEndpoint() override {}
};

class Connection final : public PixEtpConnection
{
public:
    u64 connectionPointDoid() override { return 0; }
    u64 connectionPointHostAddr() override { return 0; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int, PixEtpSession* s) override
    {
        session = s;
        return &endpoint;
    }
    bool sendTbufChain(int, PoTbufChain* chain) override
    {
        TbufChainDelete(chain, TBUF_HERE);
        return false;
    }
    void lockMe() override {}
    bool unlockMe() override { return false; }
    PixEtpSession* session = nullptr;
    Endpoint endpoint;
};

class Services final : public PixEtpServiceManager
{
public:
    void addEtpService(PixEtpService* s) override { service = s; }
    void removeEtpService(PixEtpService*) override {}
    PixEtpService* service = nullptr;
};

// Reads every changed node's value, and gives the subtree back when told it goes.
class User final : public PixOidpropSubtreeUser
{
public:
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override { seen += node->value().isNull() ? 0 : 1; }
    void onSubtreeReleased(PixOidpropSubtree*) override {}
    unsigned seen = 0;
};

struct Loaded final : PixRequester
{
    void onRequestComplete() override { done = true; }
    void onRequestError(int, const WChar*) override { done = true; }
    bool done = false;
};

void CheckCounts(OidpropDbNode* node)
{
    u32 withContent = 0;
    for (auto& [name, child] : node->children_) {
        if (child->hasContent())
            ++withContent;
        CheckCounts(child);
    }
    if (withContent != node->contentCount_)
        std::abort();
    for (u32 i = 0; i < withContent; ++i) {
        StringId name;
        PixOidpropNode* child = nullptr;
        if (!node->getChild(i, &name, &child))
            std::abort();
    }
    if (node->getChild(withContent, nullptr, nullptr))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    VirtualQueue vq;
    Services services;
    Connection connection;
    PoxOidpropDb* db = NewOidpropDb();
    PoxOVPClient* ovp = NewOVPClient();
    db->setEventQueue(vq.queue());
    ovp->setEventQueue(vq.queue());
    ovp->setSingleChannel(true);
    ovp->setEtpServiceManager(&services);
    ovp->setOidpropSink(db->asOidpropSink());
    db->setOidpropSource(ovp->asOidpropSource());
    db->setRunMode(RunModeOperating);
    ovp->setRunMode(RunModeOperating);
    services.service->onEtpConnectionOpened(&connection);

    const u64 oids[] = {1, 42, 256};
    const WChar* names[] = {u"/p_a", u"/n_b"};
    std::vector<PixOidpropSubtree*> held(6, nullptr);
    std::vector<Loaded> loaded(6);
    std::vector<PixTaskRequest*> requests(6);
    for (size_t i = 0; i < 6; ++i) {
        requests[i] = db->asOidpropManager()->newGetOrMakeSubtreeRequest(oids[i / 2], GetStringId(names[i % 2]),
                                                                         StringIdNull, &held[i]);
        requests[i]->setRequester(&loaded[i]);
        requests[i]->startRequest();
    }
    std::vector<User> users(6);
    std::vector<bool> watching(6, false);
    auto* inner = static_cast<OidpropDb*>(db);
    size_t at = 0;
    while (at < size && connection.session != nullptr) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        ++at;
        PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
        if (n)
            std::copy(data + at, data + at + n, chain->extend(static_cast<u32>(n), TBUF_HERE));
        at += n;
        connection.session->receiveTbufChain(chain);
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i] != nullptr && !watching[i]) {
                held[i]->addUser(&users[i]);
                watching[i] = true;
            }
        }
        for (unsigned b = 0; b < inner->oids_.members(); ++b) {
            for (OidpropDbSubtree* subtree : inner->oids_.nthMember(b)->value->subtrees_)
                CheckCounts(&subtree->root_);
        }
        vq.advance(1.0);
    }
    // Loads still waiting are the harness's to cancel before the database goes.
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!loaded[i].done)
            requests[i]->cancelRequest();
    }
    db->deleteMe();
    ovp->deleteMe();
    return 0;
}
