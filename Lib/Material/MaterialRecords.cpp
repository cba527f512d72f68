// The material's wire form: a 16-bit length (low byte first), the header, the bool values, the
// floats, colours (without alpha) and map names present, then the int mask and the ints.
#include "Material/ImpMaterial1.h"
#include "Material/MaterialDasp.h"
#include "Material/MaterialForm.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Swob/SwobDasp.h"

#include <string>

namespace {

// Packs a material's present properties into one length-prefixed buffer, and applies a received
// buffer to a material. marshal writes the present masks first and then a value for each set bit,
// lowest bit first, so the masks are what tell a reader which values follow. demarshal gives the
// bytes and a MaterialFormApplier to MaterialReadForm, and the applier's callbacks turn each
// reported value into a call of the material's ordinary setters. Names going out pass through
// WireText, which fits them to the form.
LogFacilityHandle sLog(u"Material");

constexpr unsigned NameLimit = 63;
constexpr u32 VersionWritten = 2;
constexpr u32 VersionToRead = 1;

// A text the 7-bit strings of the form can carry: at most 63 units, each up to 0x7F ('?' for
// others). Logged once.
StringIdLeaky WireText(const WChar* text)
{
    static bool logged = false;
    std::u16string out = text != nullptr ? text : u"";
    bool changed = false;
    // The limit counts UTF-16 units: a name of 70 keeps its first 63. A surrogate pair split by
    // the cut still ends as '?', since either half is above 0x7F.
    if (out.size() > NameLimit) {
        out.resize(NameLimit);
        changed = true;
    }
    for (char16_t& c : out)
        if (c > 0x7F) {
            c = u'?';
            changed = true;
        }
    // The flag is shared by material names and map names of all materials. A null text becomes the
    // empty string, which nothing changes, so text is not null when it reaches the log line.
    if (changed && !logged) {
        logged = true;
        ZLOG(sLog, 2, u"Material: the name %s does not fit the wire form; sent as %s\n", text, out.c_str());
    }
    return StringIdToStringIdLeaky(GetStringId(out.c_str()));
}

} // namespace

u32 ImpMaterial1::marshal(u8* buffer, u32 capacity)
{
    if (buffer == nullptr || capacity < 2)
        return 0;
    // Writing starts behind the two length bytes, which are filled in last, when the total is
    // known.
    u32 at = 2;
    // A helper that writes 0 bytes counts as failed: put returns false and marshal gives up with
    // 0. The buffer may then hold part of a form, so callers must go by the return value.
    auto put = [&](unsigned written) {
        at = written == 0 ? 0xFFFFFFFFu : at + written;
        return written != 0;
    };
    // The comparison keeps the unsigned subtraction from wrapping to a huge size. With capacity
    // 100 and at 40 it gives 60.
    auto room = [&]() { return at > capacity ? 0u : capacity - at; };
    MaterialDescHeader header{};
    header.name = WireText(name_);
    header.version.versionWritten = VersionWritten;
    header.version.versionToRead = VersionToRead;
    // The loops below must write exactly the values these masks announce: a float mask of binary
    // 101 is followed by floats 0 and 2, with nothing in between for float 1.
    header.boolPropPresent = boolPresent_;
    header.floatPropPresent = floatPresent_;
    header.colorPropPresent = colorPresent_;
    header.mapPropPresent = mapPresent_;
    if (!put(MaterialDescHeaderMarshal(header, buffer + at, room())))
        return 0;
    // The bools travel as one word of bits, so the word is there whole or not at all.
    if (boolPresent_ != 0) {
        MaterialDescBoolProps bools{};
        bools.prop = boolValues_;
        if (!put(MaterialDescBoolPropsMarshal(bools, buffer + at, room())))
            return 0;
    }
    for (int i = 0; i < MaterialFloatCount; ++i)
        if ((floatPresent_ >> i) & 1) {
            MaterialDescFloatProp f{};
            f.prop = floatValues_[i];
            if (!put(MaterialDescFloatPropMarshal(f, buffer + at, room())))
                return 0;
        }
    for (int i = 0; i < MaterialColorCount; ++i)
        if ((colorPresent_ >> i) & 1) {
            SwobRgb8BitColor c{};
            c.color = colorValues_[i] & 0xFFFFFF;
            if (!put(SwobRgb8BitColorMarshal(c, buffer + at, room())))
                return 0;
        }
    for (int i = 0; i < MaterialMapCount; ++i)
        if ((mapPresent_ >> i) & 1) {
            MaterialMapName m{};
            m.name = WireText(mapValues_[i]);
            if (!put(MaterialMapNameMarshal(m, buffer + at, room())))
                return 0;
        }
    // This second header is written even when no int is present; its mask is then 0 and the form
    // ends with it.
    MaterialDescHeader2 header2{};
    header2.intPropPresent = intPresent_;
    if (!put(MaterialDescHeader2Marshal(header2, buffer + at, room())))
        return 0;
    for (int i = 0; i < MaterialIntCount; ++i)
        if ((intPresent_ >> i) & 1) {
            MaterialDescIntProp n{};
            n.prop = static_cast<u32>(intValues_[i]);
            if (!put(MaterialDescIntPropMarshal(n, buffer + at, room())))
                return 0;
        }
    // The total includes the two length bytes and has to fit them, so 0xFFFF is the longest form.
    // A total of 0x0123 is stored as 0x23, 0x01.
    if (at > 0xFFFF)
        return 0;
    buffer[0] = static_cast<u8>(at & 0xFF);
    buffer[1] = static_cast<u8>(at >> 8);
    return at;
}

namespace {

// Applies a form to a material, warning about indexes outside its tables.
class MaterialFormApplier final : public PiMaterialFormSink
{
public:
    explicit MaterialFormApplier(ImpMaterial1* m) : m_(m) {}
    void formName(const WChar* name) override { m_->setName(MaterialIntern(name)); }
    void formBools(u16 present, u16 values) override
    {
        for (int i = 0; i < 16; ++i)
            if ((present >> i) & 1) {
                if (i < MaterialBoolCount)
                    m_->setBoolProp(i, (values >> i) & 1);
            }
    }
    void formFloat(int i, double value) override
    {
        // The setter ignores a bad index by itself; testing here first lets the warning carry the
        // value that was received.
        if (i < MaterialFloatCount)
            m_->setFloatProp(i, static_cast<float>(value));
        else
            ZLOG(sLog, 2, u"tag=b199037b Warning: material '%s' contains unknown float prop %d (value %f)\n",
                 m_->name(), i, value);
    }
    void formColor(int i, u32 rgb) override
    {
        if (i < MaterialColorCount)
            m_->setColorProp(i, rgb);
        else
            ZLOG(sLog, 2, u"tag=93c13349 Warning: material '%s' contains unknown color prop %d (value %08x)\n",
                 m_->name(), i, rgb);
    }
    void formMap(int i, const WChar* name) override
    {
        if (i < MaterialMapCount)
            m_->setMapProp(i, name);
        else
            ZLOG(sLog, 2, u"tag=58c8c631 Warning: material '%s' contains unknown map prop %d (value '%s')\n",
                 m_->name(), i, name);
    }
    void formInt(int i, int value) override
    {
        if (i < MaterialIntCount)
            m_->setIntProp(i, value);
        else
            ZLOG(sLog, 2, u"tag=bed7ed2a Warning: material '%s' contains unknown int prop %d (value %d)\n",
                 m_->name(), i, value);
    }

private:
    ImpMaterial1* m_;
};

} // namespace

int ImpMaterial1::demarshal(const u8* bytes, u32 length, int* used)
{
    FidInnerScope entry(this);
    // The material is not reset first, so a property the form does not report keeps the value it
    // had.
    MaterialFormApplier applier(this);
    const int result = MaterialReadForm(bytes, length, &applier, used);
    // The derived state is rebuilt once, after all values are in. On failure it is not rebuilt,
    // and whatever the applier has already set stays set.
    if (result == 0)
        updateMaterial();
    return result;
}
