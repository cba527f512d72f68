// Record codes, dasp headers with their step numbers, digests of client-computable dasps, default
// distribution types, the set of initialised dasps of the standard record and small readers.
#pragma once

#include "Dob/DobDasp.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PiTbufBlock;
class PoTbuf;

// The code at the offset (up to 4 bytes read), or DaspCodeNull.
ZAMTA_NETCLIENT_API u32 DobDaspCodeFromTbuf(PoTbuf* tbuf, u32 offset);
ZAMTA_NETCLIENT_API u32 DobDaspCodeFromBlock(PiTbufBlock* block);

// Reads the code and the 12-bit step after it: 0, the code reader's error, or 3 when the two bytes
// after the code are missing. step12 is 0 until it is read.
ZAMTA_NETCLIENT_API int DobDaspHeaderDemarshal(const void* bytes, u32 length, u32* step12);
// The step with low 12 bits step12 nearest to the reference.
ZAMTA_NETCLIENT_API u64 DobExpandStepNumber(u32 step12, u64 reference);
// The header's full step against the reference; 0 when it cannot be read.
ZAMTA_NETCLIENT_API u64 DobGetStepNumber(const void* bytes, u32 length, u64 reference);
ZAMTA_NETCLIENT_API u64 DobGetStepNumberFromTbuf(PoTbuf* tbuf, u64 reference);
ZAMTA_NETCLIENT_API u64 DobGetStepNumberFromBlock(PiTbufBlock* block, u64 reference);
// Stamps the step's low 12 bits after the code (the low nibble of the second byte is kept);
// nothing when the code cannot be read or fewer than 2 bytes follow it.
ZAMTA_NETCLIENT_API void DobSetStepNumber(void* bytes, u32 length, u64 step);
ZAMTA_NETCLIENT_API void DobSetStepNumberInBlock(PiTbufBlock* block, u64 step);
// The first 6 bytes of the buffer, which must lie in its first block.
ZAMTA_NETCLIENT_API void DobSetStepNumberInTbuf(PoTbuf* tbuf, u64 step);
// The user-upload version byte after the code; 0 when missing.
ZAMTA_NETCLIENT_API u32 DobDaspUuVersion(const void* bytes, u32 length);
ZAMTA_NETCLIENT_API u32 DobDaspUuVersionFromTbuf(PoTbuf* tbuf);
ZAMTA_NETCLIENT_API u32 DobDaspUuVersionFromBlock(PiTbufBlock* block);
// Writes the user-upload version byte after the code; false when the code cannot be read or no
// byte follows it.
ZAMTA_NETCLIENT_API bool DobSetDaspUuVersion(void* bytes, u32 length, u8 version);
// The byte at the offset (0 beyond the data); sets *flag to 1.
ZAMTA_NETCLIENT_API u32 TbufChainGetByte(PoTbuf* tbuf, u32 offset, int* flag);

// Two-bit digest of the dasp for the step: a slice of the CRC-32 of its bytes and four zero bytes,
// the slice chosen by bits 4 to 7 of the step.
ZAMTA_NETCLIENT_API u32 DobCcDaspCrc2(PoTbuf* tbuf, u64 step);
ZAMTA_NETCLIENT_API u32 DobCcDaspBlockCrc2(PiTbufBlock* block, u64 step);
ZAMTA_NETCLIENT_API int DaspCodeDefaultDistType(u32 code);

// The set of initialised dasps (codes 16 to 127) in the initialized member.
ZAMTA_NETCLIENT_API bool DobIsDaspInitialized(u32 code, const DobStandardDaspInitialized& set);
// True when the set changed.
ZAMTA_NETCLIENT_API bool DobSetDaspInitialized(u32 code, bool value, DobStandardDaspInitialized* set);
ZAMTA_NETCLIENT_API void DobCompactInitialized(DobStandardDaspInitialized* set);
// Whether anything was kept.
ZAMTA_NETCLIENT_API bool DobFilterInitialized(int distType, const DobStandardDaspInitialized& source,
                                              DobStandardDaspInitialized* destination);
ZAMTA_NETCLIENT_API void DobListInitialized(const DobStandardDaspInitialized& set, std::vector<u32>* codes,
                                            u32 baseCode);

// "none" for an empty path, else the host numbers joined by ","; the characters written.
ZAMTA_NETCLIENT_API int DobFormatPathHosts(const DobStandardDasp& dasp, WChar* buffer, u32 size);

class Triple;

// Watches a format-string walk: begin before the first character, field after each element whose
// codec succeeded (name: the field's name, with the element's index when the count is 2 or more),
// end after the walk with its result.
class PixDobFormatStringVisitor
{
public:
    virtual void begin(const WChar* format) = 0;
    virtual void field(const WChar* format, WChar kind, int numParams, const double* params, const WChar* name) = 0;
    virtual void end(const WChar* format, int result) = 0;

protected:
    ~PixDobFormatStringVisitor() = default;
};

// Bounds of a format: its length in units, its elements (array elements included), a name's
// characters, a text field's length.
constexpr u32 DobFormatStringLengthMax = 4096;
constexpr u32 DobFormatStringElementsMax = 1024;
constexpr u32 DobFormatStringNameMax = 32;
constexpr double DobFormatStringTextMax = 65535;  // units of an s field

// Walks the record at recordBase (null: layout only) field by field as the format describes it,
// applying the operation (MarshalOperation) with the buffer as bit stream (absent for the size
// operation). Answers 0, 2 for a format error or data a codec rejects, 3 when the buffer ends; the
// bytes the stream reached and the record size (a multiple of 8) are set in every case.
ZAMTA_NETCLIENT_API int DobFormatStringMarshal(void* buffer, u32 bufferSize, u32* bytesUsed, void* recordBase,
                                               u32* recordSize, const Triple& origin, const WChar* format,
                                               PixDobFormatStringVisitor* visitor, int operation);
