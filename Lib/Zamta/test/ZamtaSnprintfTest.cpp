/*
 * Checks that formatted text is cut to the buffer, stays terminated, and that the result counts
 * the characters stored. Name is held to the same rules with its fixed capacity.
 */
#include "ZamtaText/Name.h"
#include "ZamtaText/ZamtaSnprintf.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZamtaSnprintf, AlwaysTerminates)
{
    char buf[8];
    // Capacity 4 holds three characters and the terminator; the result is 3, not the 6 that
    // standard snprintf would return.
    EXPECT_EQ(3, ZamtaSnprintf(buf, 4, "%s", "abcdef"));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(3, ZamtaSnprintf(buf, 4, "%s", "abcd"));  // would fill the buffer exactly
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(3, ZamtaSnprintf(buf, 4, "%d", 123));
    EXPECT_STREQ("123", buf);
    EXPECT_EQ(2, ZamtaSnprintf(buf, 8, "%x", 255));
    EXPECT_STREQ("ff", buf);
    buf[0] = '#';
    // Capacity 0 must leave the buffer untouched, while capacity 1 has room for the terminator
    // alone.
    EXPECT_EQ(0, ZamtaSnprintf(buf, 0, "abc"));
    EXPECT_EQ('#', buf[0]);
    EXPECT_EQ(0, ZamtaSnprintf(buf, 1, "abc"));
    EXPECT_EQ(0, buf[0]);
}

TEST(Name, FormatsWithinItsCapacity)
{
    Name n;
    EXPECT_EQ(0, n.text()[0]);
    EXPECT_EQ(10, n.sprintf(u"task %d-%s", 42, u"ab"));
    EXPECT_EQ(std::u16string(u"task 42-ab"), n.text());
    const std::u16string longText(300, u'x');
    EXPECT_EQ(127, n.sprintf(u"%s", longText.c_str()));
    EXPECT_EQ(std::u16string(127, u'x'), n.text());
    Name copy(u"copied");
    EXPECT_EQ(std::u16string(u"copied"), static_cast<const WChar*>(copy));
    Name percent(u"100% sure");  // the text is not a format
    EXPECT_EQ(std::u16string(u"100% sure"), percent.text());
}
