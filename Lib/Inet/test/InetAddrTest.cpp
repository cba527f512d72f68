#include "Inet/InetAddr.h"

#include <gtest/gtest.h>

TEST(InetAddrText, EmptyPartsAreMalformed)
{
    const WChar* const texts[] = {u"1..2.3", u".1.2.3", u"1.2.3.", u"1.2..3", u"...", u"1.2.3.4."};
    for (const WChar* text : texts)
        EXPECT_EQ(ParseInetAddr(text), 0u);
    EXPECT_EQ(ParseInetAddr(u"0.0.0.0"), 0u);
    EXPECT_EQ(ParseInetAddr(u"1.0.2.3"), MakeInetAddr(1, 0, 2, 3));
}

TEST(HostAddrText, EmptyAddressPartsAreMalformedAnEmptyPortIsZero)
{
    const WChar* const texts[] = {u"10..0.1:80", u".10.0.1:80", u"10.0.0.:80", u"10.0.0..80", u":80", u"10.0.0.1:80."};
    for (const WChar* text : texts)
        EXPECT_EQ(ParseHostAddr(text), 0u);
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1:"), MakeInetAddr(10, 0, 0, 1));
    EXPECT_EQ(ParseHostAddr(u"10.0.0.1."), MakeInetAddr(10, 0, 0, 1));
}
