#include "ZamtaText/Name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

namespace {

// A name made from a text holds it as "%s" prints it into 128 units: at most 127 of them and the
// terminator; a null text reads "(null)".
TEST(Name, FromTextKeepsAtMost127UnitsAndTerminates)
{
    const std::u16string x127(127, u'x');
    const std::u16string y128(128, u'y');
    const std::u16string z300 = u"head" + std::u16string(296, u'z');
    struct Case
    {
        const WChar* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"bench", u"bench"},
        {u"", u""},
        {u"EtpConnection1(unset)", u"EtpConnection1(unset)"},
        {x127.c_str(), x127},
        {y128.c_str(), std::u16string(127, u'y')},
        {z300.c_str(), u"head" + std::u16string(123, u'z')},
        {u"\xD83D\xDE00 \x00E9t\x00E9", u"\xD83D\xDE00 \x00E9t\x00E9"},
        {nullptr, u"(null)"},
    };
    for (const Case& c : cases) {
        // Whatever the buffer held before, the name ends at the text's end.
        Name name;
        std::fill(name.buffer(), name.buffer() + Name::Capacity, u'#');
        new (&name) Name(c.text);
        EXPECT_EQ(std::u16string(name.text()), c.expected);
        EXPECT_EQ(name.buffer()[c.expected.size()], 0);
    }
}

TEST(Name, CopiesKeepTheText)
{
    const Name a(u"DelayTaskRequest");
    Name b;
    EXPECT_EQ(std::u16string(b.text()), u"");
    b = a;
    EXPECT_EQ(std::u16string(b.text()), u"DelayTaskRequest");
    b.sprintf(u"%s.event", a.text());
    EXPECT_EQ(std::u16string(b.text()), u"DelayTaskRequest.event");
    EXPECT_EQ(std::u16string(a.text()), u"DelayTaskRequest");
}

}  // namespace
