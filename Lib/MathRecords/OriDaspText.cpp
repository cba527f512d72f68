/*
 * Forwards three packed orientation records to their generated text printers, passing the record
 * by address and casting the returned length to u32; buffer limits and the closing 0 are left to
 * those printers.
 */
#include "MathRecords/OriDaspText.h"

#include "MathRecords/OriDaspRecords.h"

u32 OriDaspCoarsePrettyPrintChars(char* buffer, u32 size, const OriDaspCoarse& record)
{
    return static_cast<u32>(OriDaspCoarsePrettyPrintToBuffer(buffer, size, &record));
}

u32 OriDaspFinePrettyPrintChars(char* buffer, u32 size, const OriDaspFine& record)
{
    return static_cast<u32>(OriDaspFinePrettyPrintToBuffer(buffer, size, &record));
}

u32 OriAnimationDaspPrettyPrintChars(char* buffer, u32 size, const OriAnimationDasp& record)
{
    return static_cast<u32>(OriAnimationDaspPrettyPrintToBuffer(buffer, size, &record));
}
