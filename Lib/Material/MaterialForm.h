// Reading a material's wire form record by record into a sink, without a material: what the
// material's demarshal and the decoder's fuzz target share.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiMaterialFormSink
{
public:
    virtual void formName(const WChar* name) = 0;
    // The bool presence mask read and the values under it.
    virtual void formBools(u16 present, u16 values) = 0;
    // Indexes 0 to 15 as the form carries them; the sink checks them.
    virtual void formFloat(int index, double value) = 0;
    virtual void formColor(int index, u32 rgb) = 0;
    virtual void formMap(int index, const WChar* name) = 0;
    virtual void formInt(int index, int value) = 0;

protected:
    ~PiMaterialFormSink() = default;
};

// 0 when the whole form was read; 1 for a form of a newer version (only the name was read); else
// the record codec's error of the first record that does not fit the data. *used: the size of
// the last record read.
int MaterialReadForm(const u8* bytes, u32 length, PiMaterialFormSink* sink, int* used);
