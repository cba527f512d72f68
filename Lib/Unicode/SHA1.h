// SHA-1 (FIPS 180-1) hasher.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API CSHA1
{
public:
    enum ReportType
    {
        REPORT_HEX = 0,    // 20 upper-case hexadecimal pairs separated by spaces
        REPORT_DIGIT = 1,  // 20 decimal numbers separated by spaces
    };

    CSHA1() { Reset(); }

    void Reset();
    void Update(const u8* data, size_t length);
    // Reads the whole file, in pieces of 8,000 bytes; false when it cannot be opened or read.
    bool HashFile(const WChar* fileName);
    void Final();
    // The 20-byte digest (after Final).
    void GetHash(u8* digest20) const;
    // The digest as text into report (size bytes, terminated); "Error: Unknown report type!" for
    // any other type.
    void ReportHash(char* report, size_t size, int type = REPORT_HEX) const;

private:
    void transform(const u8* block);

    u32 state_[5];
    u64 count_;  // bytes hashed
    u8 buffer_[64];
    u8 digest_[20];
};
