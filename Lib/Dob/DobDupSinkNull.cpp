#include "Dob/DobDupSinkNull.h"

#include "ZamtaCore/Heap.h"

void DobDupSinkNull::receiveDup(DobDup dup)
{
    if (dup.payload)
        dup.payload->release(__FILE__, __LINE__);
}

void DobDupSinkNull::noteDaspDigest(u64, u32, u32, u64) {}

void DobDupSinkNull::setDupSource(PixDobDupSource*) {}

void DobDupSinkNull::resendDasps(u64, bool) {}

void DobDupSinkNull::deleteMe()
{
    delete this;
}

DobDupSinkNull* NewDobDupSinkNull()
{
    return ZAMTA_NEW(DobDupSinkNull)();
}
