// Operations of the element's binding package that do more than forward to one member: the
// script-value forms, the argument order of the fixed-size search, checksum cells and the decoded
// bytes that a script owns.
#pragma once

#include "Script/ScriptValue.h"
#include "TxmlSources/PoXmlElement.h"

#include <cstring>
#include <new>

inline u32 ToluaXmlNumChildrenOfValue(const PoXmlElement* self, const ScriptValue* tag) { return self->numChildren(*tag); }

inline PoXmlElement* ToluaXmlNthTagElementOfValue(const PoXmlElement* self, const ScriptValue* tag, u32 n)
{
    return self->nthTagElement(*tag, n);
}

// A child goes at most one place past the last one.
inline bool ToluaXmlCanInsert(const PoXmlElement* self, const PoXmlElement*, u32 index) { return index <= self->numChildren(); }

// The seed of a nil checksum cell is 0.
inline u32 ToluaXmlChecksum(const PoXmlElement* self, const u32* seed) { return self->checksum(seed != nullptr ? *seed : 0); }

inline bool ToluaXmlSearchFixedSizeBinary(const PoXmlElement* self, const WChar* tag, u32 length, void* buffer, int maxDepth)
{
    return self->searchTreeForFixedSizeBinaryValue(tag, static_cast<u8*>(buffer), length, maxDepth);
}

// The decoded bytes in storage the script's collector frees (with ::operator delete).
inline u8* ToluaXmlSearchBinary(const PoXmlElement* self, const WChar* tag, u32* length, int maxDepth)
{
    u8* decoded = self->searchTreeForBinaryValue(tag, length, maxDepth);
    if (decoded == nullptr) return nullptr;
    u8* owned = static_cast<u8*>(::operator new(*length != 0 ? *length : 1));
    std::memcpy(owned, decoded, *length);
    delete[] decoded;
    return owned;
}
