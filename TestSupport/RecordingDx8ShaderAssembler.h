// A recording vertex shader assembler: keeps each text it is given and answers one code token per
// call (0xA0000000 + the call's number, from 1) with the scripted constant declaration; a text that
// contains failMarker fails with the error text "syntax error".
#pragma once

#include "RenDx8/Dx8VertexShaders.h"

#include <string>
#include <vector>

class RecordingDx8ShaderAssembler final : public PiRenDx8ShaderAssembler
{
public:
    Dx8Result D3DXAssembleShader(const char* text, u32 length, u32 flags, Dx8AssembledShader* output) override
    {
        texts.emplace_back(text, length);
        this->flags.push_back(flags);
        if (!failMarker.empty() && texts.back().find(failMarker) != std::string::npos) {
            output->errors = "syntax error";
            return Dx8Fail;
        }
        output->code = {0xA0000000u + static_cast<u32>(texts.size())};
        output->constants = constants;
        return Dx8Ok;
    }
    // The code token of the n-th call (from 1).
    static u32 token(int call) { return 0xA0000000u + static_cast<u32>(call); }

    std::vector<std::string> texts;
    std::vector<u32> flags;
    std::vector<u32> constants;
    std::string failMarker = "BROKEN";
};
