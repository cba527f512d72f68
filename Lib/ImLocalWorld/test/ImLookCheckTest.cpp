/*
 * Checks how a current look is compared with one received earlier: a difference counts only in a
 * property the user may change, and without a received look the current one counts as changed. The
 * tests build small edprops trees with Edprops, give one to the check as the received look,
 * compare another with it, and delete the trees themselves.
 */
#include "ImLocalWorld/ImLookCheck.h"

#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// An edprops element with one string property per (path, value).
PoXmlElement* Edprops(const std::vector<std::pair<const char16_t*, const char16_t*>>& properties)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"edprops");
    for (const auto& [path, value] : properties) {
        PoXmlElement* wavp = NewXmlElement(root, u"WAVP", u"");
        // Path and value go through "%s", so a percent sign in them is not read as a format.
        NewXmlElement(wavp, u"WA", u"%s", path);
        NewXmlElement(wavp, u"WAT", u"%s", u"EdpropTypeString");
        NewXmlElement(wavp, u"WV", u"%s", value);
    }
    return root;
}

TEST(ImLookCheck, OnlyThePropertiesAUserMayChangeCount)
{
    struct Case
    {
        const char* name;
        const char16_t* hair;
        const char16_t* objectName;
        bool changed;
    };
    for (const Case& c :
         {Case{"same", u"bob.skute", u"me", false}, Case{"other name only", u"bob.skute", u"you", false},
          Case{"other hair", u"long.skute", u"me", true}}) {
        SCOPED_TRACE(c.name);
        ImLookCheck check;
        PoXmlElement* received = Edprops({{u"/HairSkuteName", u"bob.skute"}, {u"/objectName", u"me"}});
        check.setReceivedLook(received);
        // Let go before the comparison: the check may not rely on the caller keeping the received
        // tree.
        received->deleteMe();
        PoXmlElement* current = Edprops({{u"/HairSkuteName", c.hair}, {u"/objectName", c.objectName}});
        TestLogCapture log(u"ImChat");
        // changed() edits the tree it is given, so a caller that still needs the whole look has to
        // copy it first.
        EXPECT_EQ(check.changed(42, current), c.changed);
        EXPECT_TRUE(
            log.has(c.changed ? u"Edprops changed for doid 42\n" : u"Edprops stayed the same for doid 42.\n", 5));
        // The current look was cut down to what a user may change.
        EXPECT_EQ(current->numChildren(), 1u);
        current->deleteMe();
    }
}

TEST(ImLookCheck, WithoutAReceivedLookEveryLookCountsAsChanged)
{
    ImLookCheck check;
    EXPECT_FALSE(check.hasReceivedLook());
    PoXmlElement* current = Edprops({{u"/HairSkuteName", u"bob.skute"}});
    EXPECT_TRUE(check.changed(42, current));
    current->deleteMe();
}

}  // namespace
