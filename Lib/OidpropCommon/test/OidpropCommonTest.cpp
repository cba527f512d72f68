// Object-property path names and node walks.
#include "OidpropCommon/OidpropCommon.h"

#include "FakeOidpropNode.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Interns the text, so that two calls with equal text give names that compare equal by identity.
StringId S(const WChar* text)
{
    return GetStringId(text);
}

// The null name comes out as "<null>", so that comparing texts still tells it from the empty name.
std::u16string T(const StringId& id)
{
    return id.isNull() ? u"<null>" : std::u16string(id.chars());
}

TEST(OidpropPathTest, SplitIntoPathAndBase)
{
    struct Case
    {
        const WChar* path;
        const char16_t* parent;
        const char16_t* base;
    };
    // "/a" and "/" have their last "/" at the start, so the parent is "/" itself and not empty;
    // "a" has no "/" and is all base.
    const Case cases[] = {{u"/a", u"/", u"a"}, {u"a", u"", u"a"}, {u"a/b/c", u"a/b", u"c"}, {u"/", u"/", u""}};
    for (const Case& c : cases) {
        StringId parent, base;
        OidpropSplitPathIntoPathAndBase(S(c.path), &parent, &base);
        EXPECT_EQ(T(parent), c.parent);
        EXPECT_EQ(T(base), c.base);
    }
    StringId parent, base;
    OidpropSplitPathIntoPathAndBase(StringIdNull, &parent, &base);
    EXPECT_EQ(parent, StringIdEmpty);
    EXPECT_EQ(base, StringIdEmpty);
}

TEST(OidpropPathTest, SplitIntoHeadAndRest)
{
    StringId head, rest;
    OidpropSplitPathIntoHeadAndRest(S(u"a/b/c"), &head, &rest);
    EXPECT_EQ(T(head), u"a");
    EXPECT_EQ(T(rest), u"b/c");
    OidpropSplitPathIntoHeadAndRest(S(u"a"), &head, &rest);
    EXPECT_EQ(T(head), u"a");
    EXPECT_EQ(rest, StringIdEmpty);
}

TEST(OidpropPathTest, Locators)
{
    u64 oid = 7;
    StringId name = S(u"keep");
    EXPECT_TRUE(OidpropSplitLocatorIntoOidAndName(S(u"42:/p_x/y"), &oid, &name));
    EXPECT_EQ(oid, 42u);
    EXPECT_EQ(T(name), u"/p_x/y");
    // 2^64 - 1 is the largest oid that fits. The null name pointer must not keep the oid from
    // being stored.
    EXPECT_TRUE(OidpropSplitLocatorIntoOidAndName(S(u"18446744073709551615:/a"), &oid, nullptr));
    EXPECT_EQ(oid, ~0ull);
    // In order: no colon, no "/" after the colon, nothing after the colon, no digits, a character
    // that is no digit, and 2^64, one more than a u64 holds.
    for (const WChar* bad : {u"42/p_x", u"42:p_x", u"42:", u":/a", u"4x:/a", u"18446744073709551616:/a"}) {
        // Both results start with marks of their own, which must still be there after the failed
        // call.
        u64 o = 7;
        StringId n = S(u"keep");
        EXPECT_FALSE(OidpropSplitLocatorIntoOidAndName(S(bad), &o, &n)) << T(S(bad)).size();
        EXPECT_EQ(o, 7u);
        EXPECT_EQ(T(n), u"keep");
    }
}

TEST(OidpropPathTest, ContainsSubpathAndConcatenate)
{
    // Starts as "x", so that the exact match is seen to store the empty name and not just leave
    // rest alone.
    StringId rest = S(u"x");
    EXPECT_TRUE(OidpropPathContainsSubpath(S(u"/p_x"), S(u"/p_x"), &rest));
    EXPECT_EQ(rest, StringIdEmpty);
    // "/p_x" is a textual prefix of "/p_xy" but ends inside an element, so it does not count.
    EXPECT_FALSE(OidpropPathContainsSubpath(S(u"/p_xy"), S(u"/p_x"), nullptr));
    EXPECT_TRUE(OidpropPathContainsSubpath(S(u"/p_x/a/b"), S(u"/p_x"), &rest));
    EXPECT_EQ(T(rest), u"a/b");
    EXPECT_TRUE(OidpropPathContainsSubpath(S(u"/a"), S(u"/"), &rest));
    EXPECT_EQ(T(rest), u"a");

    // Joining must not double the "/" that is already there, and an empty or null side adds no "/"
    // of its own.
    EXPECT_EQ(T(OidpropConcatenateNames(S(u"/"), S(u"a"))), u"/a");
    EXPECT_EQ(T(OidpropConcatenateNames(S(u"a"), S(u"b"))), u"a/b");
    EXPECT_EQ(T(OidpropConcatenateNames(StringIdEmpty, S(u"b"))), u"b");
    EXPECT_EQ(T(OidpropConcatenateNames(S(u"a"), StringIdNull)), u"a");
    EXPECT_EQ(T(OidpropConcatenateNames(S(u"/"), S(u"/"))), u"/");
}

TEST(OidpropPathTest, Tests)
{
    EXPECT_TRUE(OidpropContainsADoubleSlash(S(u"/a//b")));
    EXPECT_FALSE(OidpropContainsADoubleSlash(S(u"/a/b")));
    EXPECT_TRUE(OidpropNameIsRelative(S(u"a/b")));
    EXPECT_FALSE(OidpropNameIsRelative(S(u"/a")));
    EXPECT_TRUE(OidpropNameIsBasename(S(u"a")));
    EXPECT_FALSE(OidpropNameIsBasename(S(u"a/b")));
    struct Case
    {
        const WChar* name;
        bool root;
        bool networked;
    };
    // The last element alone decides: "n_7" counts without a leading "/", while "/p_x/a" lies
    // below a root and is none itself.
    const Case cases[] = {{u"/", true, false},          {u"", false, false},      {u"/a/p_x", true, false},
                          {u"/a/n_7", true, true},      {u"n_7", true, true},     {u"/p_x/a", false, false}};
    for (const Case& c : cases) {
        // Preset to the opposite of what is expected, so the call has to write the flag even when
        // it returns false.
        bool networked = !c.networked;
        EXPECT_EQ(OidpropNameIsSubtreeRoot(S(c.name), &networked), c.root) << T(S(c.name)).size();
        EXPECT_EQ(networked, c.networked);
    }
    EXPECT_FALSE(OidpropNameIsSubtreeRoot(StringIdNull, nullptr));
}

TEST(OidpropPathTest, SubtreeSearches)
{
    StringId subtree, node;
    // Both "p_inv" and "n_7" are roots above "name"; the nearer one has to win.
    OidpropSplitOidpropNameIntoSubtreeAndNode(S(u"/p_inv/items/n_7/name"), &subtree, &node);
    EXPECT_EQ(T(subtree), u"/p_inv/items/n_7");
    EXPECT_EQ(T(node), u"name");
    StringId parent, child;
    // The name is a root itself, so a search that stopped at it would return it unchanged; the
    // parent has to come from further up.
    OidpropSplitSubtreeIntoParentAndChild(S(u"/p_inv/items/n_7"), &parent, &child);
    EXPECT_EQ(T(parent), u"/p_inv");
    EXPECT_EQ(T(child), u"items/n_7");
    OidpropSplitSubtreeIntoParentAndChild(S(u"/p_inv"), &parent, &child);
    EXPECT_EQ(T(parent), u"/");
    EXPECT_EQ(T(child), u"p_inv");
    // No element carries a prefix here, so the search runs up to "/", which is a root too.
    OidpropSplitOidpropNameIntoSubtreeAndNode(S(u"/a/b"), &subtree, &node);
    EXPECT_EQ(T(subtree), u"/");
    EXPECT_EQ(T(node), u"a/b");
}

TEST(OidpropPathTest, RelativeNamesWithoutARootEndWithoutASubtree)
{
    TestLogCapture log(u"OidpropCommon");
    // Holds a name beforehand, so the null result is seen to be stored.
    StringId subtree = S(u"x"), node;
    OidpropSplitOidpropNameIntoSubtreeAndNode(S(u"a/b"), &subtree, &node);
    EXPECT_TRUE(subtree.isNull());
    EXPECT_EQ(T(node), u"a/b");
    StringId parent = S(u"x"), child;
    OidpropSplitSubtreeIntoParentAndChild(S(u"a/b"), &parent, &child);
    EXPECT_TRUE(parent.isNull());
    EXPECT_TRUE(log.has(u"tag=1928374f OidpropSplitSubtreeIntoParentAndChild is in an infinite loop trying to split up "
                        u", given fullName a/b",
                        2));
    // Logged at most ten times.
    for (int i = 0; i < 20; ++i)
        OidpropSplitSubtreeIntoParentAndChild(S(u"a"), nullptr, nullptr);
    // The "a/b" call above counts as well, which makes 21 calls that could log. Just the upper
    // bound is checked.
    EXPECT_LE(log.count(u"tag=1928374f"), 10);
}

TEST(OidpropNodeTest, ClearAndTest)
{
    FakeOidpropNode root;
    // add() returns the new node, so "b" becomes a child of "a" and gives the walk a second level.
    root.add(u"a", u"1")->add(u"b", u"2");
    root.add(u"c");
    root.addSubtree(u"n_9");
    root.value_ = S(u"v");
    EXPECT_FALSE(OidpropNodeIsCleared(&root));
    EXPECT_TRUE(OidpropChildSubtreeNodeExists(&root, S(u"n_9")));
    // "a" does exist as a child, but as a plain node and not as a subtree.
    EXPECT_FALSE(OidpropChildSubtreeNodeExists(&root, S(u"a")));
    OidpropClearValueRecursively(&root);
    EXPECT_TRUE(OidpropNodeIsCleared(&root));
    // Looks at the grandchild directly, to show that clearing went below the first level.
    EXPECT_TRUE(root.children[u"a"]->children[u"b"]->value_.isNull());
    EXPECT_TRUE(OidpropNodeIsCleared(nullptr));
    OidpropClearValueRecursively(nullptr);
}

}  // namespace
