// Text forms of the packed orientation records into character buffers.
#pragma once

#include "Math/OriDasp.h"

// Text form into a character buffer (its last byte becomes 0 when the text fills it): the length of
// the text in the buffer. The same as the generated <Record>PrettyPrintToBuffer.
ZAMTA_KERNEL_API u32 OriDaspCoarsePrettyPrintChars(char* buffer, u32 size, const OriDaspCoarse& record);
ZAMTA_KERNEL_API u32 OriDaspFinePrettyPrintChars(char* buffer, u32 size, const OriDaspFine& record);
ZAMTA_KERNEL_API u32 OriAnimationDaspPrettyPrintChars(char* buffer, u32 size, const OriAnimationDasp& record);
