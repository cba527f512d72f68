// The source of truth's handling of looks changes: the input builds a looks event (sender, spa,
// fact code, skeleton name, sibling, phenomorph and colour changes with any indices the record
// can carry) that goes through the avatar's event sink; the avatar's step follows.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3LooksFace.h"

#include "Tbuf/PoTbuf.h"

#include <string>

namespace {

constexpr u64 Doid = 0x5150;
constexpr u64 Spa = 0x77;

Avatar3* Avatar()
{
    static Avatar3* avatar = [] {
        auto* a = new Avatar3();
        a->setScriptEngine(nullptr);
        a->setRunMode(RunModeOperating);
        a->setDoid(Doid);
        a->setDiraType(1);
        a->looks().setSpaDoid(Spa);
        return a;
    }();
    return avatar;
}

struct Reader
{
    const u8* data;
    size_t size;
    size_t at = 0;
    u32 next()
    {
        return at < size ? data[at++] : 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 4 || size > 512)
        return 0;
    Reader in{data, size};
    Avatar3* avatar = Avatar();
    const u32 flags = in.next();
    const u64 sender = (flags & 1) != 0 ? Doid + 1 : Doid;
    Avatar3Deve e{};
    e.code = 127;
    Av3LooksDeve& b = e.looks;
    b.spaDoid = (flags & 2) != 0 ? 0 : (flags & 4) != 0 ? Spa + 1 : Spa;
    b.factCode = (flags & 8) != 0 ? 60 : in.next();
    // A skeleton name of up to 31 characters drawn from letters, digits, '/', '.' and '\'.
    static const char16_t alphabet[] = u"abmft0123./\\xyz";
    std::u16string name;
    const u32 length = in.next() % 32;
    for (u32 i = 0; i < length; ++i)
        name += alphabet[in.next() % (sizeof alphabet / sizeof alphabet[0] - 1)];
    b.skeletonChange = StringIdToStringIdLeaky(GetStringId(name.c_str()));
    b.numPhenoChanges = in.next() % 8;
    for (u32 i = 0; i < b.numPhenoChanges; ++i)
        b.phenoChanges[i] = {in.next() % 8, in.next() % 32, static_cast<float>(static_cast<int>(in.next()) - 128) / 64.0f};
    b.numSibChanges = in.next() % 4;
    for (u32 i = 0; i < b.numSibChanges; ++i)
        b.sibChanges[i] = {in.next() % 16, static_cast<float>(static_cast<int>(in.next()) - 128) / 64.0f};
    b.numColorChanges = in.next() % 8;
    for (u32 i = 0; i < b.numColorChanges; ++i)
        b.colorChanges[i] = {in.next() % 32, {(in.next() << 16) | (in.next() << 8) | in.next()}};
    b.factColorIndex = in.next() % 32;
    PoTbuf* tbuf = Avatar3DeveMarshal(e);
    if (tbuf == nullptr)
        return 0;
    if (!avatar->deveSink()->takeDeve(sender, tbuf, 0, tbuf->length()))
        tbuf->deleteMe(TBUF_HERE);
    avatar->step();
    return 0;
}
