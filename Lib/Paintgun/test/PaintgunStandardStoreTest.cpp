// The paintgun's standard-member store: received members reported once, members posted and sent
// under the base code in member order, held-back members kept, the name sent but never reported,
// and the standard and ammunition edprop tables.
#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/PaintgunEdprops.h"

#include "Swob/SwobEdprops.h"

#include "KeepingTbufSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the store's user: it logs each report in call order and answers the permission and
// run mode questions from plain fields, so a test can change an answer between two calls.
struct StoreUser final : Paintgun4DaspStandardCacheUser
{
    void dStaticChanged() override { told.push_back("dStatic"); }
    bool maySendDStatic() override { return true; }
    void globalChanged() override { told.push_back("global"); }
    bool maySendGlobal() override { return sendGlobal; }
    void localChanged() override { told.push_back("local"); }
    bool maySendLocal() override { return true; }
    void retrieveChanged() override { told.push_back("retrieve"); }
    bool maySendRetrieve() override { return true; }
    u32 runMode() override { return mode; }
    void updateHostEntry() override { ++updates; }

    std::vector<std::string> told;
    // Only the global member's permission can be switched; the other three are granted on every
    // flush.
    bool sendGlobal = true;
    // The store treats 3 as operating, so a post reports at once. A test that needs the report
    // delayed sets 1.
    u32 mode = 3;
    int updates = 0;
};

// The framework builds a new fixture for each test, so the log, the update count and the sink
// start empty, and the cache starts from what clear() leaves.
struct Store : ::testing::Test
{
    Store() { cache.clear(); }
    Paintgun4DaspStandardCache cache{};
    StoreUser user;
    KeepingTbufSink sink;
};

TEST_F(Store, ReceivedMemberIsReportedOnce)
{
    Paintgun4Dasp r{};
    r.code = 0;
    r.dStatic.productId = 77;
    cache.store(r);
    // Emptying the record first means the next store carries a name and no leftover product id, so
    // the value checked later can only come from the first store.
    r = {};
    r.code = 5;
    r.name.name = StringIdToStringIdLeaky(GetStringId(u"gun"));
    cache.store(r);
    // Helpers' members are not kept here.
    for (u32 helperCode : {128u, 131u, 132u}) {
        r = {};
        r.code = helperCode;
        cache.store(r);
    }
    // The helper records above were zeroed, so storing them as members here would have wiped the
    // product id or the name.
    EXPECT_EQ(cache.dStatic.productId, 77u);
    EXPECT_EQ(std::u16string(cache.name.name.chars()), u"gun");
    cache.notify(&user);
    // Two members were received, but the name is missing from the log because the store keeps it
    // without reporting it.
    EXPECT_EQ(user.told, std::vector<std::string>{"dStatic"});
    cache.notify(&user);
    // The first notify uses up the pending report, so the count stays at one.
    EXPECT_EQ(user.told.size(), 1u);
    // Received members are not sent back.
    cache.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(Store, FlushSendsInMemberOrderAndKeepsWhatIsHeldBack)
{
    // Members are posted as retrieve, name, global, dStatic, local, which is not member order. The
    // flush below can therefore only produce code order by sorting them itself, not by replaying
    // the posts.
    cache.retrieve.step = 1234;
    cache.retrieve.retain = 1;
    cache.postRetrieve(&user, 1);
    cache.name.name = StringIdToStringIdLeaky(GetStringId(u"A"));
    cache.postName(&user, 1);
    cache.global.globalLayer = 2;
    cache.postGlobal(&user, 1);
    cache.postDStatic(&user, 1);
    // A local position is never sent from the store.
    cache.postLocal(&user, 1);
    // Operating: every member but the name reported at once; the host entry updated for all.
    EXPECT_EQ(user.told, (std::vector<std::string>{"retrieve", "global", "dStatic", "local"}));
    // All five posts update the host entry, the name included, although only four members were
    // reported.
    EXPECT_EQ(user.updates, 5);

    user.sendGlobal = false;
    cache.flush(&sink, &user, 0);
    // Five members were posted and three go out: global is refused by the user and local is not
    // sent from here.
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0][0], 0);  // dStatic
    // A name record is its code, the character count, then the text, here one byte for the single
    // letter.
    EXPECT_EQ(sink.records[1], (std::vector<u8>{5, 1, 'A'}));
    EXPECT_EQ(sink.records[2][0], 9);
    EXPECT_EQ(sink.records[2].size(), 18u);
    // The refused global keeps this flag up. Without it a later flush would have no sign that
    // something still waits.
    EXPECT_EQ(cache.anyToSend, 1);
    // The held-back global goes at the next flush; then nothing is left.
    user.sendGlobal = true;
    cache.flush(&sink, &user, 0);
    // The sink was not emptied, so the count runs on from three and the new record is at index 3.
    ASSERT_EQ(sink.records.size(), 4u);
    EXPECT_EQ(sink.records[3].size(), 9u);
    EXPECT_EQ(sink.records[3][0], 1);
    EXPECT_EQ(cache.anyToSend, 0);
    cache.flush(&sink, &user, 0);
    EXPECT_EQ(sink.records.size(), 4u);
}

TEST_F(Store, NotOperatingReportsAtTheNextNotify)
{
    user.mode = 1;
    cache.postGlobal(&user, 0);
    cache.postName(&user, 0);
    EXPECT_TRUE(user.told.empty());
    // Outside operating mode a post leaves the host entry alone too, not just the log.
    EXPECT_EQ(user.updates, 0);
    cache.notify(&user);
    EXPECT_EQ(user.told, std::vector<std::string>{"global"});
    // Posted without the send flag: nothing to send.
    cache.flush(&sink, &user, 0);
    EXPECT_TRUE(sink.records.empty());
}

TEST_F(Store, ObjectNameEdpropChecksTheNameAndPostsIt)
{
    struct Case
    {
        const char* what;
        EdpropType type;
        std::u16string text;
        EdpropSetResult result;
    };
    // The limit is exclusive: the table gives a maximum length of 128, so 127 characters pass and
    // 128 are refused. The last case has an acceptable text and fails on its type alone.
    const Case cases[] = {
        {"a name", EdpropTypeString, u"Paintgun", EdpropSetResultOk},
        {"the longest", EdpropTypeString, std::u16string(127, u'n'), EdpropSetResultOk},
        {"too long", EdpropTypeString, std::u16string(128, u'n'), EdpropSetResultUnusableValue},
        {"not a string", EdpropTypeFilename, u"x", EdpropSetResultUnusableValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cache, sink and log are shared by all cases. Without this reset a name accepted earlier
        // could make a refused case look as if it had sent something.
        cache.clear();
        sink.records.clear();
        user.told.clear();
        EdpropValue v;
        v.type = c.type;
        v.string = StringIdToStringIdLeaky(GetStringId(c.text.c_str()));
        EXPECT_EQ(SetPaintgun4ObjectNameEdprop(cache, &user, v), c.result);
        // The user is in operating mode here, so an empty log shows that the name goes unreported
        // even when other members would be reported at once.
        EXPECT_TRUE(user.told.empty());
        cache.flush(&sink, &user, 0);
        if (c.result != EdpropSetResultOk) {
            EXPECT_TRUE(sink.records.empty());
            continue;
        }
        EXPECT_EQ(cache.nameToSend, 0);
        ASSERT_EQ(sink.records.size(), 1u);
        EXPECT_EQ(sink.records[0][0], 5);
        EXPECT_EQ(sink.records[0][1], c.text.size());
        EdpropValue back;
        ASSERT_TRUE(GetPaintgun4ObjectNameEdprop(cache, &back));
        EXPECT_EQ(back.type, EdpropTypeString);
        EXPECT_EQ(std::u16string(back.string.chars()), c.text);
    }
}

TEST(PaintgunEdpropTables, StandardTable)
{
    InitPaintgun4StandardEdprops();
    struct Row
    {
        const char16_t* name;
        const char16_t* category;
        EdpropType type;
        u64 flags;
    };
    // The array is sized by the table's own count. Fewer properties than rows will not compile,
    // while more would leave rows with null names, so extend both together.
    const Row rows[Paintgun4StandardEdpropCount] = {
        {u"objectName", u"Standard", EdpropTypeString, 0},   {u"posOrDel", u"Standard", EdpropTypePosOrDel, 1},
        {u"productId", u"Product", EdpropTypeDoid, 0},       {u"ownerDoid", u"Owner", EdpropTypeDoid, 4},
        {u"visClass", u"Standard", EdpropTypeEnumeration, 0}, {u"retrieveStep", u"Standard", EdpropTypeUint64, 0},
        {u"retainOldStep", u"Standard", EdpropTypeIntegerRange, 0}, {u"droppedStep", u"Standard", EdpropTypeUint64, 0},
    };
    for (u32 i = 0; i < Paintgun4StandardEdpropCount; ++i) {
        SCOPED_TRACE(i);
        const EdpropTypeDesc& d = Paintgun4StandardEdpropTable[i];
        EXPECT_EQ(std::u16string(d.name), rows[i].name);
        EXPECT_EQ(std::u16string(d.editableId), rows[i].name);
        EXPECT_EQ(std::u16string(d.category), rows[i].category);
        EXPECT_EQ(d.type, rows[i].type);
        EXPECT_EQ(d.flags, rows[i].flags);
    }
    // The fixed indexes follow the row order above: 0 is objectName, 1 posOrDel and 6
    // retainOldStep. Reordering the table means changing them.
    EXPECT_EQ(Paintgun4StandardEdpropTable[0].string.maxLength, 128u);
    EXPECT_EQ(Paintgun4StandardEdpropTable[1].posOrDel.maxDistance, 3000000.0);
    EXPECT_EQ(Paintgun4StandardEdpropTable[6].integerRange.maximum, 1);
    // A second call leaves the table as the first made it.
    std::vector<u8> before(sizeof Paintgun4StandardEdpropTable);
    // The comparison is by raw bytes, so pointers count by address: a second call that stored
    // equal text at another address would fail.
    std::memcpy(before.data(), Paintgun4StandardEdpropTable, before.size());
    InitPaintgun4StandardEdprops();
    EXPECT_EQ(std::memcmp(before.data(), Paintgun4StandardEdpropTable, before.size()), 0);
}

TEST(PaintgunEdpropTables, AmmunitionTableAndChecks)
{
    InitPaintgunAmmoHelperEdprops();
    // Names and types are parallel arrays indexed like the table, so a new property needs an entry
    // at the same place in both.
    const char16_t* names[PaintgunAmmoHelperEdpropCount] = {
        u"numAmmo",  u"maxAmmo",         u"minDelay",   u"dropsMultiplier", u"initialVelocity",
        u"explodes", u"color",           u"forceMultiplier", u"effectName", u"effectMagnitude"};
    const EdpropType types[PaintgunAmmoHelperEdpropCount] = {
        EdpropTypeIntegerRange, EdpropTypeIntegerRange, EdpropTypeIntegerRange, EdpropTypeIntegerRange,
        EdpropTypeFloatRange,   EdpropTypeIntegerRange, EdpropTypeEnumeration,  EdpropTypeFloatRange,
        EdpropTypeString,       EdpropTypeFloatRange};
    for (u32 i = 0; i < PaintgunAmmoHelperEdpropCount; ++i) {
        SCOPED_TRACE(i);
        const EdpropTypeDesc& d = PaintgunAmmoHelperEdpropTable[i];
        EXPECT_EQ(std::u16string(d.name), names[i]);
        EXPECT_EQ(std::u16string(d.category), u"PaintgunAmmoHelper");
        EXPECT_EQ(d.type, types[i]);
        EXPECT_EQ(d.flags, 0u);
    }
    const EdpropTypeDesc* t = PaintgunAmmoHelperEdpropTable;
    EXPECT_EQ(t[0].integerRange.maximum, 251);
    EXPECT_EQ(t[1].integerRange.minimum, 1);
    EXPECT_EQ(t[2].integerRange.maximum, 200);
    EXPECT_EQ(t[3].integerRange.maximum, 10);
    EXPECT_EQ(t[4].floatRange.minimum, 1.0f);
    EXPECT_EQ(t[4].floatRange.maximum, 255.0f);
    EXPECT_EQ(t[6].enumeration.count, 6u);
    EXPECT_EQ(std::u16string(t[6].enumeration.names[5]), u"Red");
    EXPECT_EQ(t[8].string.maxLength, 32u);

    EdpropValue v;
    v.type = EdpropTypeIntegerRange;
    // The upper bound is inclusive: 251 is the table's maximum and passes, while 300 is refused.
    v.integerRange = 251;
    EXPECT_TRUE(CheckPaintgunAmmoHelperNumAmmoEdpropValue(v));
    v.integerRange = 300;
    EXPECT_FALSE(CheckPaintgunAmmoHelperNumAmmoEdpropValue(v));
    // Zero is refused because the maximum's own range starts at 1.
    v.integerRange = 0;
    EXPECT_FALSE(CheckPaintgunAmmoHelperMaxAmmoEdpropValue(v));
    v.type = EdpropTypeFloatRange;
    v.floatRange = 255.0f;
    EXPECT_TRUE(CheckPaintgunAmmoHelperInitialVelocityEdpropValue(v));
    v.floatRange = 255.5f;
    EXPECT_FALSE(CheckPaintgunAmmoHelperInitialVelocityEdpropValue(v));
    EXPECT_EQ(RoundPaintgunAmmoHelperInitialVelocity(130.4), 130.0);
    // Halves round up: 130.5 gives 131, where rounding to the even neighbour would give 130.
    EXPECT_EQ(RoundPaintgunAmmoHelperInitialVelocity(130.5), 131.0);
    v.type = EdpropTypeEnumeration;
    // Six colours give indexes 0 to 5, so 5 is the last one and 7 lies past the end.
    v.enumeration = 5;
    EXPECT_TRUE(CheckPaintgunAmmoHelperColorEdpropValue(v));
    v.enumeration = 7;
    EXPECT_FALSE(CheckPaintgunAmmoHelperColorEdpropValue(v));
    v.type = EdpropTypeString;
    // As with the object name, the length limit is exclusive: with a maximum of 32, 31 characters
    // pass and 32 do not.
    v.string = StringIdToStringIdLeaky(GetStringId(std::u16string(31, u'e').c_str()));
    EXPECT_TRUE(CheckPaintgunAmmoHelperEffectNameEdpropValue(v));
    v.string = StringIdToStringIdLeaky(GetStringId(std::u16string(32, u'e').c_str()));
    EXPECT_FALSE(CheckPaintgunAmmoHelperEffectNameEdpropValue(v));
}

}  // namespace
