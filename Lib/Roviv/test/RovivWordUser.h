// A state-log user whose state is one 64-bit word, packed as its 8 bytes.
#pragma once

#include "Roviv/RovivStateManImpl.h"

#include <cstring>

class RovivWordUser : public PixRovivStateManUser
{
public:
    int marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length) override
    {
        if (maximum < 8)
            return 1;
        std::memcpy(buffer, state, 8);
        *length = 8;
        return 0;
    }
    int demarshalState(s64, void* state, const u8* buffer, u32 remaining, u32* used) override
    {
        if (remaining < 8)
            return 1;
        std::memcpy(state, buffer, 8);
        *used = 8;
        return 0;
    }

protected:
    ~RovivWordUser() = default;
};
