// Container nodes: children owned and made on demand, child infos and their iteration, node
// types and reference counting.
#include "ScriptHookTestSupport.h"

#include <set>

namespace {

std::vector<std::u16string> ChildNames(PixScriptHookContainer* container, ScriptHookNodeType filter)
{
    std::vector<std::u16string> names;
    PixScriptHookContainerIterator* it = container->children();
    it->reset(filter);
    const ScriptHookChildInfo* info = nullptr;
    ScriptHookNodeType type = ScriptHookNodeTypeNull;
    while (it->next(&info, &type) == 0) {
        EXPECT_EQ(type, info->type);
        names.push_back(info->name);
    }
    EXPECT_EQ(it->next(&info, &type), 1);
    it->deleteMe();
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ScriptHookNodeType, NamesEachTypeAndNoOther)
{
    struct Case
    {
        unsigned type;
        const WChar* text;
    } cases[] = {{0, u"Null"}, {1, u"Container"}, {2, u"Value"}, {3, u"Method"}, {4, nullptr}, {0xFFFFFFFFu, nullptr}};
    for (const Case& c : cases) {
        const WChar* text = ScriptHookNodeTypeToString(static_cast<ScriptHookNodeType>(c.type));
        EXPECT_EQ(Text(text), Text(c.text)) << c.type;
    }
}

TEST_F(ScriptHookTest, NodesShowOnlyTheirOwnFace)
{
    ScriptHookContainerMixInBase* container = NewScriptHookContainerNode();
    ScriptHookValueHelper* value = NewScriptHookValueNode(u"v", false);
    EchoMethod* method = new EchoMethod;

    EXPECT_EQ(container->type(), ScriptHookNodeTypeContainer);
    EXPECT_NE(container->myScriptHookContainer(), nullptr);
    EXPECT_EQ(container->myScriptHookValue(), nullptr);
    EXPECT_EQ(container->myScriptHookMethod(), nullptr);
    EXPECT_EQ(container->myScriptHookContainer()->myScriptHookModifiableContainer(), container->myScriptHookContainer());

    EXPECT_EQ(value->type(), ScriptHookNodeTypeValue);
    EXPECT_EQ(value->myScriptHookContainer(), nullptr);
    EXPECT_NE(value->myScriptHookValue(), nullptr);
    EXPECT_EQ(value->myScriptHookMethod(), nullptr);

    EXPECT_EQ(method->type(), ScriptHookNodeTypeMethod);
    EXPECT_EQ(method->myScriptHookContainer(), nullptr);
    EXPECT_EQ(method->myScriptHookValue(), nullptr);
    EXPECT_NE(method->myScriptHookMethod(), nullptr);

    EXPECT_EQ(container->version(), 0u);
    EXPECT_EQ(container->parent(), nullptr);
    container->releaseScriptHookNodeRef();
    value->releaseScriptHookNodeRef();
    method->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, AddedChildrenAreFoundWithAReferenceAndEachChangeGrowsTheVersion)
{
    int deaths = 0;
    CountedContainer* root = new CountedContainer(&deaths);
    PixScriptHookContainer* c = root->myScriptHookContainer();
    CountedValue* a = new CountedValue(&deaths);
    CountedValue* b = new CountedValue(&deaths);

    EXPECT_EQ(c->child(u"a"), nullptr);
    EXPECT_EQ(c->addChild(u"a", a), Ok);
    EXPECT_EQ(root->version(), 1u);
    EXPECT_EQ(a->parent(), static_cast<PixScriptHookParent*>(root));
    EXPECT_EQ(c->addChild(u"b", b), Ok);
    EXPECT_EQ(root->version(), 2u);
    EXPECT_EQ(root->numChildren(), 2u);

    PixScriptHookContainedNode* found = c->child(u"a");
    EXPECT_EQ(found, static_cast<PixScriptHookContainedNode*>(a));
    EXPECT_EQ(c->child(u"A"), nullptr);

    // The tree's reference goes with the removal; the one child() gave keeps the node alive.
    EXPECT_EQ(c->removeChild(u"a"), Ok);
    EXPECT_EQ(root->version(), 3u);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(c->child(u"a"), nullptr);
    found->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);

    EXPECT_EQ(c->removeChild(u"b"), Ok);
    EXPECT_EQ(deaths, 2);
    root->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 3);
}

TEST_F(ScriptHookTest, AddAndRemoveRefuseWhatTheyCannotDo)
{
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    ScriptHookContainerMixInBase* other = NewScriptHookContainerNode();
    PixScriptHookContainer* c = root->myScriptHookContainer();
    ScriptHookValueHelper* first = NewScriptHookValueNode(u"1", false);
    ScriptHookValueHelper* spare = NewScriptHookValueNode(u"2", false);
    ASSERT_EQ(c->addChild(u"x", first), Ok);
    const unsigned version = root->version();

    const std::u16string name64(64, u'n');
    const std::u16string name65(65, u'n');
    struct Case
    {
        const WChar* name;
        PixScriptHookContainedNode* node;
    } refused[] = {
        {u"x", spare},               // the name is taken
        {nullptr, spare},            // no name
        {u"", spare},                // empty name
        {name65.c_str(), spare},     // too long for a child name
        {u"y", nullptr},             // no node
        {u"y", first},               // already in a tree
        {u"self", root},             // the container itself
    };
    for (const Case& r : refused)
        EXPECT_EQ(c->addChild(r.name, r.node), Error) << Narrow(r.name);
    EXPECT_EQ(root->version(), version);
    EXPECT_EQ(c->removeChild(u"nobody"), Error);
    EXPECT_EQ(c->removeChild(nullptr), Error);
    EXPECT_EQ(root->version(), version);

    // The longest name fits, and a node removed from one tree may join another.
    EXPECT_EQ(c->addChild(name64.c_str(), spare), Ok);
    PixScriptHookContainedNode* found = c->child(name64.c_str());
    EXPECT_EQ(found, static_cast<PixScriptHookContainedNode*>(spare));
    found->releaseScriptHookNodeRef();
    first->acquireScriptHookNodeRef();
    EXPECT_EQ(c->removeChild(u"x"), Ok);
    EXPECT_EQ(other->myScriptHookContainer()->addChild(u"moved", first), Ok);

    root->releaseScriptHookNodeRef();
    other->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, ChildrenIterateTheChildInfosWithTypeFilters)
{
    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    PixScriptHookContainer* c = root->myScriptHookContainer();
    EXPECT_TRUE(ChildNames(c, ScriptHookNodeTypeNull).empty());
    c->addChild(u"v1", NewScriptHookValueNode(u"1", false));
    c->addChild(u"v2", NewScriptHookValueNode(u"2", true));
    c->addChild(u"dir", NewScriptHookContainerNode());
    c->addChild(u"call", new EchoMethod);

    struct Case
    {
        ScriptHookNodeType filter;
        std::vector<std::u16string> names;
    } cases[] = {
        {ScriptHookNodeTypeNull, {u"call", u"dir", u"v1", u"v2"}},
        {ScriptHookNodeTypeValue, {u"v1", u"v2"}},
        {ScriptHookNodeTypeContainer, {u"dir"}},
        {ScriptHookNodeTypeMethod, {u"call"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ChildNames(c, k.filter), k.names) << k.filter;

    // reset starts over with a new filter.
    PixScriptHookContainerIterator* it = c->children();
    it->reset(ScriptHookNodeTypeContainer);
    const ScriptHookChildInfo* info = nullptr;
    ScriptHookNodeType type{};
    ASSERT_EQ(it->next(&info, &type), 0);
    EXPECT_EQ(Text(info->name), u"dir");
    EXPECT_EQ(it->next(&info, &type), 1);
    it->reset(ScriptHookNodeTypeMethod);
    ASSERT_EQ(it->next(&info, &type), 0);
    EXPECT_EQ(type, ScriptHookNodeTypeMethod);
    it->deleteMe();

    EXPECT_EQ(c->removeChild(u"v1"), Ok);
    EXPECT_EQ(ChildNames(c, ScriptHookNodeTypeValue), std::vector<std::u16string>{u"v2"});

    const unsigned version = root->version();
    c->removeAllChildren();
    EXPECT_EQ(root->version(), version + 1);
    EXPECT_TRUE(ChildNames(c, ScriptHookNodeTypeNull).empty());
    EXPECT_EQ(root->numChildren(), 0u);
    EXPECT_EQ(c->child(u"dir"), nullptr);
    root->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, RemoveAllChildrenAndDeletionReleaseOwnedChildren)
{
    int deaths = 0;
    CountedContainer* root = new CountedContainer(&deaths);
    PixScriptHookContainer* c = root->myScriptHookContainer();
    c->addChild(u"a", new CountedValue(&deaths));
    c->addChild(u"b", new CountedValue(&deaths));
    CountedValue* kept = new CountedValue(&deaths);
    c->addChild(u"kept", kept);
    kept->acquireScriptHookNodeRef();

    c->removeAllChildren();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(kept->parent(), nullptr);

    c->addChild(u"c", new CountedValue(&deaths));
    c->addChild(u"d", new CountedValue(&deaths));
    root->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 5);  // the container and its two children
    EXPECT_EQ(kept->parent(), nullptr);
    kept->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 6);
}

TEST_F(ScriptHookTest, AnIteratorKeepsItsContainerAlive)
{
    int deaths = 0;
    CountedContainer* root = new CountedContainer(&deaths);
    root->myScriptHookContainer()->addChild(u"a", NewScriptHookValueNode(u"1", false));
    PixScriptHookContainerIterator* it = root->children();
    root->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 0);
    const ScriptHookChildInfo* info = nullptr;
    ScriptHookNodeType type{};
    ASSERT_EQ(it->next(&info, &type), 0);
    EXPECT_EQ(Text(info->name), u"a");
    it->deleteMe();
    EXPECT_EQ(deaths, 1);
}

// --- Children made on demand ----------------------------------------------------------------

TEST_F(ScriptHookTest, OnDemandChildrenAreMadeOnlyWhereTheContainerKnowsOne)
{
    int deaths = 0;
    int childDeaths = 0;
    OnDemandContainer* dir = new OnDemandContainer(&deaths, &childDeaths);
    PixScriptHookContainer* c = dir->myScriptHookContainer();
    // No child infos yet: nothing is asked for.
    EXPECT_EQ(c->child(u"k"), nullptr);
    EXPECT_EQ(dir->made, 0);
    ASSERT_EQ(dir->addChildInfo(u"k", ScriptHookNodeTypeValue), Ok);
    EXPECT_EQ(dir->addChildInfo(u"k", ScriptHookNodeTypeValue), Error);
    EXPECT_EQ(dir->addChildInfo(std::u16string(65, u'k').c_str(), ScriptHookNodeTypeValue), Error);
    EXPECT_EQ(ChildNames(c, ScriptHookNodeTypeValue), std::vector<std::u16string>{u"k"});

    EXPECT_EQ(c->child(u"refused"), nullptr);
    PixScriptHookContainedNode* k = c->child(u"k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(dir->made, 1);
    EXPECT_EQ(k->parent(), static_cast<PixScriptHookParent*>(dir));
    // The instantiated child is returned again, not made again.
    PixScriptHookContainedNode* again = c->child(u"k");
    EXPECT_EQ(again, k);
    EXPECT_EQ(dir->made, 1);
    again->releaseScriptHookNodeRef();

    // The child keeps its container alive after the container's maker lets go.
    dir->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 0);
    k->releaseScriptHookNodeRef();
    EXPECT_EQ(childDeaths, 1);
    EXPECT_EQ(deaths, 1);
}

TEST_F(ScriptHookTest, AChildMadeAgainContinuesFromItsLastVersion)
{
    int deaths = 0;
    int childDeaths = 0;
    OnDemandContainer* dir = new OnDemandContainer(&deaths, &childDeaths);
    PixScriptHookContainer* c = dir->myScriptHookContainer();
    dir->addChildInfo(u"k", ScriptHookNodeTypeValue);

    PixScriptHookContainedNode* k = c->child(u"k");
    ASSERT_NE(k, nullptr);
    for (int i = 0; i < 3; ++i)
        k->myScriptHookValue()->setValue(u"x");
    EXPECT_EQ(k->version(), 3u);
    k->releaseScriptHookNodeRef();
    EXPECT_EQ(childDeaths, 1);

    k = c->child(u"k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(dir->made, 2);
    EXPECT_EQ(k->version(), 3u);
    k->releaseScriptHookNodeRef();

    // A change recorded while no instance lives shows in the next one.
    dir->childChanged(u"k");
    dir->childChanged(u"unknown");
    k = c->child(u"k");
    EXPECT_EQ(k->version(), 4u);
    k->releaseScriptHookNodeRef();
    dir->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(childDeaths, 3);
}

TEST_F(ScriptHookTest, AnOnDemandChildForgottenByItsContainerStillEndsCleanly)
{
    int deaths = 0;
    int childDeaths = 0;
    OnDemandContainer* dir = new OnDemandContainer(&deaths, &childDeaths);
    PixScriptHookContainer* c = dir->myScriptHookContainer();
    dir->addChildInfo(u"k", ScriptHookNodeTypeValue);
    PixScriptHookContainedNode* first = c->child(u"k");
    ASSERT_EQ(c->removeChild(u"k"), Ok);
    // A new instance under the same name may not be mistaken for the forgotten one.
    dir->addChildInfo(u"k", ScriptHookNodeTypeValue);
    PixScriptHookContainedNode* second = c->child(u"k");
    ASSERT_NE(second, first);
    dir->releaseScriptHookNodeRef();
    first->releaseScriptHookNodeRef();
    EXPECT_EQ(childDeaths, 1);
    EXPECT_EQ(deaths, 0);
    PixScriptHookContainedNode* same = c->child(u"k");
    EXPECT_EQ(same, second);
    same->releaseScriptHookNodeRef();
    second->releaseScriptHookNodeRef();
    EXPECT_EQ(childDeaths, 2);
    EXPECT_EQ(deaths, 1);
}
