// Ticket validation: any text is refused or accepted without reading outside the ticket, and a
// ticket sealed from arbitrary record bytes is accepted exactly when its record is well formed,
// with its fields read back.
#include "CluKeyMan/PoxCluKeyMan.h"
#include "Auth/KeyedMd5.h"
#include "LogApi/Log.h"
#include "ZamtaText/Base64.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const u8 kKey[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};

PixCluKeyMan* Keys()
{
    static PixCluKeyMan* const keys = [] {
        LogDisableAllFacilities();
        PoxCluKeyMan* man = NewCluKeyMan();
        man->ticketInterface()->setPrimaryKey(kKey, sizeof kKey);
        man->ticketInterface()->setSecondaryKey(kKey, 3);
        return man->ticketInterface();
    }();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    PixCluKeyMan* keys = Keys();
    if (size == 0)
        return 0;
    const int capacity = data[0] % 120;
    ++data;
    --size;

    // The bytes as ticket text.
    std::vector<WChar> text(data, data + size);
    text.push_back(0);
    std::vector<WChar> name(capacity + 1);
    const WChar* error = nullptr;
    u64 doid = 0;
    const int rc = keys->validateTicketWithEitherKey(text.data(), &doid, capacity ? name.data() : nullptr, capacity,
                                                     nullptr, nullptr, nullptr, &error);
    if (rc != 0 && !error)
        std::abort();

    // The bytes as a record body, sealed with the primary key.
    if (size >= 31 && size <= 256 - 16) {
        std::vector<u8> rec(data, data + size);
        KeyedMd5 mac;
        mac.setKey(kKey, sizeof kKey);
        mac.addData(rec.data(), static_cast<int>(rec.size()));
        rec.resize(size + 16);
        mac.finalizeHashAndResetData(rec.data() + size);
        std::vector<WChar> sealed(4 * ((rec.size() + 2) / 3) + 1);
        Base64Encode(rec.data(), rec.data() + rec.size(), sealed.data(), sealed.data() + sealed.size());
        const size_t n = rec[30];
        std::vector<WChar> back(n + 1);
        const int r = keys->validateTicket(0, sealed.data(), &doid, back.data(), static_cast<int>(n + 1), nullptr,
                                           nullptr, nullptr, &error);
        // Well formed: the name ends exactly where the code starts. Expiry depends on the stamp.
        const bool wellFormed = 31 + 2 * n == size;
        if (r == 0 && !wellFormed)
            std::abort();
        if (r == 0) {
            for (size_t i = 0; i < n; ++i)
                if (back[i] != static_cast<WChar>((rec[31 + 2 * i] << 8) | rec[32 + 2 * i]))
                    std::abort();
        }
    }
    return 0;
}
