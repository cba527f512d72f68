// Nodes by path, adding and removing at paths, path escaping and the root in the environment.
#include "ScriptHookTestSupport.h"

#include "Env/PoxHashingEnvironment.h"
#include "ScriptHook/ScriptHookTree.h"

namespace {

// Builds:  root/a/b (value "ab"), root/a/c/d (value "acd"), root/v (value "v"),
//          root/"x/y" (value "slash"), root/<64 units> (value "long")
class ScriptHookTreeTest : public ScriptHookTest
{
protected:
    void SetUp() override
    {
        ScriptHookTest::SetUp();
        root = NewScriptHookContainerNode();
        ScriptHookContainerMixInBase* a = NewScriptHookContainerNode();
        ScriptHookContainerMixInBase* c = NewScriptHookContainerNode();
        ASSERT_EQ(root->addChild(u"a", a), Ok);
        ASSERT_EQ(a->addChild(u"b", NewScriptHookValueNode(u"ab", false)), Ok);
        ASSERT_EQ(a->addChild(u"c", c), Ok);
        ASSERT_EQ(c->addChild(u"d", NewScriptHookValueNode(u"acd", false)), Ok);
        ASSERT_EQ(root->addChild(u"v", NewScriptHookValueNode(u"v", false)), Ok);
        ASSERT_EQ(root->addChild(u"x/y", NewScriptHookValueNode(u"slash", false)), Ok);
        ASSERT_EQ(root->addChild(std::u16string(64, u'L').c_str(), NewScriptHookValueNode(u"long", false)), Ok);
    }
    void TearDown() override
    {
        root->releaseScriptHookNodeRef();
        ScriptHookTest::TearDown();
    }

    // The value at path, "(container)", or "(none)".
    std::u16string at(const WChar* path)
    {
        PixScriptHookNode* node = ScriptHookNodeAtPath(root, path);
        if (node == nullptr)
            return u"(none)";
        std::u16string text = node->myScriptHookValue() != nullptr ? Text(node->myScriptHookValue()->value())
                                                                   : std::u16string(u"(container)");
        node->releaseScriptHookNodeRef();
        return text;
    }

    ScriptHookContainerMixInBase* root = nullptr;
};

} // namespace

TEST_F(ScriptHookTreeTest, PathsResolveLikeTheTreeIsBuilt)
{
    const std::u16string long70 = std::u16string(64, u'L') + u"EXTRA!";
    struct Case
    {
        std::u16string path;
        std::u16string expected;
    } cases[] = {
        {u"a/b", u"ab"},
        {u"/a/b", u"ab"},
        {u"a/c/d", u"acd"},
        {u"a/c/d/", u"acd"},
        {u"a//b", u"ab"},
        {u"v", u"v"},
        {u"a", u"(container)"},
        {u"", u"(container)"},
        {u"/", u"(container)"},
        {u"x\\/y", u"slash"},
        {u"/x\\/y", u"slash"},
        {u"x/y", u"(none)"},
        {long70, u"long"},
        {u"a/missing", u"(none)"},
        {u"missing/b", u"(none)"},
        {u"v/under-a-value", u"(none)"},
        {u"a/b/c", u"(none)"},
        {u"//a", u"(none)"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(at(k.path.c_str()), k.expected) << Narrow(k.path.c_str());
    EXPECT_EQ(ScriptHookNodeAtPath(nullptr, u"a"), nullptr);
    EXPECT_EQ(at(nullptr), u"(container)");
}

TEST_F(ScriptHookTreeTest, ResolvingAPathTakesExactlyOneReference)
{
    int deaths = 0;
    ASSERT_EQ(AddScriptHookNodeAtPath(root, new CountedValue(&deaths), u"a/c/counted"), Ok);
    PixScriptHookNode* node = ScriptHookNodeAtPath(root, u"a/c/counted");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(RemoveScriptHookNodeAtPath(root, u"a/c/counted"), Ok);
    EXPECT_EQ(deaths, 0);
    node->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);

    // The containers along the way, and the start, keep only their own references.
    PixScriptHookNode* a = ScriptHookNodeAtPath(root, u"a");
    int containerDeaths = 0;
    ASSERT_EQ(AddScriptHookNodeAtPath(root, new CountedContainer(&containerDeaths), u"a/counted"), Ok);
    for (int i = 0; i < 3; ++i) {
        PixScriptHookNode* again = ScriptHookNodeAtPath(root, u"a/counted/");
        again->releaseScriptHookNodeRef();
    }
    a->releaseScriptHookNodeRef();
    ASSERT_EQ(RemoveScriptHookNodeAtPath(root, u"a/counted"), Ok);
    EXPECT_EQ(containerDeaths, 1);
}

TEST_F(ScriptHookTreeTest, AddAndRemoveAtPaths)
{
    struct Case
    {
        std::u16string path;
        Result add;
        std::u16string lookup;  // where the added node is found afterwards
    } cases[] = {
        {u"a/c/new", Ok, u"a/c/new"},
        {u"top", Ok, u"top"},
        {u"/rooted", Ok, u"rooted"},
        {u"a/esc\\/aped", Ok, u"a/esc\\/aped"},
        {u"a/b", Error, u""},          // the name is taken
        {u"missing/new", Error, u""},  // no such container
        {u"v/new", Error, u""},        // a value is no container
        {u"a/", Error, u""},           // empty name
        {u"", Error, u""},
        {u"a/" + std::u16string(65, u'n'), Error, u""},  // name too long
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Narrow(k.path.c_str()));
        int deaths = 0;
        CountedValue* node = new CountedValue(&deaths);
        node->setValue(u"added");
        EXPECT_EQ(AddScriptHookNodeAtPath(root, node, k.path.c_str()), k.add);
        if (k.add != Ok) {
            // The caller keeps its node.
            EXPECT_EQ(node->parent(), nullptr);
            node->releaseScriptHookNodeRef();
            EXPECT_EQ(deaths, 1);
            continue;
        }
        EXPECT_EQ(at(k.lookup.c_str()), u"added");
        EXPECT_EQ(RemoveScriptHookNodeAtPath(root, k.path.c_str()), Ok);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(at(k.lookup.c_str()), u"(none)");
        EXPECT_EQ(RemoveScriptHookNodeAtPath(root, k.path.c_str()), Error);
    }
    EXPECT_EQ(AddScriptHookNodeAtPath(root, nullptr, u"a/none"), Error);
    EXPECT_EQ(AddScriptHookNodeAtPath(nullptr, nullptr, u"a/none"), Error);
    EXPECT_EQ(RemoveScriptHookNodeAtPath(root, nullptr), Error);
    EXPECT_EQ(RemoveScriptHookNodeAtPath(root, u"v/x"), Error);
    EXPECT_EQ(RemoveScriptHookNodeAtPath(root, u"a/"), Error);
}

TEST_F(ScriptHookTreeTest, PathsUpToTheLimitAreAccepted)
{
    // 383 units of path: a chain of containers named "n", then the new child.
    std::u16string path;
    PixScriptHookNode* parent = root;
    parent->acquireScriptHookNodeRef();
    while (path.size() + 2 + 12 <= ScriptHookPathMax) {
        ScriptHookContainerMixInBase* next = NewScriptHookContainerNode();
        ASSERT_EQ(parent->myScriptHookContainer()->addChild(u"n", next), Ok);
        next->acquireScriptHookNodeRef();
        parent->releaseScriptHookNodeRef();
        parent = next;
        path += path.empty() ? u"n" : u"/n";
    }
    parent->releaseScriptHookNodeRef();
    std::u16string full = u"/" + path + u"/z";
    while (full.size() < ScriptHookPathMax)
        full += u'z';
    ASSERT_EQ(full.size(), ScriptHookPathMax);
    // One unit more is refused, though its name would fit a container.
    ScriptHookValueHelper* refused = NewScriptHookValueNode(u"deeper", false);
    EXPECT_EQ(AddScriptHookNodeAtPath(root, refused, (full + u"z").c_str()), Error);
    EXPECT_EQ(refused->parent(), nullptr);
    refused->releaseScriptHookNodeRef();
    ScriptHookValueHelper* value = NewScriptHookValueNode(u"deep", false);
    EXPECT_EQ(AddScriptHookNodeAtPath(root, value, full.c_str()), Ok);
    EXPECT_EQ(at(full.c_str()), u"deep");
    EXPECT_EQ(RemoveScriptHookNodeAtPath(root, full.c_str()), Ok);
    EXPECT_EQ(at(full.c_str()), u"(none)");
}

TEST(ScriptHookEscaping, AddEscapingEscapesTheEscapeAndTheSpecialCharacter)
{
    struct Case
    {
        std::u16string text;
        size_t capacity;
        int length;
        std::u16string result;
    } cases[] = {
        {u"plain", 16, 5, u"plain"},
        {u"a/b", 16, 4, u"a\\/b"},
        {u"a\\b", 16, 4, u"a\\\\b"},
        {u"//", 16, 4, u"\\/\\/"},
        {u"/", 3, 2, u"\\/"},  // exactly fits with its terminator
        {u"/", 2, -1, u"/"},   // does not fit: unchanged
        {u"a/b/c", 6, -1, u"a/b/c"},
        {u"", 1, 0, u""},
    };
    for (const Case& k : cases) {
        std::vector<WChar> buffer(32, u'#');
        std::copy(k.text.begin(), k.text.end(), buffer.begin());
        buffer[k.text.size()] = 0;
        EXPECT_EQ(AddEscapingToString(buffer.data(), k.capacity, u'\\', u'/'), k.length) << Narrow(k.text.c_str());
        EXPECT_EQ(std::u16string(buffer.data()), k.result) << Narrow(k.text.c_str());
        // Nothing is written beyond the capacity.
        EXPECT_EQ(buffer[std::max(k.capacity, k.text.size() + 1)], u'#');
    }
    EXPECT_EQ(AddEscapingToString(nullptr, 4, u'\\', u'/'), 0);
}

TEST(ScriptHookEscaping, RemoveEscapingDropsEveryEscapeCharacter)
{
    struct Case
    {
        std::u16string text;
        std::u16string result;
    } cases[] = {
        {u"plain", u"plain"}, {u"a\\/b", u"a/b"}, {u"\\\\", u""}, {u"\\", u""}, {u"a\\b\\c", u"abc"}, {u"", u""},
    };
    for (const Case& k : cases) {
        std::u16string text = k.text;
        EXPECT_EQ(RemoveEscapingFromString(text.data(), u'\\'), static_cast<int>(k.result.size()));
        EXPECT_EQ(std::u16string(text.c_str()), k.result) << Narrow(k.text.c_str());
    }
}

TEST_F(ScriptHookTreeTest, AnEscapedNameRoundTripsThroughAPath)
{
    std::u16string name = u"a/b";
    std::vector<WChar> buffer(name.begin(), name.end());
    buffer.resize(16, 0);
    ASSERT_EQ(AddEscapingToString(buffer.data(), buffer.size(), u'\\', u'/'), 4);
    const std::u16string path = u"a/c/" + std::u16string(buffer.data());
    ASSERT_EQ(AddScriptHookNodeAtPath(root, NewScriptHookValueNode(u"found", false), path.c_str()), Ok);
    PixScriptHookNode* c = ScriptHookNodeAtPath(root, u"a/c");
    PixScriptHookContainedNode* child = c->myScriptHookContainer()->child(u"a/b");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Text(child->myScriptHookValue()->value()), u"found");
    child->releaseScriptHookNodeRef();
    c->releaseScriptHookNodeRef();
    EXPECT_EQ(at(path.c_str()), u"found");
}

// --- The root in the environment ------------------------------------------------------------

class ScriptHookRootTest : public ScriptHookTest
{
protected:
    void SetUp() override
    {
        ScriptHookTest::SetUp();
        store = NewHashingEnvironment();
        env = store->environment();
    }
    void TearDown() override
    {
        store->deleteMe();
        ScriptHookTest::TearDown();
    }
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
};

TEST_F(ScriptHookRootTest, TheRootLivesInTheEnvironment)
{
    EXPECT_EQ(GetScriptHookRootNode(env), nullptr);
    EXPECT_EQ(GetScriptHookRootNode(nullptr), nullptr);
    ScriptHookValueHelper* orphan = NewScriptHookValueNode(u"x", false);
    EXPECT_EQ(AddScriptHookNodeToRoot(env, orphan, u"x"), Error);
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, u"x"), Error);

    ScriptHookContainerMixInBase* root = NewScriptHookContainerNode();
    SetScriptHookRootNode(env, root);
    EXPECT_EQ(GetScriptHookRootNode(env), static_cast<PixScriptHookNode*>(root));
    EXPECT_EQ(env->variablePresence(StringId(u"ScriptHookRootNode")), EnvVarPointer);
    EXPECT_EQ(env->variable(StringId(u"ScriptHookRootNode")), static_cast<void*>(static_cast<PixScriptHookNode*>(root)));

    ASSERT_EQ(AddScriptHookNodeToRoot(env, NewScriptHookContainerNode(), u"/dir"), Ok);
    ASSERT_EQ(AddScriptHookNodeToRoot(env, orphan, u"dir/x"), Ok);
    PixScriptHookNode* found = ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/dir/x");
    EXPECT_EQ(found, static_cast<PixScriptHookNode*>(orphan));
    found->releaseScriptHookNodeRef();
    ScriptHookValueHelper* kept = NewScriptHookValueNode(u"y", false);
    EXPECT_EQ(AddScriptHookNodeToRoot(env, kept, nullptr), Error);
    kept->releaseScriptHookNodeRef();
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, u"/dir/x"), Ok);
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, u"dir/x"), Error);
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, std::u16string(u"/").append(ScriptHookPathMax, u'd').c_str()), Error);
    EXPECT_EQ(RemoveScriptHookNodeFromRoot(env, u"dir"), Ok);

    SetScriptHookRootNode(env, nullptr);
    EXPECT_EQ(GetScriptHookRootNode(env), nullptr);
    root->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTreeTest, EscapesDoNotCountTowardsTheNameLimit)
{
    // 63 units and an escaped "/" name a child of the longest name.
    const std::u16string name = std::u16string(63, u'e') + u"/";
    const std::u16string path = u"a/" + std::u16string(63, u'e') + u"\\/";
    ASSERT_EQ(AddScriptHookNodeAtPath(root, NewScriptHookValueNode(u"edge", false), path.c_str()), Ok);
    EXPECT_EQ(at(path.c_str()), u"edge");
    PixScriptHookNode* a = ScriptHookNodeAtPath(root, u"a");
    PixScriptHookContainedNode* child = a->myScriptHookContainer()->child(name.c_str());
    ASSERT_NE(child, nullptr);
    child->releaseScriptHookNodeRef();
    a->releaseScriptHookNodeRef();
    EXPECT_EQ(RemoveScriptHookNodeAtPath(root, path.c_str()), Ok);
    EXPECT_EQ(at(path.c_str()), u"(none)");
}
