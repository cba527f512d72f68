// The font functions run in the system domain, whatever domain calls them: what they call back
// (the emoticon font) and what they make is not charged to the caller.
#include "Font/FontFunctions.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include "FontTestFonts.h"

namespace {

struct DomainOfCalls final : PiFontEmoticons
{
    bool hasEmoticon(const WChar*) const override
    {
        seen = FidActiveFidId();
        return false;
    }
    mutable unsigned seen = 0;
};

TEST(FontSystemDomain, FontCallsLeaveTheCallersDomain)
{
    PinTestFonts();
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    unsigned system = 0;
    unsigned id = 0;
    void* object = nullptr;
    {
        FidSystemScope scope;
        system = FidActiveFidId();
        id = manager->newFid(0x100);
        manager->setFidName(id, u"FontCaller");
        object = manager->allocateIn(id, 64);
    }
    ASSERT_NE(id, system);
    DomainOfCalls emoticons;
    PiFontEmoticons* previous = FontSetEmoticons(&emoticons);
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"ROOT");
    PoXmlElement* emoticon = NewXmlElement();
    emoticon->setTag(u"EMOTICON");
    emoticon->createValue()->setStringValue(u"smile");
    root->appendChild(emoticon);
    {
        FidObjectScope caller(object);
        ASSERT_EQ(FidActiveFidId(), id);
        int width = 0, height = 0;
        FontXmlWidthHeightBounded(root, false, nullptr, "Arial", 0, 14, 1, 1000, &width, &height);
        EXPECT_EQ(emoticons.seen, system);
        EXPECT_EQ(FidActiveFidId(), id);  // back in the caller's domain afterwards
    }
    root->deleteMe();
    FontSetEmoticons(previous);
    manager->terminateFid(id);
}

}  // namespace
