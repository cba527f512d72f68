/*
 * Supplies random bytes from the operating system and reports a failure through the result and the
 * log.
 */
#include "Rnd/RndCrypto.h"

#include "LogApi/Log.h"
#include "Os/OsRandom.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Rnd");

class RndCrypto final : public PoRndCrypto
{
public:
    bool randomBytes(void* buffer, int count) override
    {
        // Zero bytes succeed without asking the system; a negative count fails before the cast
        // could turn it into a huge size.
        if (count <= 0)
            return count == 0;
        if (OsRandomBytes(buffer, static_cast<size_t>(count)))
            return true;
        ZLOG(sLog, 1, u"RndCrypto::randomBytes: error, unable to get %d random bytes from the system\n", count);
        return false;
    }

    void deleteMe() override { delete this; }
};

}  // namespace

PoRndCrypto* NewRndCrypto()
{
    return ZAMTA_NEW_TAG("RndCrypto", DefaultNew, false) RndCrypto;
}
