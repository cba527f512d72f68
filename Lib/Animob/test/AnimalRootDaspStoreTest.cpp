// The root's store of its own state variants: received variants reported at the next notify pass,
// written variants reported at once while operating, published in order under the code offset, and
// held back while the owner refuses them.
#include "Animob/AnimalRootDaspStore.h"

#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingOwner final : public AnimalRootDaspStoreOwner
{
public:
    void dStaticChanged() override { calls.push_back("dStatic"); }
    bool mayPublishDStatic() override { return allow("dStatic"); }
    void globalChanged() override { calls.push_back("global"); }
    bool mayPublishGlobal() override { return allow("global"); }
    void localChanged() override { calls.push_back("local"); }
    bool mayPublishLocal() override { return allow("local"); }
    void retrieveChanged() override { calls.push_back("retrieve"); }
    bool mayPublishRetrieve() override { return allow("retrieve"); }
    void aconfChanged() override { calls.push_back("aconf"); }
    bool mayPublishAconf() override { return allow("aconf"); }
    void lockChanged() override { calls.push_back("lock"); }
    bool mayPublishLock() override { return allow("lock"); }
    RunMode runMode() override { return mode; }
    void wakeHostRecord() override { calls.push_back("wake"); }

    bool allow(const std::string& what)
    {
        asked.push_back(what);
        return what != refused;
    }

    RunMode mode = RunModeFrozen;
    std::string refused;
    std::vector<std::string> calls;
    std::vector<std::string> asked;
};

// Decodes what it is given; refuses everything when told to.
class DecodingSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        ++offered;
        if (refuse)
            return false;
        AnimalRootDasp r{};
        unsigned used = 0;
        u8 first = 0;
        first = *tbuf->getData(0, &first, 1);
        firstBytes.push_back(first);
        // An owner's code bytes ahead of the root's own code are skipped.
        EXPECT_EQ(AnimalRootDaspDemarshal(tbuf, skip, tbuf->length() - skip, &r, &used), Ok);
        records.push_back(r);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"DecodingSink"); }

    bool refuse = false;
    unsigned skip = 0;
    int offered = 0;
    std::vector<u8> firstBytes;
    std::vector<AnimalRootDasp> records;
};

AnimalRootDasp Record(u32 code)
{
    AnimalRootDasp r{};
    r.code = code;
    return r;
}

using Updater = void (*)(AnimalRootDaspStore*, AnimalRootDaspStoreOwner*, u8);
const Updater kAll[] = {AnimalRootDaspStoreUpdateDStatic, AnimalRootDaspStoreUpdateGlobal,
                        AnimalRootDaspStoreUpdateLocal,   AnimalRootDaspStoreUpdateName,
                        AnimalRootDaspStoreUpdateRetrieve, AnimalRootDaspStoreUpdateAconf,
                        AnimalRootDaspStoreUpdateLock};

TEST(AnimalRootDaspStore, ReceivedVariantsAreReportedInOrderAtTheNextNotify)
{
    AnimalRootDaspStore store{};
    RecordingOwner owner;
    AnimalRootDasp lock = Record(33);
    lock.lock.isLocked = 1;
    for (u32 code : {5u, 32u, 9u, 2u, 1u, 0u, 133u})
        AnimalRootDaspStoreReceive(&store, code == 33 ? lock : Record(code));
    AnimalRootDaspStoreReceive(&store, lock);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(store.lock.isLocked, 1u);
    EXPECT_EQ(store.nameFlags.present, 1);
    EXPECT_EQ(store.nameFlags.changed, 0);
    EXPECT_EQ(store.aconfFlags.pending, 0);

    AnimalRootDaspStoreNotify(&store, &owner);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"dStatic", "global", "local", "retrieve", "aconf", "lock"}));
    EXPECT_EQ(store.anyChanged, 0);
    owner.calls.clear();
    AnimalRootDaspStoreNotify(&store, &owner);
    EXPECT_TRUE(owner.calls.empty());

    // Nothing is pending after receiving, so nothing is published.
    DecodingSink sink;
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
    EXPECT_EQ(sink.offered, 0);

    AnimalRootDaspStoreClear(&store);
    EXPECT_EQ(store.lockFlags.present, 0);
    EXPECT_EQ(store.lock.isLocked, 0u);
}

TEST(AnimalRootDaspStore, UpdatesWhileOperatingReportAtOnceAndWake)
{
    AnimalRootDaspStore store{};
    RecordingOwner owner;
    owner.mode = RunModeOperating;
    AnimalRootDaspStoreUpdateLock(&store, &owner, 1);
    AnimalRootDaspStoreUpdateName(&store, &owner, 1);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"lock", "wake", "wake"}));
    EXPECT_EQ(store.lockFlags.pending, 1);
    EXPECT_EQ(store.nameFlags.pending, 1);
    EXPECT_EQ(store.anyPending, 1);
    EXPECT_EQ(store.anyChanged, 0);

    // Not operating: reported by the next notify pass, name never.
    AnimalRootDaspStore later{};
    RecordingOwner frozen;
    for (Updater u : kAll)
        u(&later, &frozen, 1);
    EXPECT_TRUE(frozen.calls.empty());
    EXPECT_EQ(later.anyChanged, 1);
    AnimalRootDaspStoreNotify(&later, &frozen);
    EXPECT_EQ(frozen.calls, (std::vector<std::string>{"dStatic", "global", "local", "retrieve", "aconf", "lock"}));
}

TEST(AnimalRootDaspStore, PublishSendsPendingVariantsInOrderUnderTheOffset)
{
    AnimalRootDaspStore store{};
    RecordingOwner owner;
    store.aconf.file.filename = StringIdToStringIdLeaky(GetStringId(u"dog.aconf"));
    store.name.name = StringIdToStringIdLeaky(GetStringId(u"Rex"));
    for (Updater u : kAll)
        u(&store, &owner, 1);
    DecodingSink sink;
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
    std::vector<u32> codes;
    for (const auto& r : sink.records)
        codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<u32>{0, 1, 2, 5, 9, 32, 33}));
    // Name goes without asking.
    EXPECT_EQ(owner.asked, (std::vector<std::string>{"dStatic", "global", "local", "retrieve", "aconf", "lock"}));
    EXPECT_EQ(std::u16string(sink.records[3].name.name.chars()), u"Rex");
    EXPECT_EQ(std::u16string(sink.records[5].aconf.file.filename.chars()), u"dog.aconf");
    EXPECT_EQ(store.anyPending, 0);

    // Nothing pending: nothing sent, nobody asked.
    owner.asked.clear();
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
    EXPECT_EQ(sink.records.size(), 7u);
    EXPECT_TRUE(owner.asked.empty());
}

TEST(AnimalRootDaspStore, RefusedVariantStaysPendingUntilAllowed)
{
    AnimalRootDaspStore store{};
    RecordingOwner owner;
    owner.refused = "lock";
    AnimalRootDaspStoreUpdateLock(&store, &owner, 1);
    AnimalRootDaspStoreUpdateGlobal(&store, &owner, 1);
    DecodingSink sink;
    for (int pass = 0; pass < 2; ++pass)
    {
        AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
        EXPECT_EQ(store.lockFlags.pending, 1);
        EXPECT_EQ(store.anyPending, 1);
    }
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].code, 1u);

    owner.refused.clear();
    sink.skip = 1;
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0x100);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.firstBytes[1], 0x01);
    EXPECT_EQ(sink.records[1].code, 33u);
    EXPECT_EQ(store.anyPending, 0);
    EXPECT_EQ(store.lockFlags.pending, 0);
}

TEST(AnimalRootDaspStore, BufferRefusedBySinkIsReleasedAndNotKept)
{
    AnimalRootDaspStore store{};
    RecordingOwner owner;
    AnimalRootDaspStoreUpdateRetrieve(&store, &owner, 1);
    DecodingSink sink;
    sink.refuse = true;
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
    EXPECT_EQ(sink.offered, 1);
    EXPECT_EQ(store.retrieveFlags.pending, 0);
    AnimalRootDaspStorePublish(&store, &sink, &owner, 0);
    EXPECT_EQ(sink.offered, 1);
}

} // namespace
