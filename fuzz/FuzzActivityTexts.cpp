// Texts an activity zone and the activity flags read from outside: voucher node names and values
// (numbers or nothing) and the activity service's escaped page address. Both stay inside their
// input; a number read back prints as the same digits, leading zeros aside; unescaping never
// lengthens the text.
#include "Activity/ActivobParticipants.h"
#include "ActivityFlag/ActivityFlagClientManager.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const u64 number = ActivobNodeNumber(text);
    if (number != 0) {
        const std::string digits = std::to_string(number);
        const size_t zeros = text.find_first_not_of(u'0');
        if (zeros == std::u16string::npos || text.size() - zeros != digits.size() ||
            !std::equal(digits.begin(), digits.end(), text.begin() + static_cast<std::ptrdiff_t>(zeros)))
            std::abort();
    }
    if (ActivityFlagXmlUnescape(text).size() > text.size())
        std::abort();
    return 0;
}
