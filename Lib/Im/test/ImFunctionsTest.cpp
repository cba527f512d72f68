// The messenger's palette, URLs from StringIds, the private settings file and the remembered
// password's cipher (round trips, damage of every kind, the old block form, fresh nonces).
#include "ImQt/ImFunctions.h"

#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Checks the helpers of ImFunctions.h against fixed values: colours by index, strict URL parsing,
// the path and permissions of the settings file, and the choice of the key. The cipher tests share
// a fixture that takes the default key from RememberedPasswordKey(nullptr), so they rest on the
// function that the key test pins down. An encrypted password is one version byte, a 12-byte
// nonce, the ciphertext and a 16-byte tag, and whatever does not authenticate comes back as an
// empty string. The settings test changes XDG_CONFIG_HOME for the whole process and puts it back
// at its end.
TEST(ImFunctionsTest, PaletteTable)
{
    const int rgb[16][3] = {{71, 71, 71},    {170, 210, 255}, {170, 170, 170}, {255, 190, 0},
                            {210, 210, 210}, {170, 210, 255}, {100, 100, 100}, {207, 207, 207},
                            {255, 255, 255}, {240, 240, 240}, {250, 250, 250}, {210, 210, 210},
                            {247, 247, 247}, {240, 240, 240}, {195, 195, 195}, {220, 221, 221}};
    for (int i = 0; i < 16; ++i) {
        const QColor c = ImColor(i);
        ASSERT_TRUE(c.isValid()) << i;
        EXPECT_EQ(c, QColor(rgb[i][0], rgb[i][1], rgb[i][2], 255)) << i;
    }
    // Colours repeat (4 and 11, 9 and 13 as well), so a colour does not lead back to one index.
    EXPECT_EQ(ImColor(1), ImColor(5));
    // 16 is the first index past the table. The last value is the smallest int, written as a
    // difference because 2147483648 does not fit in an int.
    for (int bad : {16, -1, 1000, -2147483647 - 1})
        EXPECT_FALSE(ImColor(bad).isValid()) << bad;
}

TEST(ImFunctionsTest, StringIdUrls)
{
    TestLogCapture log(u"ImFunctions");
    EXPECT_TRUE(ImFunctions::stringIdUrlToQUrl(StringIdNull).isEmpty());
    // Fatal on failure, because the next lines read lines[0].
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 2);
    EXPECT_EQ(log.lines[0].message, u"ImFunctions::stringIdUrlToQUrl - StringId passed in was StringIdNull.\n");

    const QUrl good = ImFunctions::stringIdUrlToQUrl(StringId(u"https://example.org/a?b=c\u00e9"));
    EXPECT_TRUE(good.isValid());
    EXPECT_EQ(good.host(), QStringLiteral("example.org"));
    // Strict mode refuses what tolerant mode would mend.
    EXPECT_FALSE(ImFunctions::stringIdUrlToQUrl(StringId(u"http://exa mple.org/%zz")).isValid());
}

TEST(ImFunctionsTest, SettingsFileIsPrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The end of the test uses this to choose between unsetting and restoring.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    {
        std::unique_ptr<QSettings> settings(ImNewSettings());
        EXPECT_EQ(settings->fileName(), dir.path() + QStringLiteral("/Ostrel/ZamtaIM.conf"));
        EXPECT_EQ(settings->format(), QSettings::IniFormat);
        settings->setValue(QStringLiteral("ImLoginWindow/previousLogin"), QStringLiteral("someone"));
        // setValue() alone may leave the value in memory. The sync puts the file on disk, so there
        // are permissions to read.
        ImSyncSettings(*settings);
        const auto mode = std::filesystem::status(settings->fileName().toStdString()).permissions();
        EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::unique_ptr<QSettings> again(ImNewSettings());
    EXPECT_EQ(again->value(QStringLiteral("ImLoginWindow/previousLogin")).toString(), QStringLiteral("someone"));
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

TEST(ImFunctionsTest, KeyFromTheSettingOrTheDefault)
{
    const QByteArray standard = QByteArray::fromHex("9c41e07bd3a85f16e2c70b94d58a3e61");
    EXPECT_EQ(RememberedPasswordKey(nullptr), standard);
    QTemporaryDir dir;
    // Declared after the directory, so the settings object is destroyed before its folder is
    // removed.
    QSettings settings(dir.path() + QStringLiteral("/k.conf"), QSettings::IniFormat);
    EXPECT_EQ(RememberedPasswordKey(&settings), standard);
    settings.setValue(QStringLiteral("ImFunctions/rememberedPasswordKey"), QByteArray("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(RememberedPasswordKey(&settings), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    // A value that is not 32 hex digits gives the default key, not an error or a shorter key.
    settings.setValue(QStringLiteral("ImFunctions/rememberedPasswordKey"), QByteArray("short"));
    EXPECT_EQ(RememberedPasswordKey(&settings), standard);
}

class CipherTest : public ::testing::Test
{
protected:
    const QByteArray key = RememberedPasswordKey(nullptr);
    const unsigned char* k() const { return reinterpret_cast<const unsigned char*>(key.constData()); }
    QByteArray encrypt(const QString& text) const { return encryptRememberedPassword(text, k(), 16); }
    QString decrypt(const QByteArray& bytes) const { return decryptRememberedPassword(bytes, k(), 16); }
};

TEST_F(CipherTest, RoundTrips)
{
    for (const QString& text : {QStringLiteral("secret"), QStringLiteral("p\u00e4ss w\u00f6rd \U0001F600"),
                                QString(200, QChar(u'x')), QStringLiteral("0123456789abcdef")}) {
        const QByteArray bytes = encrypt(text);
        // The ciphertext is as long as the UTF-8 text, without padding: "secret" takes 1 + 12 + 6
        // + 16 = 35 bytes. The text with the umlauts and the emoji has 12 UTF-16 units but 16
        // UTF-8 bytes.
        ASSERT_EQ(bytes.size(), 1 + 12 + text.toUtf8().size() + 16) << text.toStdString();
        EXPECT_EQ(bytes.at(0), 1);
        EXPECT_EQ(decrypt(bytes), text);
    }
    EXPECT_TRUE(encrypt(QString()).isEmpty());
    EXPECT_TRUE(decrypt(QByteArray()).isEmpty());
}

TEST_F(CipherTest, TwoEncryptionsOfOneTextDiffer)
{
    const QByteArray a = encrypt(QStringLiteral("secret"));
    const QByteArray b = encrypt(QStringLiteral("secret"));
    EXPECT_NE(a, b);
    EXPECT_NE(a.mid(1, 12), b.mid(1, 12));
}

TEST_F(CipherTest, AnythingThatDoesNotAuthenticateIsEmpty)
{
    const QByteArray good = encrypt(QStringLiteral("secret"));
    // Without this check a decryption that failed on everything would pass all that follows.
    ASSERT_EQ(decrypt(good), QStringLiteral("secret"));
    // Every single flipped byte: version, nonce, ciphertext and tag.
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_TRUE(decrypt(bad).isEmpty()) << i;
    }
    EXPECT_TRUE(decrypt(good.left(good.size() - 1)).isEmpty());
    // Of the 35 bytes 19 remain here, fewer than the 29 that version, nonce and tag need by
    // themselves.
    EXPECT_TRUE(decrypt(good.left(good.size() - 16)).isEmpty());
    EXPECT_TRUE(decrypt(good.left(13)).isEmpty());
    EXPECT_TRUE(decrypt(good + QByteArray(1, 0)).isEmpty());
    // Another key.
    const QByteArray other = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    EXPECT_TRUE(decryptRememberedPassword(good, reinterpret_cast<const unsigned char*>(other.constData()), 16).isEmpty());
    // Keys of another length are refused both ways.
    EXPECT_TRUE(encryptRememberedPassword(QStringLiteral("secret"), k(), 8).isEmpty());
    EXPECT_TRUE(decryptRememberedPassword(good, k(), 24).isEmpty());
}

TEST_F(CipherTest, TheOldBlockFormReadsAsEmpty)
{
    // What the old form stored: the UTF-8 text in one block cipher, ECB with standard padding.
    const QByteArray plain("secret-password!");
    unsigned char out[64];
    int n = 0;
    int f = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, k(), nullptr), 1);
    ASSERT_EQ(EVP_EncryptUpdate(context, out, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                                static_cast<int>(plain.size())),
              1);
    ASSERT_EQ(EVP_EncryptFinal_ex(context, out + n, &f), 1);
    EVP_CIPHER_CTX_free(context);
    const QByteArray old(reinterpret_cast<const char*>(out), n + f);
    // The text fills one 16-byte block exactly, so standard padding adds a whole second one. These
    // 32 bytes exceed the 29 of an empty message in the new form, so length alone does not rule
    // them out.
    ASSERT_EQ(old.size(), 32);
    EXPECT_TRUE(decrypt(old).isEmpty());
}

}  // namespace
