/*
 * Supplies palette colours, turns stored strings into URLs, opens the settings file with
 * owner-only permissions, and encrypts or decrypts a password as one self-contained byte array.
 * Both cipher functions take a raw key, which RememberedPasswordKey() derives from the settings or
 * a built-in value, and they share one layout: version, nonce, ciphertext, tag. Their failures
 * come back as empty results, and their UTF-8 buffers of plain text are overwritten on the way
 * out.
 */
#include "ImQt/ImFunctions.h"

#include "LogApi/Log.h"
#include "Os/OsRandom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

static LogFacilityHandle sLog(u"ImFunctions");

namespace {

constexpr char kVersion = 1;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
constexpr const char* kDefaultKeyHex = "9c41e07bd3a85f16e2c70b94d58a3e61";

const QRgb kPalette[16] = {
    qRgb(71, 71, 71),    qRgb(170, 210, 255), qRgb(170, 170, 170), qRgb(255, 190, 0),
    qRgb(210, 210, 210), qRgb(170, 210, 255), qRgb(100, 100, 100), qRgb(207, 207, 207),
    qRgb(255, 255, 255), qRgb(240, 240, 240), qRgb(250, 250, 250), qRgb(210, 210, 210),
    qRgb(247, 247, 247), qRgb(240, 240, 240), qRgb(195, 195, 195), qRgb(220, 221, 221),
};

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// Wipes a buffer that held a password when it goes.
struct Wipe
{
    QByteArray& bytes;
    ~Wipe()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

QString SettingsPath()
{
    // An unset and an empty variable are treated alike: both fall back to .config in the home
    // directory.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Ostrel/ZamtaIM.conf");
}

void KeepPrivate(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QColor ImColor(int index)
{
    // The conversion turns negative indexes into huge values (-1 becomes 4294967295), so one
    // comparison rejects both ends of the range.
    const unsigned i = static_cast<unsigned>(index);
    if (i >= 16)
        return QColor();
    return QColor(kPalette[i]);
}

QUrl ImFunctions::stringIdUrlToQUrl(const StringId& url)
{
    if (url.isNull()) {
        ZLOG(sLog, 2, u"ImFunctions::stringIdUrlToQUrl - StringId passed in was StringIdNull.\n");
        return QUrl();
    }
    return QUrl(QString(reinterpret_cast<const QChar*>(url.chars())), QUrl::StrictMode);
}

QSettings* ImNewSettings()
{
    const QString path = SettingsPath();
    QDir().mkpath(QFileInfo(path).path());
    {
        // Made private before anything is written into it.
        QFile file(path);
        // Opening for writing creates the empty file; the exists() test comes first because the
        // same open would truncate settings already there.
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.close();
        KeepPrivate(path);
    }
    return new QSettings(path, QSettings::IniFormat);
}

void ImSyncSettings(QSettings& settings)
{
    settings.sync();
    KeepPrivate(settings.fileName());
}

QByteArray RememberedPasswordKey(QSettings* settings)
{
    QByteArray hex(kDefaultKeyHex);
    if (settings != nullptr) {
        const QByteArray set = settings->value(QStringLiteral("ImFunctions/rememberedPasswordKey")).toByteArray();
        if (set.size() == 2 * RememberedPasswordKeyLength)
            hex = set;
    }
    QByteArray key = QByteArray::fromHex(hex);
    // fromHex() skips characters that are not hexadecimal digits, so a setting of 32 characters
    // with two stray ones passes the length test above yet yields 15 bytes; the default then
    // replaces it.
    if (key.size() != RememberedPasswordKeyLength)
        key = QByteArray::fromHex(kDefaultKeyHex);
    return key;
}

QByteArray encryptRememberedPassword(const QString& text, const unsigned char* key, int keyLength)
{
    if (text.isEmpty() || key == nullptr || keyLength != RememberedPasswordKeyLength)
        return QByteArray();
    QByteArray plain = text.toUtf8();
    // Declared after plain and so destroyed before it, on the early returns as well; the bytes are
    // still there to overwrite.
    Wipe wipePlain{plain};
    // A password of 5 UTF-8 bytes takes 1 + 12 + 5 + 16 = 34 bytes. GCM adds no padding, so the
    // ciphertext is as long as the plain text.
    QByteArray out(1 + kNonceLength + plain.size() + kTagLength, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = kVersion;
    unsigned char* nonce = bytes + 1;
    unsigned char* cipher = nonce + kNonceLength;
    // A nonce must not repeat under one key in GCM, so without random bytes nothing is encrypted.
    if (!OsRandomBytes(nonce, kNonceLength))
        return QByteArray();
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final = 0;
    // The cipher is chosen first, with no key, because the nonce length has to be set before key
    // and nonce are loaded. The tag can be fetched only after the final step.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &final) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipher + length + final) != 1)
        return QByteArray();
    return out;
}

QString decryptRememberedPassword(const QByteArray& encrypted, const unsigned char* key, int keyLength)
{
    if (key == nullptr || keyLength != RememberedPasswordKeyLength)
        return QString();
    // Undoes the layout: 34 bytes leave 34 - 1 - 12 - 16 = 5 for the text. Input of 29 bytes or
    // fewer is rejected here, before a pointer into it is used.
    const qsizetype cipherLength = encrypted.size() - 1 - kNonceLength - kTagLength;
    if (cipherLength <= 0 || encrypted.at(0) != kVersion)
        return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(encrypted.constData());
    const unsigned char* nonce = bytes + 1;
    const unsigned char* cipher = nonce + kNonceLength;
    QByteArray tag(reinterpret_cast<const char*>(cipher + cipherLength), kTagLength);
    QByteArray plain(cipherLength, 0);
    Wipe wipePlain{plain};
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final = 0;
    // The final step checks the tag, which must be set before it. What the update wrote to plain
    // is unverified until then, so a failure returns an empty string and none of it.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cipher,
                          static_cast<int>(cipherLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final) != 1)
        return QString();
    return QString::fromUtf8(plain.constData(), length + final);
}
