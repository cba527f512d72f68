/*
 * Splits, joins and classifies slash-separated property names, and walks node trees to clear them
 * or to see whether they hold a value. Null names are read as empty text, and the public splitters
 * accept null for a result that is not wanted. One function decides what a subtree root is, from
 * the bare "/" or from "p_" or "n_" at the start of the last part. The two splitters that need the
 * enclosing subtree climb from parent to parent until it agrees, then use the containment test to
 * cut off the remainder.
 */
#include "OidpropCommon/OidpropCommon.h"

#include "LogApi/Log.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <string_view>

static LogFacilityHandle sLog(u"OidpropCommon");

using Text = std::u16string_view;

static Text TextOf(const StringId& id)
{
    return id.isNull() ? Text() : Text(id.chars());
}

// The length is passed because a piece cut from a longer name has no terminator of its own. A
// default view has a null pointer, so it is replaced by an empty literal.
static StringId Intern(Text text)
{
    return GetStringId(text.data() ? text.data() : u"", static_cast<int>(text.size()));
}

static void Store(StringId* out, const StringId& value)
{
    if (out)
        *out = value;
}

// The string is made on first use, so it does not depend on the order in which static objects are
// set up.
static const StringId& Root()
{
    static const StringId root = GetStringId(u"/");
    return root;
}

// Cuts at the first slash: "a/b/c" gives "a" and "b/c", and "/p_x" gives an empty head and "p_x".
// Without a slash the whole path is the head.
void OidpropSplitPathIntoHeadAndRest(const StringId& path, StringId* head, StringId* rest)
{
    const Text text = TextOf(path);
    const size_t slash = text.find(u'/');
    if (slash == Text::npos) {
        Store(head, path);
        Store(rest, StringIdEmpty);
        return;
    }
    Store(head, Intern(text.substr(0, slash)));
    Store(rest, Intern(text.substr(slash + 1)));
}

// Cuts at the last slash: "/p_a/b" gives "/p_a" and "b", and "/p_a" gives "/" and "p_a". The
// parent of "/" is "/" again and the parent of an empty path is empty, which NearestSubtreeRoot
// relies on to notice that it can climb no further.
void OidpropSplitPathIntoPathAndBase(const StringId& path, StringId* parent, StringId* base)
{
    if (path.isNull()) {
        Store(parent, StringIdEmpty);
        Store(base, StringIdEmpty);
        return;
    }
    const Text text = TextOf(path);
    const size_t slash = text.rfind(u'/');
    if (slash == Text::npos) {
        Store(parent, StringIdEmpty);
        Store(base, path);
        return;
    }
    Store(parent, slash == 0 ? Root() : Intern(text.substr(0, slash)));
    Store(base, Intern(text.substr(slash + 1)));
}

// Accepts decimal digits, a colon and an absolute name, so "42:/p_x" gives 42 and "/p_x". On
// failure neither result is written.
bool OidpropSplitLocatorIntoOidAndName(const StringId& locator, u64* oid, StringId* name)
{
    const Text text = TextOf(locator);
    const size_t colon = text.find(u':');
    if (colon == Text::npos || colon == 0 || colon + 1 >= text.size() || text[colon + 1] != u'/')
        return false;
    u64 value = 0;
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = text[i];
        // Tests for overflow before multiplying. With 1844674407370955161 read so far, a further 5
        // gives exactly the largest u64 and passes, while a 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (c < u'0' || c > u'9' || value > (~0ull - (c - u'0')) / 10)
            return false;
        value = value * 10 + static_cast<u64>(c - u'0');
    }
    if (oid)
        *oid = value;
    Store(name, Intern(text.substr(colon + 1)));
    return true;
}

// For "/p_a/b" and "/p_a" the rest is "b"; equal names give an empty rest. When the answer is
// false, rest is left as it was.
bool OidpropPathContainsSubpath(const StringId& path, const StringId& subpath, StringId* rest)
{
    const Text p = TextOf(path);
    const Text s = TextOf(subpath);
    if (p.substr(0, s.size()) != s)
        return false;
    Text after = p.substr(s.size());
    // The match has to end at a slash, or "/p_ab" would count as lying inside "/p_a". The subpath
    // "/" is exempt because its own slash has already been consumed.
    if (s != u"/" && !after.empty() && after[0] != u'/')
        return false;
    if (!after.empty() && after[0] == u'/')
        after.remove_prefix(1);
    Store(rest, after.empty() ? StringIdEmpty : Intern(after));
    return true;
}

StringId OidpropConcatenateNames(const StringId& first, const StringId& second)
{
    const Text a = TextOf(first);
    const Text b = TextOf(second);
    if (a.empty())
        return second;
    if (b.empty())
        return first;
    // Joining with another slash would turn "/" and "a" into "//a", so the root is handled apart.
    if (a == u"/")
        return b == u"/" ? Root() : Intern(std::u16string(u"/") + std::u16string(b));
    return Intern(std::u16string(a) + u"/" + std::u16string(b));
}

bool OidpropContainsADoubleSlash(const StringId& name)
{
    return TextOf(name).find(u"//") != Text::npos;
}

// Null and empty names count as relative.
bool OidpropNameIsRelative(const StringId& name)
{
    const Text text = TextOf(name);
    return text.empty() || text[0] != u'/';
}

bool OidpropNameIsBasename(const StringId& name)
{
    return TextOf(name).find(u'/') == Text::npos;
}

bool OidpropNameIsSubtreeRoot(const StringId& name, bool* networked)
{
    // Set before any return, so the caller gets a defined answer for names that are no root as
    // well.
    if (networked)
        *networked = false;
    const Text text = TextOf(name);
    if (text == u"/")
        return true;
    if (text.empty())
        return false;
    // Only the last part counts: "/p_a/b" is not a root although it lies inside one.
    const size_t slash = text.rfind(u'/');
    const Text base = slash == Text::npos ? text : text.substr(slash + 1);
    if (base.substr(0, 2) == u"p_")
        return true;
    if (base.substr(0, 2) == u"n_") {
        if (networked)
            *networked = true;
        return true;
    }
    return false;
}

// Walks up from start to the nearest subtree root; false when the walk stops making progress.
static bool NearestSubtreeRoot(StringId start, StringId* root, StringId* stuck)
{
    StringId current = start;
    while (!OidpropNameIsSubtreeRoot(current, nullptr)) {
        StringId parent;
        OidpropSplitPathIntoPathAndBase(current, &parent, nullptr);
        // An absolute name always ends at "/", which is a root. A relative one such as "a/b" goes
        // to "a" and then to the empty path, whose parent is itself, and without this test the
        // loop would not end.
        if (parent == current) {
            *stuck = current;
            return false;
        }
        current = parent;
    }
    *root = current;
    return true;
}

// "/p_a/b/c" gives "/p_a" and "b/c", and a name that is itself a root gives an empty node. A
// relative name with no root in it gives a null subtree and the whole name as node.
void OidpropSplitOidpropNameIntoSubtreeAndNode(const StringId& name, StringId* subtree, StringId* node)
{
    StringId root;
    StringId stuck;
    if (!NearestSubtreeRoot(name, &root, &stuck)) {
        Store(subtree, StringIdNull);
        Store(node, name);
        return;
    }
    Store(subtree, root);
    if (node && !OidpropPathContainsSubpath(name, root, node))
        *node = StringIdEmpty;
}

void OidpropSplitSubtreeIntoParentAndChild(const StringId& name, StringId* parent, StringId* child)
{
    StringId above;
    OidpropSplitPathIntoPathAndBase(name, &above, nullptr);
    StringId root;
    StringId stuck = name;
    // The search starts one level up, so a name that is a root does not find itself:
    // "/p_top/n_live" gives "/p_top" and "n_live". For "/" there is nothing above, and the result
    // is a null parent.
    const bool found = above == name ? false : NearestSubtreeRoot(above, &root, &stuck);
    if (!found) {
        // At most ten of these messages are logged, so a bad name that keeps coming back cannot
        // flood the log.
        static int sLogged = 0;
        if (sLogged < 10) {
            ++sLogged;
            ZLOG(sLog, 2,
                 u"tag=1928374f OidpropSplitSubtreeIntoParentAndChild is in an infinite loop trying to split up %s, "
                 u"given fullName %s",
                 stuck.isNull() ? u"" : stuck.chars(), name.isNull() ? u"" : name.chars());
        }
        Store(parent, StringIdNull);
        Store(child, name);
        return;
    }
    Store(parent, root);
    if (child && !OidpropPathContainsSubpath(name, root, child))
        *child = StringIdEmpty;
}

void OidpropClearValueRecursively(PixOidpropNode* node)
{
    if (!node)
        return;
    for (u32 i = 0; i < node->numChildren();) {
        const u32 before = node->numChildren();
        StringId childName;
        PixOidpropNode* child = nullptr;
        node->getChild(i, &childName, &child);
        OidpropClearValueRecursively(child);
        // Clearing a child may remove it, and then the next one moves into its place. With
        // children a and b, removing a leaves b at index 0, so the index advances only when the
        // count did not change.
        if (node->numChildren() == before)
            ++i;
    }
    node->setValue(StringIdNull);
}

// A node is cleared when neither it nor a node below it has a value. An entry without a node
// counts as cleared, so child subtrees are not looked into.
bool OidpropNodeIsCleared(PixOidpropNode* node)
{
    if (!node)
        return true;
    if (!node->value().isNull())
        return false;
    const u32 n = node->numChildren();
    for (u32 i = 0; i < n; ++i) {
        StringId childName;
        PixOidpropNode* child = nullptr;
        node->getChild(i, &childName, &child);
        if (!OidpropNodeIsCleared(child))
            return false;
    }
    return true;
}

bool OidpropChildSubtreeNodeExists(PixOidpropNode* node, const StringId& name)
{
    if (!node)
        return false;
    const u32 n = node->numChildren();
    for (u32 i = 0; i < n; ++i) {
        StringId childName;
        PixOidpropNode* child = nullptr;
        node->getChild(i, &childName, &child);
        // A name listed without a node is how a child subtree shows up here; an ordinary child of
        // the same name does not count.
        if (childName == name && !child)
            return true;
    }
    return false;
}
