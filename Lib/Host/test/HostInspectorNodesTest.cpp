// The host's records under "thobs" in the script-hook tree of a client host.
#include "Host/HostInspectorNodes.h"

#include "Env/PoxHashingEnvironment.h"
#include "HostManFixture.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookTree.h"
#include "TestEditable.h"
#include "TestPresence.h"

#include <set>

namespace {

// A plain function over a static table, so that the fixture can install it in the global
// TestDobPresence. An index outside 0 to 255 gives null, the same answer as an empty slot.
void* PresenceAt(int index);
// A test that puts a presence here hands it over: the fixture's destructor deletes each one and
// clears its slot, so the next test starts with an empty table.
void* gPresences[256] = {};
void* PresenceAt(int index) { return index >= 0 && index < 256 ? gPresences[index] : nullptr; }

// Keeps only the low byte of each character, which is enough for the ASCII names and values
// compared here. Null gives an empty string.
std::string Narrow(const WChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// Gives each test a client host with its own environment and script-hook tree. The tests add
// objects with sob() and then read the tree by path from the root, without touching the host's
// nodes directly.
class HostInspectorNodesTest : public ::testing::Test
{
public:
    HostInspectorNodesTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        root = NewScriptHookContainerNode();
        SetScriptHookRootNode(env->environment(), root);
        host = NewHostMan();
        host->setName(u"client");
        host->setEnvironment(env->environment());
        host->setEventQueue(vq.queue());
        host->setWorld(&world);
        host->setDistributor(&dist);
        host->setOwnHostAddress(Ip(10, 0, 0, 1), OwnPort);
        host->setNoStartSpacing(true);
        host->setRunMode(RunModeOperating);
        TestDobPresence = PresenceAt;
    }
    ~HostInspectorNodesTest() override
    {
        // The host goes first, while the environment, tree, world, queue and sink it was given
        // still exist. It may already be null when a test deleted it.
        delete host;
        TestDobPresence = nullptr;
        // Tests point this at an editable local to their own body, so it must not carry over to
        // the next test.
        TestDobEditable = nullptr;
        for (void*& p : gPresences) {
            if (p != nullptr)
                DeleteTestPresence(p);
            p = nullptr;
        }
        // The environment lets go of the root before the fixture drops its own reference to it.
        SetScriptHookRootNode(env->environment(), nullptr);
        root->releaseScriptHookNodeRef();
        env->deleteMe();
    }
    // Adds a new TestDob under doid, lets 0.01 s of virtual time pass and returns what the host
    // then finds under that id.
    HostManDira* sob(u64 doid)
    {
        auto* object = static_cast<TestDob*>(world.newDira(StringId(TestDob::Clide), u"TestDob:local"));
        host->addDira(object, doid, StringId(TestDob::Clide));
        vq.advance(0.01);
        return host->findDira(doid);
    }
    // The value at path, or "(none)" when no node is there.
    std::string value(const WChar* path)
    {
        PixScriptHookNode* node = ScriptHookNodeAtPath(root, path);
        if (node == nullptr)
            return "(none)";
        // The text is copied before the reference is released, so it is not read from a node that
        // may be gone.
        std::string out = node->myScriptHookValue() != nullptr ? Narrow(node->myScriptHookValue()->value()) : "(no value)";
        node->releaseScriptHookNodeRef();
        return out;
    }
    bool exists(const WChar* path)
    {
        PixScriptHookNode* node = ScriptHookNodeAtPath(root, path);
        if (node != nullptr)
            node->releaseScriptHookNodeRef();
        // Only compares the pointer with null; the node is not used after its release.
        return node != nullptr;
    }
    // A missing node, a node that is no container and a container without children all give an
    // empty set, so a test for "no children" has to check exists() as well. Being a set, it shows
    // neither order nor duplicates.
    std::set<std::string> childNames(const WChar* path)
    {
        std::set<std::string> names;
        PixScriptHookNode* node = ScriptHookNodeAtPath(root, path);
        if (node == nullptr || node->myScriptHookContainer() == nullptr)
            return names;
        PixScriptHookContainerIterator* it = node->myScriptHookContainer()->children();
        const ScriptHookChildInfo* info = nullptr;
        ScriptHookNodeType type{};
        // The limit of 1000 ends the loop even if the iterator never reports its end.
        for (int i = 0; i < 1000 && it->next(&info, &type) == 0; ++i)
            names.insert(Narrow(info->name));
        it->deleteMe();
        node->releaseScriptHookNodeRef();
        return names;
    }

    VirtualQueue vq{1000.0, 1024};
    TestWorld world;
    RecordingSink dist;
    PoxHashingEnvironment* env = nullptr;
    ScriptHookContainerMixInBase* root = nullptr;
    HostMan* host = nullptr;
};

}  // namespace

TEST_F(HostInspectorNodesTest, RecordsAreListedByDoidWithClideAndState)
{
    ASSERT_NE(host->inspectorNode(), nullptr);
    sob(10);
    // This id does not fit in 32 bits, so a shortened id would show up as a different name.
    sob(12345678901ull);
    EXPECT_EQ(childNames(u"thobs"), (std::set<std::string>{"10", "12345678901"}));
    EXPECT_EQ(childNames(u"thobs/10"), (std::set<std::string>{"clide", "state", "edprops"}));
    EXPECT_EQ(value(u"thobs/10/clide"), "TestDob");
    EXPECT_EQ(value(u"thobs/12345678901/state"), "Operating");
    EXPECT_FALSE(exists(u"thobs/11"));
    EXPECT_FALSE(exists(u"thobs/abc"));
    EXPECT_FALSE(exists(u"thobs/10/nothing"));
    // An object without an editable face: an edprops container without children.
    ASSERT_TRUE(exists(u"thobs/10/edprops"));
    EXPECT_TRUE(childNames(u"thobs/10/edprops").empty());
}

TEST_F(HostInspectorNodesTest, EdpropsShowTheirTypeAndValue)
{
    TestEditable editable;
    const u32 size = editable.addInteger(u"size", 7);
    const u32 where = editable.add(u"posOrDel", EdpropTypePosOrDel);
    editable.edprop(where).value.posOrDel.posMode = 3;
    editable.edprop(where).value.posOrDel.posDelegate = 42;
    TestEditable part;
    part.addInteger(u"count", -3);
    editable.addChild(u"part", &part);
    TestDobEditable = &editable;
    sob(10);
    EXPECT_EQ(childNames(u"thobs/10/edprops"), (std::set<std::string>{"size", "posOrDel", "part"}));
    EXPECT_EQ(childNames(u"thobs/10/edprops/size"), (std::set<std::string>{"type", "value"}));
    EXPECT_EQ(value(u"thobs/10/edprops/size/type"), "I");
    EXPECT_EQ(value(u"thobs/10/edprops/size/value"), "7");
    EXPECT_EQ(value(u"thobs/10/edprops/posOrDel/type"), "P");
    EXPECT_EQ(value(u"thobs/10/edprops/posOrDel/value"), "CarriedAndHidden by 42");
    // Changed after the earlier reads and without adding the object again: the next read must show
    // the new value. Mode 3 named the delegate, mode 0 prints the position.
    editable.edprop(where).value.posOrDel.posMode = 0;
    editable.edprop(where).value.posOrDel.position = Triple(1.5, -2, 3);
    EXPECT_EQ(value(u"thobs/10/edprops/posOrDel/value"), "OutAndAbout ( 1.500000, -2.000000, 3.000000 )");
    // A child editable is a container of its own edprops.
    EXPECT_EQ(value(u"thobs/10/edprops/part/count/value"), "-3");
    EXPECT_FALSE(exists(u"thobs/10/edprops/size/other"));
    (void)size;
}

TEST_F(HostInspectorNodesTest, PresencesAreFoundFromTheAskedIndexUp)
{
    gPresences[0] = NewTestPresence(10, Triple(1, 2, 3));
    gPresences[5] = NewTestPresence(10, Triple(4, 5, 6), false);
    sob(10);
    // The listing names only the slots that are filled, while a lookup by path also accepts a
    // number in between, such as presence3 below.
    EXPECT_EQ(childNames(u"thobs/10"), (std::set<std::string>{"clide", "state", "edprops", "presence0", "presence5"}));
    EXPECT_EQ(childNames(u"thobs/10/presence0"), (std::set<std::string>{"interactions", "position"}));
    EXPECT_EQ(value(u"thobs/10/presence0/position"), "( 1.000000, 2.000000, 3.000000 )");
    // Number 3 finds the presence 5, which cannot say where it is.
    EXPECT_EQ(value(u"thobs/10/presence3/position"), "( 0.000000, 0.000000, 0.000000 )");
    // Slots 6 to 255 are empty, so a search upwards from 6 or 255 finds nothing, and 511 lies past
    // the table.
    EXPECT_FALSE(exists(u"thobs/10/presence255"));
    EXPECT_FALSE(exists(u"thobs/10/presence511"));
    EXPECT_FALSE(exists(u"thobs/10/presence6"));
    // Without interactions to offer only the title shows.
    EXPECT_EQ(childNames(u"thobs/10/presence0/interactions"), (std::set<std::string>{"labelTitle"}));
    EXPECT_EQ(value(u"thobs/10/presence0/interactions/labelTitle"), "not available");
}

TEST_F(HostInspectorNodesTest, TheNodeLeavesTheTreeWithTheHost)
{
    sob(10);
    EXPECT_TRUE(exists(u"thobs/10"));
    delete host;
    // Keeps the fixture's destructor from deleting the host a second time. The root belongs to the
    // fixture, so the tree can still be searched.
    host = nullptr;
    EXPECT_FALSE(exists(u"thobs"));
}
