/*
 * Decodes a material's wire form in one forward pass and hands each value to the sink as soon as
 * its record is read. The header's presence masks decide which records follow, in the order bools,
 * floats, colours, maps and, in later versions, ints. An error stops the pass, but the sink keeps
 * what it was given before, so a caller has to expect a partly filled sink.
 */
#include "Material/MaterialForm.h"

#include "Material/MaterialDasp.h"
#include "Swob/SwobDasp.h"
#include "ZamtaCore/RunMode.h"

int MaterialReadForm(const u8* bytes, u32 length, PiMaterialFormSink* sink, int* used)
{
    unsigned consumed = 0;
    if (used != nullptr)
        *used = 0;
    auto report = [&]() {
        if (used != nullptr)
            *used = static_cast<int>(consumed);
    };
    if (bytes == nullptr || length < 2) {
        report();
        return Error;
    }
    // Records begin after two leading bytes that are not examined here. The length check above
    // keeps the subtraction in rest from wrapping.
    u32 at = 2;
    auto rest = [&]() { return length - at; };
    MaterialDescHeader header{};
    Result r = MaterialDescHeaderDemarshal(bytes + at, rest(), &header, &consumed);
    if (r != Ok)
        return r;
    report();
    at += consumed;
    // The name is delivered before the version check, so a form that is too new still gives its
    // name.
    sink->formName(header.name.isNull() ? u"" : header.name.chars());
    if (header.version.versionToRead >= 3)
        return 1;
    if (header.boolPropPresent != 0) {
        MaterialDescBoolProps bools{};
        r = MaterialDescBoolPropsDemarshal(bytes + at, rest(), &bools, &consumed);
        if (r != Ok)
            return r;
        report();
        at += consumed;
        sink->formBools(static_cast<u16>(header.boolPropPresent), static_cast<u16>(bools.prop));
    }
    for (int i = 0; i < 16; ++i) {
        // Records carry no index; it comes from the mask bit. A mask of 0x0005 means two records,
        // the first for index 0 and the second for index 2.
        if (!((header.floatPropPresent >> i) & 1))
            continue;
        MaterialDescFloatProp f{};
        r = MaterialDescFloatPropDemarshal(bytes + at, rest(), &f, &consumed);
        if (r != Ok)
            return r;
        report();
        at += consumed;
        sink->formFloat(i, f.prop);
    }
    for (int i = 0; i < 16; ++i) {
        if (!((header.colorPropPresent >> i) & 1))
            continue;
        SwobRgb8BitColor c{};
        r = SwobRgb8BitColorDemarshal(bytes + at, rest(), &c, &consumed);
        if (r != Ok)
            return r;
        report();
        at += consumed;
        // The top byte is dropped: 0xFF102030 reaches the sink as 0x102030.
        sink->formColor(i, c.color & 0xFFFFFF);
    }
    for (int i = 0; i < 16; ++i) {
        if (!((header.mapPropPresent >> i) & 1))
            continue;
        MaterialMapName m{};
        r = MaterialMapNameDemarshal(bytes + at, rest(), &m, &consumed);
        if (r != Ok)
            return r;
        report();
        at += consumed;
        sink->formMap(i, m.name.isNull() ? u"" : m.name.chars());
    }
    // A form written as version 1 ends after the maps and has no second header.
    if (header.version.versionWritten > 1) {
        MaterialDescHeader2 header2{};
        r = MaterialDescHeader2Demarshal(bytes + at, rest(), &header2, &consumed);
        if (r != Ok)
            return r;
        report();
        at += consumed;
        for (int i = 0; i < 16; ++i) {
            if (!((header2.intPropPresent >> i) & 1))
                continue;
            MaterialDescIntProp n{};
            r = MaterialDescIntPropDemarshal(bytes + at, rest(), &n, &consumed);
            if (r != Ok)
                return r;
            report();
            at += consumed;
            sink->formInt(i, static_cast<int>(n.prop));
        }
    }
    return 0;
}
