// Shader files of the Direct3D 8 vertex shaders through their parser, with an assembler that
// accepts every text (or refuses it when the first byte is odd); the table belongs to the
// program's modules.
#include "RenDx8/Dx8VertexShaders.h"

#include <string>

namespace {

class AcceptingAssembler final : public PiRenDx8ShaderAssembler
{
public:
    bool refuse = false;
    Dx8Result D3DXAssembleShader(const char* text, u32 length, u32, Dx8AssembledShader* output) override
    {
        if (refuse) {
            output->errors = "refused";
            return Dx8Fail;
        }
        output->code.assign(1 + length % 7, 0xFFFE0101u);
        output->constants.assign(length % 9, length ? static_cast<u8>(text[0]) : 0u);
        return Dx8Ok;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    AcceptingAssembler assembler;
    assembler.refuse = (data[0] & 1) != 0;
    Dx8VertexShaders shaders;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    shaders.parseFile(&assembler, (data[0] >> 1) & 1, "fuzz.cga", text.data(), text.size());
    return 0;
}
