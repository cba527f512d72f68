// The causality channel reader: it never reads outside its input, keeps at most the announced
// entries, refuses overlong keys, and what it accepted writes back and reads again the same. A
// "CC" entry from the input builds a chain node that keeps a bounded number of remote parents.
#include "Causality/CausalityChainNode.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

PoTbufChain* ChainOf(const u8* data, u32 n)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    // Small pieces, so that reads cross buffer boundaries.
    u32 at = 0;
    while (at < n) {
        const u32 piece = n - at < 7 ? n - at : 7;
        u8* room = chain->extend(piece, TBUF_HERE);
        if (room == nullptr)
            std::abort();
        for (u32 i = 0; i < piece; ++i)
            room[i] = data[at + i];
        at += piece;
    }
    return chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    const std::vector<u8> in(data, data + size);
    TbufChainCausalityChannel channel;
    bool ok = true;
    PoTbufChain* rest = channel.fromTbufChain(ChainOf(in.data(), static_cast<u32>(in.size())), &ok);
    const u32 left = TbufChainLength(rest);
    if (left > in.size())
        std::abort();
    if (!in.empty() && channel.entryCount() > in[0])
        std::abort();
    if (in.empty() && ok)
        std::abort();
    for (unsigned i = 0; i < channel.entryCount(); ++i) {
        const std::u16string key = channel.entryKey(i);
        if (key.size() > TbufChainCausalityChannel::MaxKeyLength)
            std::abort();
    }
    TbufChainDelete(rest, TBUF_HERE);

    // What was accepted writes back and reads again as the same entries.
    PoTbufChain* out = MakeTbufChain(0, TBUF_HERE);
    if (channel.toTbufChain(out) == Ok) {
        TbufChainCausalityChannel again;
        bool ok2 = true;
        PoTbufChain* tail = again.fromTbufChain(out, &ok2);
        out = nullptr;
        if (!ok2 || again.entryCount() != channel.entryCount() || TbufChainLength(tail) != 0)
            std::abort();
        for (unsigned i = 0; i < channel.entryCount(); ++i)
            if (std::u16string(again.entryKey(i)) != channel.entryKey(i) ||
                std::u16string(again.entryValue(i)) != channel.entryValue(i))
                std::abort();
        TbufChainDelete(tail, TBUF_HERE);
    }
    TbufChainDelete(out, TBUF_HERE);

    // The chain entry as another host would send it.
    PoxHttpQuery chain;
    chain.setCaseSensitive(true);
    if (channel.getValue(StringId(u"CC"), &chain)) {
        CausalityChainDirectory directory(u"h");
        CausalityChainNode marshalled(&directory);
        PoxHttpQuery own;
        marshalled.marshal(&own, true);
        CausalityChainNode node(&directory);
        node.unmarshal(chain);
        if (node.remoteParents().size() > CausalityChainNode::MaxRemoteParents)
            std::abort();
        for (const auto& r : node.remoteParents())
            if (r.host == directory.name())
                std::abort();
        node.detach();
        marshalled.unmarshalOne();
    }
    return 0;
}
