// Secrets masked in shown and logged texts.
#include "ImQt/ImSecretMask.h"

#include <gtest/gtest.h>

namespace {

TEST(ImSecretMask, ValuesOfSecretKeysBecomeAsterisks)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // In the middle, at the end, several times.
        {"&name=ann&password=s3cret&x=1", "&name=ann&password=********&x=1"},
        {"login failed: &name=ann&password=s3 cret", "login failed: &name=ann&password=********"},
        {"&password=a&password=&password=b&", "&password=********&password=********&password=********&"},
        // Another case is another key.
        {"&Password=s3cret", "&Password=s3cret"},
        // The further keys, at the start of a query and of the text.
        {"https://w.example/a?userPassword=pw&ticket=T1&sslticket=T2&sessionkey=K#frag",
         "https://w.example/a?userPassword=********&ticket=********&sslticket=********&sessionkey=********"},
        // A value runs to the next '&': a '#' may be part of a password.
        {"&password=a#b&x=1", "&password=********&x=1"},
        {"?password=s3cret&name=ann", "?password=********&name=ann"},
        {"password=s3cret", "password=********"},
        // A key that only ends in a secret's name, and texts without secrets, stay.
        {"&mypassword=x&passwordHint=y", "&mypassword=x&passwordHint=y"},
        {"no secrets here", "no secrets here"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImMaskSecrets(QString::fromUtf8(c.text)).toStdString(), c.expected) << c.text;
}

TEST(ImSecretMask, UrlsAreLoggedWithoutTheirQuery)
{
    EXPECT_EQ(ImUrlWithoutQuery(QStringLiteral("https://w.example/t?ticket=T&x=1")).toStdString(),
              "https://w.example/t");
    EXPECT_EQ(ImUrlWithoutQuery(QStringLiteral("https://w.example/t#ticket=T")).toStdString(), "https://w.example/t");
    EXPECT_EQ(ImUrlWithoutQuery(QStringLiteral("https://w.example/t")).toStdString(), "https://w.example/t");
}

}  // namespace
