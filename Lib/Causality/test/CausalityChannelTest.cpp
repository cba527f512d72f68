/*
 * Fixes the wire bytes of a channel, its answer to damaged input, its rule for repeated keys and
 * the way the causality chain under key CC travels between hosts. Bytes and ChainOf convert
 * between chains and byte vectors, so expected forms can stand as literals. fromTbufChain takes
 * over the chain it reads, so the tests delete the rest it returns and not the chain they passed.
 * The later tests let two factories in one process act as hosts A and B, and feed a chain node
 * values that another host might send.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityChainNode.h"
#include "Causality/CausalityScopes.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Tbuf/PoTbufChain.h"

#include <vector>

namespace {

// Copies the bytes out and leaves the chain as it was, so a test can look at a form and then read
// or extend the same chain.
std::vector<u8> Bytes(const PoTbufChain* chain)
{
    // The vector takes the chain's full length first; an empty one is not copied into, since its
    // data() may be null.
    std::vector<u8> bytes(TbufChainLength(chain));
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

PoTbufChain* ChainOf(const std::vector<u8>& bytes)
{
    PoTbufChain* chain = MakeTbufChain(static_cast<u32>(bytes.size()), TBUF_HERE);
    u32 offset = 0;
    // Fill through the iovecs of the fresh chain.
    Iovec iov[16];
    const int n = chain->getChainIovec(0, iov, 16, false);
    // offset runs on across pieces while k restarts in each one. With pieces of 2 and 3 bytes, the
    // first takes bytes 0 and 1 and the second bytes 2 to 4. Both loops also stop at the end of
    // bytes, as a piece may be longer than what is left.
    for (int i = 0; i < n && offset < bytes.size(); ++i) {
        // The iovec gives read-only pointers. Writing through them is meant here because the chain
        // was made a few lines above and nobody else holds it.
        u8* data = static_cast<u8*>(const_cast<void*>(static_cast<const void*>(iov[i].data)));
        for (u32 k = 0; k < iov[i].length && offset < bytes.size(); ++k)
            data[k] = bytes[offset++];
    }
    return chain;
}

// The query lives until the return, and the tests read the entries later, so they count on the
// channel keeping its own copy.
void SetQuery(PixCausalityChannel& channel, const WChar* key, const WChar* query)
{
    PoxHttpQuery q;
    q.setCaseSensitive(true);
    q.setQueryString(query);
    channel.setValue(StringId(key), &q);
}

TEST(CausalityChannel, EmptyChannelIsOneZeroByteAndReadsBackEmpty)
{
    TbufChainCausalityChannel channel;
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    ASSERT_EQ(channel.toTbufChain(chain), Ok);
    // No entries still means one byte: the count. A chain without that byte is malformed, as the
    // null chain case further down shows.
    EXPECT_EQ(Bytes(chain), std::vector<u8>{0x00});

    TbufChainCausalityChannel back;
    // Has to start as true, because fromTbufChain clears the flag on a fault and leaves it alone
    // on success.
    bool ok = true;
    PoTbufChain* rest = back.fromTbufChain(chain, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.entryCount(), 0u);
    EXPECT_EQ(TbufChainLength(rest), 0u);
    TbufChainDelete(rest, TBUF_HERE);
}

TEST(CausalityChannel, ChainEntryMarshalsToItsWireBytesAndLeavesTheBodyBehind)
{
    TbufChainCausalityChannel channel;
    SetQuery(channel, u"CC", u"h=5");
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    ASSERT_EQ(channel.toTbufChain(chain), Ok);
    // 01 is the entry count, 02 the length of the key CC and 03 the length of the value h=5. Each
    // text follows its length, one byte per letter and with no terminator.
    EXPECT_EQ(Bytes(chain), (std::vector<u8>{0x01, 0x02, 0x43, 0x43, 0x03, 0x68, 0x3D, 0x35}));

    // A message body after the channel is what fromTbufChain returns.
    PoTbufChain* body = ChainOf({0xAA, 0xBB});
    // The body becomes part of chain and comes back as rest, so it is freed once, through rest.
    chain->append(body);
    TbufChainCausalityChannel back;
    bool ok = true;
    PoTbufChain* rest = back.fromTbufChain(chain, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Bytes(rest), (std::vector<u8>{0xAA, 0xBB}));
    ASSERT_EQ(back.entryCount(), 1u);
    PoxHttpQuery q;
    ASSERT_TRUE(back.getValue(StringId(u"CC"), &q));
    EXPECT_EQ(std::u16string(q.value(u"h")), u"5");
    TbufChainDelete(rest, TBUF_HERE);
}

TEST(CausalityChannel, TruncatedOrMalformedFormsClearOkAndKeepEarlierEntries)
{
    // Index 0 is the count, 1 to 7 the entry CC with h=5, and 8 to 13 the entry T with T=a. So
    // begin + 8 cuts after the first entry, and begin + 10 cuts after the second key and before
    // its value length.
    const std::vector<u8> full = {0x02, 0x02, 'C', 'C', 0x03, 'h', '=', '5', 0x01, 'T', 0x03, 'T', '=', 'a'};
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
        unsigned entries;
        bool ok;
    };
    // An entry counts once both its key and its value have been read in full, so a cut after the
    // second key still leaves 1.
    const std::vector<Case> cases = {
        {"whole", full, 2, true},
        {"cut inside the second value", std::vector<u8>(full.begin(), full.end() - 1), 1, false},
        {"cut before the second value", std::vector<u8>(full.begin(), full.begin() + 10), 1, false},
        {"cut before the second key", std::vector<u8>(full.begin(), full.begin() + 8), 1, false},
        {"cut inside the first key", {0x01, 0x02, 'C'}, 0, false},
        {"count only", {0x03}, 0, false},
        {"key length says two bytes but one follows", {0x01, 0x80}, 0, false},
        {"key longer than any hook name", [] {
             // A length of 200 does not fit in seven bits, so it takes two bytes: 0x80, which
             // marks the long form with high bits of 0, and then 200. The key is complete in the
             // chain and is refused just because 200 is above MaxKeyLength, 127.
             std::vector<u8> b = {0x01, 0x00, 200};
             b.insert(b.end(), 200, 'k');
             b.push_back(0x00);
             b[1] = 0x80;
             return b;
         }(),
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TbufChainCausalityChannel channel;
        bool ok = true;
        // A rest comes back after a fault as well, and it is deleted below in the failing cases
        // too.
        PoTbufChain* rest = channel.fromTbufChain(ChainOf(c.bytes), &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(channel.entryCount(), c.entries);
        // A fault in the second entry must not damage the first, so the value is read back and not
        // just counted.
        if (c.entries >= 1) {
            PoxHttpQuery q;
            ASSERT_TRUE(channel.getValue(StringId(u"CC"), &q));
            EXPECT_EQ(std::u16string(q.value(u"h")), u"5");
        }
        TbufChainDelete(rest, TBUF_HERE);
    }
    // Nothing at all to read.
    TbufChainCausalityChannel channel;
    bool ok = true;
    EXPECT_EQ(channel.fromTbufChain(nullptr, &ok), nullptr);
    EXPECT_FALSE(ok);
}

TEST(CausalityChannel, SetValueKeepsEveryEntryAndGetValueAnswersWithTheFirst)
{
    LocalCausalityChannel local;
    SetQuery(local, u"k", u"a=1");
    SetQuery(local, u"k", u"a=2");
    EXPECT_EQ(local.entryCount(), 2u);
    PoxHttpQuery q;
    ASSERT_TRUE(local.getValue(StringId(u"k"), &q));
    EXPECT_EQ(std::u16string(q.value(u"a")), u"1");
    // Holds a value beforehand to show that a failed lookup returns false and does not clear the
    // caller's query.
    PoxHttpQuery untouched;
    untouched.setValue(u"x", u"y", true);
    EXPECT_FALSE(local.getValue(StringId(u"missing"), &untouched));
    EXPECT_EQ(std::u16string(untouched.value(u"x")), u"y");

    TbufChainCausalityChannel copy;
    // Both entries of the repeated key have to arrive, in order: index 1 is a=2, the later of the
    // two.
    local.duplicate(&copy);
    ASSERT_EQ(copy.entryCount(), 2u);
    EXPECT_EQ(std::u16string(copy.entryValue(1)), u"a=2");

    PixCausalityChannel* null = NewNullCausalityChannel();
    // The write is accepted and dropped, so the lookup below finds nothing under the same key.
    SetQuery(*null, u"k", u"a=1");
    EXPECT_FALSE(null->getValue(StringId(u"k"), &q));
}

// A hook that always asks for the chain to travel.
class ChainHook final : public PixCausalityHook
{
public:
    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState*, int, PoxHttpQuery*) override { return true; }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}
};

// Carries the channel through the wire form, as between two hosts.
void OverTheWire(LocalCausalityChannel& from, TbufChainCausalityChannel& to)
{
    // The local channel has no wire form of its own, so its entries are first copied into a chain
    // channel that can marshal them.
    TbufChainCausalityChannel out;
    from.duplicate(&out);
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    // A failure here leaves this helper alone and the calling test goes on.
    ASSERT_EQ(out.toTbufChain(chain), Ok);
    bool ok = true;
    PoTbufChain* rest = to.fromTbufChain(chain, &ok);
    EXPECT_TRUE(ok);
    TbufChainDelete(rest, TBUF_HERE);
}

TEST(CausalityChannel, ChainTravelsBetweenTwoFactoriesAndComesBackAsMarshalledChild)
{
    PlatformSetMainThread();
    CausalityFrozenClock clock;
    PiTimeClock* previousClock = CausalitySetTimeClock(&clock);
    const StringId hookName(u"chain");
    ChainHook hook;
    PixCausalityScheduler* schedulerA;
    PixCausalityReport* reportA;
    PixCausalityScheduler* schedulerB;
    PixCausalityReport* reportB;
    // The host names given here become the keys of the CC value, so the two factories need
    // different ones.
    PixCausalityFactory* a = NewCausalityFactory(u"A", CausalityCompleteModePermissive, &schedulerA, &reportA);
    PixCausalityFactory* b = NewCausalityFactory(u"B", CausalityCompleteModePermissive, &schedulerB, &reportB);
    a->addHook(hookName, &hook);
    b->addHook(hookName, &hook);

    // Host A forks its causality (node A.1) towards host B.
    PixCausality* sender = a->newCausality(u"sender", CausalityCompleteModeDefault);
    PixCausalityRef* senderRef = sender->ref(u"s");
    PixCausalityRef* previousA = senderRef->switchTo();
    // The state is made before the fork, so that the hook has one with which it can be asked about
    // marshalling.
    a->hookState(hookName, true);
    LocalCausalityChannel toB;
    PixCausalityFork* forkA = a->fork(&toB, 1, u"to B");
    PoxHttpQuery cc;
    cc.setCaseSensitive(true);
    ASSERT_TRUE(toB.getValue(StringId(u"CC"), &cc));
    // Reads as host A, node 1: the host name is the query key and the node id its value.
    EXPECT_EQ(std::u16string(cc.queryString()), u"A=1");

    // Host B runs a causality from the channel: A.1 is its remote parent.
    TbufChainCausalityChannel atB;
    OverTheWire(toB, atB);
    PixCausality* served = b->newCausalityFromChannel(&atB, u"served", CausalityCompleteModeDefault);
    EXPECT_NE(ReportText(reportB).find("R:A.1 "), std::string::npos);

    // B forks back to A: the chain names B's node and A.1.
    PixCausalityRef* servedRef = served->ref(u"r");
    PixCausalityRef* previousB = servedRef->switchTo();
    b->hookState(hookName, true);
    LocalCausalityChannel toA;
    PixCausalityFork* forkB = b->fork(&toA, 1, u"back to A");
    ASSERT_TRUE(toA.getValue(StringId(u"CC"), &cc));
    // B's own node comes first and the parent it was given follows. Since A=1 is passed on, A can
    // find its own node again in what comes back.
    EXPECT_EQ(std::u16string(cc.queryString()), u"B=1&A=1");

    // Back on A, the new causality is a marshalled child of A.1 while the fork is open.
    TbufChainCausalityChannel atA;
    OverTheWire(toA, atA);
    PixCausality* callback = a->newCausalityFromChannel(&atA, u"callback", CausalityCompleteModeDefault);
    std::string text = ReportText(reportA);
    EXPECT_NE(text.find("<A NAME=\"A_1\"></A><H4>A.1 (sender)"), std::string::npos);
    // A.2 is the callback's node, (1) the number of links to it, and M marks a link that exists
    // because A.1 is marshalled.
    EXPECT_NE(text.find("<TD>Children:</TD><TD><A HREF=\"#A_2\">A.2</A>(1)M </TD>"), std::string::npos);
    EXPECT_NE(text.find("<TD>Parents:</TD><TD><A HREF=\"#A_1\">A.1</A> R:B.1 </TD>"), std::string::npos);
    // Ending A's fork takes the marshalled link away, although B's fork is still open and the
    // callback still exists.
    forkA->complete(nullptr);
    text = ReportText(reportA);
    EXPECT_EQ(text.find(")M "), std::string::npos);

    forkB->abandon();
    previousB->switchTo();
    previousA->switchTo();
    (void)callback;
    // The global scheduler is cleared and the old clock put back while both factories exist. The
    // frozen clock is a local and must not stay installed after the test returns.
    SetGlobalCausalityScheduler(nullptr);
    CausalitySetTimeClock(previousClock);
    a->deleteMe();
    b->deleteMe();
}

}  // namespace

namespace {

TEST(CausalityChain, ValuesFromOtherHostsAreBoundedBeforeUse)
{
    CausalityChainDirectory directory(u"h");
    CausalityChainNode own(&directory);  // id 1
    PoxHttpQuery marshalled;
    marshalled.setCaseSensitive(true);
    // Marshalling enters the node in the directory under id 1. Without that, the h value in the
    // chain below would have no node to link to.
    ASSERT_TRUE(own.marshal(&marshalled, true));
    EXPECT_EQ(directory.find(1), &own);

    std::u16string ids;
    // Ids 1 to 100 under one host bring the list of remote parents to MaxRemoteParents, where it
    // has to stop.
    for (int i = 0; i < 100; ++i) {
        if (i > 0)
            ids += u",";
        ids += U16(std::to_string(i + 1).c_str());
    }
    PoxHttpQuery chain;
    chain.setCaseSensitive(true);
    // The first number is 2^64 - 1 and fits. The second is 2^64, the third is longer still, and
    // both are dropped. 7 shows that reading goes on after them, so it lands at index 1.
    chain.setValue(u"big", u"18446744073709551615,18446744073709551616,99999999999999999999999,7", false);
    chain.setValue(std::u16string(200, u'x').c_str(), u"3", false);  // no host has such a name
    chain.setValue(u"h", u"1,1x,abc", false);                           // own host: links to node 1
    chain.setValue(u"many", ids.c_str(), false);

    CausalityChainNode node(&directory);
    node.unmarshal(chain);
    const auto& remote = node.remoteParents();
    ASSERT_EQ(remote.size(), static_cast<size_t>(CausalityChainNode::MaxRemoteParents));
    // Ids that overflow 64 bits are dropped; the largest one that fits is kept.
    EXPECT_EQ(remote[0].id, 18446744073709551615ull);
    EXPECT_EQ(remote[1].id, 7u);
    EXPECT_EQ(std::u16string(remote[0].host.chars()), u"big");
    // Index 2 already belongs to many, so the 200-letter host name between the two left no entry.
    EXPECT_EQ(std::u16string(remote[2].host.chars()), u"many");
    for (const auto& r : remote)
        EXPECT_NE(std::u16string(r.host.chars()).size(), 200u);
    ASSERT_EQ(node.parents().size(), 1u);
    EXPECT_EQ(node.parents()[0], &own);
    EXPECT_TRUE(own.isMarshalledChild(&node));
    ASSERT_EQ(own.children().size(), 1u);
    // In 1,1x,abc the first two items both read as 1, because digits count up to the first other
    // character, while abc gives no id. One child with two links results, not two children.
    EXPECT_EQ(own.children()[0].links, 2u);  // named twice

    // The chain written on: this host's id first, then one value per remote host.
    PoxHttpQuery out;
    out.setCaseSensitive(true);
    node.marshal(&out, true);
    EXPECT_EQ(std::u16string(out.nthKey(0)), u"h");
    EXPECT_EQ(std::u16string(out.value(u"big")), u"18446744073709551615,7");
    // The three keys are h, big and many; the refused host name is not passed on to the next host
    // either.
    EXPECT_EQ(out.numKeys(), 3u);

    // This takes back the one marshal() of own, so its count is zero, it leaves the directory and
    // its link to node goes.
    own.unmarshalOne();  // the fork completed: the marshalled link goes
    EXPECT_TRUE(node.parents().empty());
    EXPECT_EQ(directory.find(1), nullptr);
    // Matches node.marshal() above, so that node is not counted as marshalled when it goes out of
    // scope.
    node.unmarshalOne();
}

}  // namespace
