// The full client's per-user local settings in the registry key
// "SOFTWARE\ZamtaWorks\Zamta\LocalSettings": opened under the local machine when it holds the key,
// else under the current user. Value names are stored as 8-bit text (units of 256 and above become
// "_"); names longer than 255 characters are refused. Getters return 0 when the value was read,
// 1 otherwise (with the default), and getStringValue 3 when the text does not fit; setters return
// the registry's result; without a key every operation returns 1.
#pragma once

#include "Client/ClientViewportSize.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class ClientLocalSettings final : public PixClientLocalSettings
{
public:
    static constexpr const char* kKey = "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings";

    // Opens the key; the current user's store makes it with its first value.
    void open();
    void close() { root_ = -1; }
    bool isOpen() const { return root_ >= 0; }

    int getBoolValue(const WChar* name, bool* value, bool defaultValue);
    int setBoolValue(const WChar* name, bool value);
    int getInt64Value(const WChar* name, s64* value, s64 defaultValue);
    int setInt64Value(const WChar* name, s64 value);
    int getDoubleValue(const WChar* name, double* value, double defaultValue);
    int setDoubleValue(const WChar* name, double value);
    // chars is the room in value, terminator included.
    int getStringValue(const WChar* name, WChar* value, size_t chars, const WChar* defaultValue);
    int setStringValue(const WChar* name, const WChar* value);
    int unsetValue(const WChar* name);
    int flush();

    // The viewport's reads.
    bool getInt64Value(const WChar* name, s64& value, s64 defaultValue) override;
    bool getStringValue(const WChar* name, std::u16string& value, size_t maxChars,
                        const WChar* defaultValue) override;

private:
    // A binary value of exactly size bytes.
    bool readBinary(const WChar* name, void* data, u32 size) const;

    int root_ = -1;
};
