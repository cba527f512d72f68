// The briefcase's cache file: the pob manager's answer form ("Answer" with "Success", one "Pob"
// per pob and, last, "txmlChecksum") and its checks. The file comes from disk and is read as
// untrusted input: anything missing, damaged or out of range refuses the whole file.
//
//     u32 sum;
//     u64 full;
//     if (AcceptPobCache(root, &sum, &full) == PobCacheCheck::Accepted)
//         ...                              // root no longer holds txmlChecksum
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PoXmlElement;

// "%llu_pobCache.xml" with the pilot doid.
ZAMTA_NETCLIENT_API std::u16string PobCacheFileName(u64 pilot);

// The element checksum of the root with start value 0. The checksum is CRC-32 (zlib's
// polynomial and bit order) over each piece of text as UTF-16 little-endian bytes, in the order
// tag, then each attribute's name and value, then the children, then the element's own text;
// "txmlChecksum" elements are skipped.
ZAMTA_NETCLIENT_API u32 PobCacheChecksum(const PoXmlElement* root);

// The full digest folded over the root's "Pob" children (each read into a scratch record), from 0.
ZAMTA_NETCLIENT_API u64 PobAnswerFullDigest(const PoXmlElement* root);
// The unsigned 64-bit sum of the "Poid" values of the root's "Pob" children.
ZAMTA_NETCLIENT_API u64 PobAnswerPoidSum(const PoXmlElement* root);

enum class PobCacheCheck
{
    Accepted,
    NoChecksum,      // no numeric "txmlChecksum" anywhere in the tree
    Mismatch,        // stored value differs from the computed one or does not fit in 32 bits
    NotDirectChild,  // the value is there, but not as a child of the root
};

// Checks a parsed cache root. Accepted removes the "txmlChecksum" child and gives the checksum and
// the full digest; any other verdict leaves the tree as it was. checksum and fullDigest may be null.
ZAMTA_NETCLIENT_API PobCacheCheck AcceptPobCache(PoXmlElement* root, u32* checksum, u64* fullDigest);

// Prepares an answer root for writing as the cache: computes the checksum of the root as it reads
// back once printed, appends "txmlChecksum" with it and returns it.
ZAMTA_NETCLIENT_API u32 SealPobCacheAnswer(PoXmlElement* root);
