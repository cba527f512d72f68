// The chat-group object's edprops element: six WAVP children in order, each with its path, the
// type's letter code and the value text of the edprop XML encoding.
#include "Chatgroup/ChatgroupEdprops.h"

#include "NarrowText.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string TextOf(const PoXmlElement* parent, const WChar* tag)
{
    const PoXmlElement* e = parent->nthTagElement(tag, 0);
    if (e == nullptr)
        return "(missing)";
    const PiXmlValue* v = e->value();
    return v != nullptr && v->stringValue() != nullptr ? NarrowText(v->stringValue()) : "";
}

TEST(ChatgroupEdprops, TheElementHoldsTheSixPropertiesInOrder)
{
    PoXmlElement* e = MakeChatgroupEdprops(u"Chatgroup/table.mdl", u"Experiences/autoChat.zs");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(NarrowText(e->tag()), "edprops");
    struct Row
    {
        const char* path;
        const char* letter;
        const char* value;
    };
    // Letters: I IntegerRange, U Enumeration, N Filename.
    const std::vector<Row> expected = {
        {"/artHelper0/modelName", "N", "Chatgroup/table.mdl"},
        {"/visClass", "U", "2"},
        {"/isUuDob", "I", "0"},
        {"/obstacleUsesExperienceFramework", "I", "1"},
        {"/experience/ExperienceScript", "N", "Experiences/autoChat.zs"},
        {"/experience/isAutoChatGroup", "I", "1"},
    };
    ASSERT_EQ(e->numChildren(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PoXmlElement* wavp = e->nthChild(static_cast<u32>(i));
        EXPECT_EQ(NarrowText(wavp->tag()), "WAVP") << i;
        EXPECT_EQ(TextOf(wavp, u"WA"), expected[i].path) << i;
        EXPECT_EQ(TextOf(wavp, u"WAT"), expected[i].letter) << i;
        EXPECT_EQ(TextOf(wavp, u"WV"), expected[i].value) << i;
        // No flags were given.
        EXPECT_EQ(wavp->nthTagElement(u"edpflags", 0), nullptr) << i;
        EXPECT_EQ(wavp->numChildren(), 3u) << i;
    }
    e->deleteMe();
}

TEST(ChatgroupEdprops, NamesWithMarkupStayText)
{
    PoXmlElement* e = MakeChatgroupEdprops(u"<a&b>.mdl", u"");
    EXPECT_EQ(TextOf(e->nthChild(0), u"WV"), "<a&b>.mdl");
    EXPECT_EQ(TextOf(e->nthChild(4), u"WV"), "");
    e->deleteMe();
}

} // namespace
