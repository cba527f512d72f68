#include "Auth/AuthSaltedPassword.h"

#include "Auth/Md5.h"
#include "Rnd/RndCrypto.h"
#include "ZamtaText/Base64.h"
#include "ZamtaText/Utf8.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstring>

namespace {

constexpr unsigned SaltBytes = 8;
constexpr unsigned RecordBytes = 24;
constexpr unsigned TextChars = 32;

PoRndCrypto* randomSource()
{
    static PoRndCrypto* source = NewRndCrypto();
    return source;
}

// record[8..24) = MD5(salt, UTF-8 of password cut to fit 100 bytes with its terminator).
void digest(const WChar* password, u8 record[RecordBytes])
{
    char utf8[100];
    const size_t n = WcharsToUtf8(utf8, sizeof utf8, password ? password : u"");
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, record, SaltBytes);
    MD5Update(&c, reinterpret_cast<const u8*>(utf8), static_cast<unsigned>(n));
    MD5Final(record + SaltBytes, &c);
    SecretWipe(utf8, sizeof utf8);
}

}  // namespace

unsigned AuthCreateSaltedPassword(const WChar* password, WChar* out, unsigned outSize)
{
    if (outSize < TextChars + 1)
        return 0;
    u8 record[RecordBytes];
    if (!randomSource()->randomBytes(record, SaltBytes))
        return 0;
    digest(password, record);
    WChar text[TextChars + 1];
    const size_t n = Base64Encode(record, record + RecordBytes, text, text + TextChars + 1);
    SecretWipe(record, sizeof record);
    if (n != TextChars)
        return 0;
    if (out)
        std::memcpy(out, text, sizeof text);
    return TextChars;
}

Result AuthVerifySaltedPassword(const WChar* password, const WChar* salted)
{
    if (!salted)
        return Error;
    size_t length = 0;
    while (length <= TextChars && salted[length])
        ++length;
    if (length != TextChars)
        return Error;
    u8 given[RecordBytes];
    size_t written = 0;
    if (!Base64DecodeStrict(salted, salted + TextChars, given, given + RecordBytes, &written) ||
        written != RecordBytes)
        return Error;
    u8 computed[RecordBytes];
    std::memcpy(computed, given, SaltBytes);
    digest(password, computed);
    u8 difference = 0;
    for (unsigned i = SaltBytes; i < RecordBytes; ++i)
        difference |= static_cast<u8>(given[i] ^ computed[i]);
    SecretWipe(computed, sizeof computed);
    return difference == 0 ? Ok : Error;
}
