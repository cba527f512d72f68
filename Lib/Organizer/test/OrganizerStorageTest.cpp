/*
 * Checks how a folder tree becomes key-table entries and how it is read back. An entry reads
 * next@child@time@name and is stored under the prefix plus the node id. Node 0 is the root, so a
 * load starts there, goes down through child and sideways through next. The plain tests pass
 * literal values to the entry functions, while the fixture tests load hand-written tables or save
 * a tree and compare the result. One test drives the tree builder directly with a logging folder,
 * which makes the order of the builder's calls visible.
 */
#include "OrganizerFixture.h"
#include "TestLogCapture.h"

#include "ZamtaRequestApi/Request.h"

#include <cstdint>
#include <filesystem>

namespace {

using OrganizerStorageTest = OrganizerFixture;

TEST(OrganizerEntryTest, GoldenEntries)
{
    const struct
    {
        // A next or child of 0 is written as an empty field. With child 0 the time stays empty
        // too, as in "12@@@A", while a time of 0.0 beside a child is written as 0.000000. For an
        // item, child holds the item id and not a node id.
        u64 next;
        u64 child;
        double time;
        const WChar* name;
        const char* value;
    } cases[] = {
        {0, 7, 0.0, u"My Things", "@7@0.000000@My Things"},  // a root whose first child is 7
        {12, 0, 0.0, u"A", "12@@@A"},                          // an empty folder followed by node 12
        {0, 123456, 0.0, u"", "@123456@0.000000@"},           // a visible item
        {3, 99, 1234.5, u"", "3@99@1234.500000@"},            // a hidden item
        {0, 5, 0.0, u"a@b", "@5@0.000000@a@b"},               // a name holding the separator
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(OrganizerEntryValue(c.next, c.child, c.time, c.name)), c.value);
    EXPECT_EQ(Narrow(OrganizerEntryKey(u"g", 0)), "g0");
    EXPECT_EQ(Narrow(OrganizerEntryKey(u"s04", 17)), "s0417");
    // The largest u64 must come out with all 20 digits, so an id may not pass through a signed or
    // narrower type on its way into the key.
    EXPECT_EQ(Narrow(OrganizerEntryKey(u"w", 18446744073709551615ull)), "w18446744073709551615");
}

TEST(OrganizerEntryTest, LongNamesAreCutToFit)
{
    std::u16string name(200, u'n');
    std::u16string value = OrganizerEntryValue(0, 7, 0.0, name.c_str());
    ASSERT_EQ(value.size(), 191u);
    EXPECT_EQ(Narrow(value.substr(0, 12)), "@7@0.000000@");
    EXPECT_EQ(value.substr(12), std::u16string(179, u'n'));
    // A surrogate pair that would be split is dropped whole.
    std::u16string pairs = std::u16string(178, u'n') + u"\U0001F600";
    // This name has 180 units for 179 places, and a plain cut would keep half of the pair.
    // Dropping both halves gives 12 + 178 = 190.
    value = OrganizerEntryValue(0, 7, 0.0, pairs.c_str());
    EXPECT_EQ(value.size(), 190u);
    EXPECT_EQ(value.back(), u'n');
}

TEST(OrganizerEntryTest, ParsesValuesWithMissingFields)
{
    const struct
    {
        const WChar* value;
        u64 next;
        u64 child;
        double time;
        const char* name;
    } cases[] = {
        {u"@7@0.000000@My Things", 0, 7, 0.0, "My Things"},
        {u"12@@@A", 12, 0, 0.0, "A"},
        {u"@123456@1.500000@", 0, 123456, 1.5, ""},
        {u"5@7", 5, 7, 0.0, ""},  // one "@": the rest reads empty
        {u"5", 5, 0, 0.0, ""},
        {u"", 0, 0, 0.0, ""},
        {u"@", 0, 0, 0.0, ""},
        {u"@@@", 0, 0, 0.0, ""},
        {u"x@y@z@w", 0, 0, 0.0, "@z@w"},  // a field that is no number reads as 0 and one character is skipped
    };
    // Trace of "x@y@z@w": next finds no number at x and skips it, child does the same at the first
    // @ and time at y, so the name starts at the second @. In a well-formed value the same
    // one-character skip steps over the separator.
    for (const auto& c : cases) {
        OrganizerEntry e = OrganizerParseEntry(c.value);
        EXPECT_EQ(e.next, c.next) << Narrow(c.value);
        EXPECT_EQ(e.child, c.child) << Narrow(c.value);
        EXPECT_DOUBLE_EQ(e.time, c.time) << Narrow(c.value);
        EXPECT_EQ(Narrow(e.name), c.name) << Narrow(c.value);
    }
}

TEST_F(OrganizerStorageTest, CounterFollowsLoadedNodeIds)
{
    MemKeyTable table;
    table.set(u"g0", u"@5@0.000000@R");
    table.set(u"g5", u"9@100@0.000000@");
    table.set(u"g9", u"@200@0.000000@");
    root->loadFromStorage(&table, u"g", 0);
    EXPECT_EQ(Tree(root), "100h 200h");
    // The load met ids 5 and 9, so the counter goes on at 10; a lower start could hand out an id
    // that a stored entry already uses. Noting 3 must not move it back, hence 11 next.
    EXPECT_EQ(storage->storageFace()->newNodeId(), 10u);
    storage->storageFace()->noteNodeId(3);
    EXPECT_EQ(storage->storageFace()->newNodeId(), 11u);
}

TEST_F(OrganizerStorageTest, SelfLinkedEntryIsReadOnce)
{
    MemKeyTable table;
    table.set(u"g0", u"@5@0.000000@R");
    // Node 5 names itself as the next node. Unless nodes already read are recognised, this load
    // would never end.
    table.set(u"g5", u"5@100@0.000000@");
    root->loadFromStorage(&table, u"g", 0);
    EXPECT_EQ(Tree(root), "100h");
}

TEST_F(OrganizerStorageTest, StoredCycleEndsTheChain)
{
    TestLogCapture log;
    MemKeyTable table;
    table.set(u"g0", u"@1@0.000000@R");
    table.set(u"g1", u"2@@@F");
    table.set(u"g2", u"1@3@0.000000@G");
    table.set(u"g3", u"@2@0.000000@Inner");  // a folder whose children lead back to its parent
    // Two links lead back here: Inner's child is node 2, which is G itself, and G's next is node
    // 1, which is F. Each ends only its own chain and logs once, so what was read before stays in
    // the tree.
    root->loadFromStorage(&table, u"g", 0);
    EXPECT_EQ(Tree(root), "[F] [G [Inner]]");
    EXPECT_EQ(log.count(u"read twice, chain ended"), 2);
}

TEST_F(OrganizerStorageTest, EmptyFolderReloadsEmpty)
{
    root->setName(u"Root");
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    sub->setName(u"Empty");
    // New items go to the front, so 42 comes before the folder made earlier.
    root->addItem(42);
    MemKeyTable table;
    root->saveToStorage(&table, u"b");
    // 42 is first (node 1), the folder after it takes node 2.
    EXPECT_EQ(table.get(u"b0"), "@1@0.000000@Root");
    EXPECT_EQ(table.get(u"b1"), "2@42@0.000000@");
    EXPECT_EQ(table.get(u"b2"), "@@@Empty");
    PixOrganizerFolder* copy = newRoot();
    copy->loadFromStorage(&table, u"b", 1);
    EXPECT_EQ(Narrow(copy->name()), "Root");
    EXPECT_EQ(Tree(copy), "42h [Empty]");
    copy->release();
}

// A folder of its own that records what the tree builder asks of it.
class LogFolder final : public OrganizerStorageFolder
{
public:
    explicit LogFolder(std::vector<std::string>* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    // The parent owns the children made by addLoadedFolder. release() does nothing, so a call to
    // it cannot free a folder that is still to be deleted here.
    ~LogFolder()
    {
        for (LogFolder* c : children_)
            delete c;
    }
    const WChar* name() override { return name_.c_str(); }
    void setName(const WChar* text) override
    {
        name_ = text;
        put("setName(" + Narrow(name_) + ")");
    }
    u64 nodeId() override { return 0; }
    void setNodeId(u64 id) override { put("setNodeId(" + std::to_string(id) + ")"); }
    // The child writes to the same log under its own tag, which keeps one order across both
    // folders. name_ is set directly because setName would add a line of its own.
    PixOrganizerFolder* addLoadedFolder(const WChar* name, u64 nodeId) override
    {
        put("addLoadedFolder(" + Narrow(name) + "," + std::to_string(nodeId) + ")");
        children_.push_back(new LogFolder(log_, Narrow(name)));
        children_.back()->name_ = name;
        return children_.back();
    }
    // Logs before it answers, so the refused item still appears in the log. The time is cut to a
    // whole number.
    bool addLoadedItem(u64 nodeId, u64 itemId, double time) override
    {
        put("addLoadedItem(" + std::to_string(nodeId) + "," + std::to_string(itemId) + "," +
            std::to_string(static_cast<long long>(time)) + ")");
        return itemId != refuse;
    }
    bool attachLoadedFolder(PixOrganizerFolder* folder) override
    {
        put("attachLoadedFolder(" + Narrow(folder->name()) + ")");
        return true;
    }
    bool entryDirty() override { return false; }
    void setEntryDirty() override {}
    void clearEntryDirty() override {}
    void setSubtreeDirty() override {}
    void clearSubtreeDirty() override {}
    void clearChildDirty(u32) override {}
    bool childInfo(u32, PixOrganizerFolder**, u64*, u64*, double*, bool*) override { return false; }
    void flushRemovedEntries(const WChar*, PixAvCustKeyTable*) override {}
    void release() override {}
    bool isDirty() override { return false; }
    u32 childCount(bool) override { return 0; }
    u32 depth() override { return 0; }
    PixOrganizerFolder* parent() override { return nullptr; }

    u64 refuse = 0;

private:
    void put(const std::string& line) { log_->push_back(tag_ + ":" + line); }
    std::vector<std::string>* log_;
    std::string tag_;
    std::u16string name_;
    std::vector<LogFolder*> children_;
};

// Keeps only the latest outcome, so one requester can serve two requests in turn.
class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { outcome = "complete"; }
    void onRequestError(int code, const WChar* text) override
    {
        outcome = "error(" + std::to_string(code) + "," + Narrow(text) + ")";
    }
    std::string outcome;
};

TEST_F(OrganizerStorageTest, TreeBuilderNeedsOnlyTheFolderFace)
{
    // A stored time of 0 is replaced by the clock's: items 70 and 71 arrive with 500, while 72
    // keeps its own 9.
    clock.setTime(500.0);
    MemKeyTable table;
    table.set(u"i0", u"@1@0.000000@Top");
    table.set(u"i1", u"4@2@0.000000@Sub");
    table.set(u"i2", u"3@70@0.000000@");
    table.set(u"i3", u"@71@0.000000@");
    table.set(u"i4", u"5@72@9.000000@");
    table.set(u"i5", u"@73@0.000000@");  // after the refused item: never read
    std::vector<std::string> log;
    LogFolder folder(&log, "top");
    folder.refuse = 72;
    RecordingRequester requester;
    PixTaskRequest* request = builder->builderFace()->newRequest(&folder, &table, u"i");
    Name name;
    EXPECT_EQ(Narrow(request->name(name)), "TreeBuilderRequest");
    request->setRequester(&requester);
    // The request runs to its end inside startRequest, so log and outcome can be checked right
    // after it.
    request->startRequest();
    // Sub gets its items before it is attached, so the parent receives a complete branch. The
    // refusal of 72 ends the chain at node 4, yet the request still counts as complete.
    const std::vector<std::string> expected = {
        "top:setName(Top)",          "top:setNodeId(0)",           "top:addLoadedFolder(Sub,1)",
        "Sub:addLoadedItem(2,70,500)", "Sub:addLoadedItem(3,71,500)", "top:attachLoadedFolder(Sub)",
        "top:addLoadedItem(4,72,9)"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(requester.outcome, "complete");
    EXPECT_TRUE(table.wasRead(u"i4"));
    EXPECT_FALSE(table.wasRead(u"i5"));

    // With no entry "i0" there is nothing to start from: the request fails and the folder is left
    // untouched, without even a setName call.
    MemKeyTable empty;
    log.clear();
    request = builder->builderFace()->newRequest(&folder, &empty, u"i");
    request->setRequester(&requester);
    request->startRequest();
    EXPECT_EQ(requester.outcome, "error(1,Folder load failed.)");
    EXPECT_TRUE(log.empty());
}

TEST_F(OrganizerStorageTest, SaveAndReloadThroughAFile)
{
    // The seed and the fixture's address go into the name so that runs side by side are unlikely
    // to share a directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zamta-organizer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    {
        FileResource resource(dir.string());
        resource.setName(u"Folders.conf");
        resource.load(3);
        // The names in this test hold an accented letter, a surrogate pair, the separator @ and a
        // tab, all of which must survive the trip through the file.
        root->setName(u"My Things \u00e9\U0001F600");
        root->addItem(3);
        PixOrganizerFolder* a = root->newFolder(nullptr);
        a->setName(u"A@tab\there");
        a->addItem(10);
        a->addItem(11);
        PixOrganizerFolderIterator* last = a->lastChild();
        // A position puts the new folder after that child, null puts it in front. With items also
        // going first, this folder reads 11, 10, [Inner].
        PixOrganizerFolder* inner = a->newFolder(last);
        last->release();
        inner->setName(u"Inner");
        root->addItem(4);
        PixOrganizerFolderIterator* hidden = root->findItem(11, true);
        hidden->setTime(777.25);
        hidden->release();
        root->saveToStorage(resource.keyTable(), u"g");
        resource.save();
        // A later change rewrites only what it touches.
        PixOrganizerFolderIterator* gone = root->findItem(3, true);
        root->deleteItem(gone);
        gone->release();
        root->saveToStorage(resource.keyTable(), u"g");
        resource.save();
    }
    // The first resource is gone by now, so whatever this one returns was read from the file and
    // not from a table still in memory.
    FileResource reloaded(dir.string());
    reloaded.setName(u"Folders.conf");
    reloaded.load(3);
    PixOrganizerFolder* copy = newRoot();
    copy->loadFromStorage(reloaded.keyTable(), u"g", 0);
    EXPECT_EQ(Tree(copy), "4h [A@tab\there 11h 10h [Inner]]");
    EXPECT_EQ(copy->name(), std::u16string(u"My Things \u00e9\U0001F600"));
    PixOrganizerFolderIterator* it = copy->findItem(11, true);
    EXPECT_DOUBLE_EQ(it->time(), 777.25);
    it->release();
    copy->release();
    std::filesystem::remove_all(dir);
}

}  // namespace
