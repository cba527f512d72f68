// Packed orientation records: smallest-three quaternions. The largest of |x|, |y|, |z| is dropped
// (made non-negative by negating all four components) and rebuilt on arrival; w and the two other
// components travel as fixed-point numbers over [-1, 1], big-endian, most significant bit first.
//
//   OriDaspCoarse     4 bytes: rejectedAxis 2 bits, w 10, xy 10, yz 10
//   OriDaspFine       6 bytes: rejectedAxis 2 bits, w 16, xy 15, yz 15
//   OriAnimationDasp  9 bytes: rejectedAxis 2 bits, w 24, xy 23, yz 23
#pragma once

#include "Zamta/RunMode.h"
#include "Zamta/ZamtaBase.h"

// rejectedAxis: 0, 1 or 2 for x, y, z. xy: x when rejectedAxis is 1 or 2, else y.
// yz: z when rejectedAxis is 0 or 1, else y.
struct OriDaspCoarse
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;
};

struct OriDaspFine
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;
};

struct OriAnimationDasp
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;
};

constexpr u32 OriDaspCoarseSize = 4;
constexpr u32 OriDaspFineSize = 6;
constexpr u32 OriAnimationDaspSize = 9;

// Grid rounding over [-1, 1] to the values that survive packing unchanged.
ZAMTA_KERNEL_API double RoundOriDaspCoarseW(double v);
ZAMTA_KERNEL_API double RoundOriDaspCoarseXyz(double v);
ZAMTA_KERNEL_API double RoundOriDaspFineW(double v);
ZAMTA_KERNEL_API double RoundOriDaspFineXyz(double v);

// Packing: the fields must lie in [-1, 1] (not clamped). One record: returns the bytes written, or 0
// when maxLength is below the record's size. Several records: returns the total, or 0 when they do
// not fit into maxLength.
ZAMTA_KERNEL_API u32 OriDaspCoarseMarshal(const OriDaspCoarse& record, u8* buffer, u32 maxLength);
ZAMTA_KERNEL_API u32 OriDaspCoarseMarshal(const OriDaspCoarse* records, int count, u8* buffer, u32 maxLength);
ZAMTA_KERNEL_API u32 OriDaspFineMarshal(const OriDaspFine& record, u8* buffer, u32 maxLength);
ZAMTA_KERNEL_API u32 OriDaspFineMarshal(const OriDaspFine* records, int count, u8* buffer, u32 maxLength);
ZAMTA_KERNEL_API u32 OriAnimationDaspMarshal(const OriAnimationDasp& record, u8* buffer, u32 maxLength);
ZAMTA_KERNEL_API u32 OriAnimationDaspMarshal(const OriAnimationDasp* records, int count, u8* buffer, u32 maxLength);

// Unpacking one record: Error (logged) when length is below the record's size; used = the size.
// Several records: each from the smaller of recordLength and what remains; used = total bytes;
// the first failing record's Error is returned.
ZAMTA_KERNEL_API Result OriDaspCoarseDemarshal(const u8* buffer, u32 length, OriDaspCoarse* record, u32* used);
ZAMTA_KERNEL_API Result OriDaspCoarseDemarshal(const u8* buffer, u32 length, OriDaspCoarse* records, u32 recordLength,
                                               int count, u32* used);
ZAMTA_KERNEL_API Result OriDaspFineDemarshal(const u8* buffer, u32 length, OriDaspFine* record, u32* used);
ZAMTA_KERNEL_API Result OriDaspFineDemarshal(const u8* buffer, u32 length, OriDaspFine* records, u32 recordLength,
                                             int count, u32* used);
ZAMTA_KERNEL_API Result OriAnimationDaspDemarshal(const u8* buffer, u32 length, OriAnimationDasp* record, u32* used);
ZAMTA_KERNEL_API Result OriAnimationDaspDemarshal(const u8* buffer, u32 length, OriAnimationDasp* records,
                                                  u32 recordLength, int count, u32* used);

// Text form: "OriDaspCoarse={rejectedAxis=%d w=%0.16le xy=%0.16le yz=%0.16le}\n". PrettyPrintChars
// writes it into buffer (its last byte becomes 0 when the text fills it) and returns its length.
// PrettyParse returns the position after the record's "}" (fields in any order, unknown items
// skipped), or 0 when the text does not start with the record's opening.
ZAMTA_KERNEL_API u32 OriDaspCoarsePrettyPrintChars(char* buffer, u32 size, const OriDaspCoarse& record);
ZAMTA_KERNEL_API u32 OriDaspFinePrettyPrintChars(char* buffer, u32 size, const OriDaspFine& record);
ZAMTA_KERNEL_API u32 OriAnimationDaspPrettyPrintChars(char* buffer, u32 size, const OriAnimationDasp& record);
ZAMTA_KERNEL_API u32 OriDaspCoarsePrettyParse(const char* text, u32 length, OriDaspCoarse* record);
ZAMTA_KERNEL_API u32 OriDaspFinePrettyParse(const char* text, u32 length, OriDaspFine* record);
ZAMTA_KERNEL_API u32 OriAnimationDaspPrettyParse(const char* text, u32 length, OriAnimationDasp* record);
