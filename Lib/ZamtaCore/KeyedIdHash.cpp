/*
 * Hashes a 64-bit id with SipHash-1-3 under a random key held for the life of the process. Results
 * agree between threads of one process but differ between runs, so they must not be stored or sent
 * elsewhere.
 */
#include "ZamtaCore/KeyedIdHash.h"

#include "Os/OsRandom.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace {

struct SipState
{
    u64 v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    }
    void compress(u64 m)
    {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

struct IdHashKey
{
    u64 k0;
    u64 k1;
};

const IdHashKey& ProcessIdHashKey()
{
    // The static initializer runs once, even when several threads make the first call together;
    // failure aborts, so no hash is made with an unfilled key.
    static const IdHashKey key = [] {
        u64 bytes[2];
        if (!OsRandomBytes(bytes, sizeof bytes)) {
            std::fputs("KeyedIdHash: no random bytes for the hash key\n", stderr);
            std::abort();
        }
        return IdHashKey{bytes[0], bytes[1]};
    }();
    return key;
}

}  // namespace

u64 SipHash13(u64 k0, u64 k1, u64 word)
{
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
               k1 ^ 0x7465646279746573ull};
    // The id is exactly one 8-byte block, so a single compression covers the whole message.
    s.compress(word);
    // The last block holds only the message length, 8, in its top byte.
    s.compress(u64(8) << 56);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

u64 KeyedIdHash(u64 id)
{
    const IdHashKey& key = ProcessIdHashKey();
    return SipHash13(key.k0, key.k1, id);
}
