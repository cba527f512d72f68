// The material's wire form over arbitrary bytes: the reader stays inside the data and stops at the
// first record that does not fit it.
#include "Material/MaterialForm.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class CountingSink final : public PiMaterialFormSink
{
public:
    void formName(const WChar* name) override { check(name); }
    void formBools(u16, u16) override { ++calls; }
    void formFloat(int index, double) override { checkIndex(index); }
    void formColor(int index, u32 rgb) override
    {
        checkIndex(index);
        if (rgb > 0xFFFFFF)
            std::abort();
    }
    void formMap(int index, const WChar* name) override
    {
        checkIndex(index);
        check(name);
    }
    void formInt(int index, int) override { checkIndex(index); }
    int calls = 0;

private:
    void check(const WChar* text)
    {
        ++calls;
        if (text == nullptr || std::u16string(text).size() > 63)
            std::abort();
    }
    void checkIndex(int index)
    {
        ++calls;
        if (index < 0 || index > 15)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    CountingSink sink;
    int used = 0;
    MaterialReadForm(bytes.data(), static_cast<u32>(bytes.size()), &sink, &used);
    if (used < 0 || static_cast<size_t>(used) > size)
        std::abort();
    return 0;
}
